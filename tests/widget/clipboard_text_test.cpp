#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <memory>

#include "platform/vcl/qt/clipboard_text.h"

namespace {

// Every request for an offer, and a drag of the same text, is served from one encoding: the
// bytes each gets are the very same block, never a copy.
TEST(ClipboardText, OneEncodingServesEveryRequestAndADragOfTheSameText) {
  const QString text = QString(100000, u'x') + QString::fromUtf16(u"\u00e9\u4e2d");
  OfferText(text);
  const QMimeData* offered = QApplication::clipboard()->mimeData();
  ASSERT_NE(offered, nullptr);
  const QByteArray first = offered->data(QStringLiteral("text/plain"));
  const QByteArray again = offered->data(QStringLiteral("text/plain;charset=utf-8"));
  EXPECT_EQ(first, text.toUtf8());
  EXPECT_EQ(first.constData(), again.constData()) << "encoded again for a second request";
  const std::unique_ptr<QMimeData> drag(NewTextMimeData(QString(text)));  // equal, not shared
  EXPECT_EQ(drag->data(QStringLiteral("text/plain")).constData(), first.constData())
      << "a drag of the copied text encoded it again";
  EXPECT_EQ(drag->text(), text);
  EXPECT_EQ(ClipboardText(), text);
  EXPECT_TRUE(ClipboardHasText());
  const std::unique_ptr<QMimeData> other(NewTextMimeData(QStringLiteral("other")));
  EXPECT_EQ(other->data(QStringLiteral("text/plain")), "other");
  EXPECT_FALSE(other->hasFormat(QStringLiteral("text/html")));
  QApplication::clipboard()->clear();
  EXPECT_FALSE(ClipboardHasText());
  EXPECT_EQ(ClipboardText(), QString());
}

}  // namespace
