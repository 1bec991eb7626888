#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <cstdint>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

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

// Another program's copy is encoded a run at a time by a table of its own: it must give the
// toolkit's bytes for every unit alone, every pair and lone surrogate, and random texts heavy
// in surrogates, appended after bytes already there.
TEST(ClipboardText, Utf8IsTheToolkitsForEveryUnitAndEveryKindOfSurrogate) {
  std::vector<QString> texts;
  QString every;
  for (std::uint32_t u = 0; u <= 0xFFFF; ++u) {
    every += QChar(static_cast<char16_t>(u));
  }
  texts.push_back(every);
  for (const char16_t* t : {u"\xD83D\xDE00", u"\xD83D", u"\xDE00", u"\xDE00\xD83D",
                            u"a\xD83D"
                            u"b",
                            u"\xD83D\xD83D\xDE00\xDE00", u"\xDBFF\xDFFF\xD800\xDC00"}) {
    texts.push_back(QString::fromUtf16(t));
  }
  std::mt19937 random(7);
  const char16_t kinds[] = {u'a', 0x7F, 0x80, 0x7FF, 0x800, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFF};
  for (int i = 0; i < 200; ++i) {
    QString text;
    for (int n = static_cast<int>(random() % 40); n > 0; --n) {
      text += QChar(kinds[random() % std::size(kinds)]);
    }
    texts.push_back(text);
  }
  for (const QString& text : texts) {
    QByteArray bytes("before");
    AppendUtf8(text, bytes);
    ASSERT_EQ(bytes, "before" + text.toUtf8()) << text.size() << " units";
  }
}

}  // namespace
