#pragma once
// Random listings and user edits on the real memo widget, checked after every step against a
// plain split of what the widget shows. Shared by the model-based test and its fuzzer.
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "case_listing/case_listing.h"
#include "platform/vcl/classes.h"
#include "bench/memo_strings.h"

class TMemoModel {
 public:
  using TNext = std::function<std::uint32_t()>;  // the source of every choice

  TMemoModel(TStrings& Lines, QPlainTextEdit& Edit) : FLines(Lines), FEdit(Edit) {}

  // Makes one step and says what it was.
  std::string Step(const TNext& Next) {
    QTextDocument* doc = FEdit.document();
    const auto anywhere = [&] { return static_cast<int>(Next() % doc->characterCount()); };
    // Paragraph starts and ends are where the groups of a listing meet.
    const auto boundary = [&](bool end) {
      const QTextBlock block = doc->findBlockByNumber(static_cast<int>(Next() % doc->blockCount()));
      return end ? block.position() + block.length() - 1 : block.position();
    };
    switch (Next() % 11) {
      case 0: {
        static const char16_t palette[] = {u'a',   u'B',   0x00A0, u'\n',  u'\r',
                                           0x2028, 0x2029, 0x0000, 0xD800, 0xDC00,
                                           0x00DF, 0x0085, 0xFFFC, u'\t',  0x03A3};
        UnicodeString text(Next() % 700, u'\0');
        for (char16_t& unit : text) {
          unit = palette[Next() % std::size(palette)];
        }
        FillCaseLines(text, Next() % 2 ? cdUpper : cdLower, FLines);
        return "list " + std::to_string(text.size());
      }
      case 1:
        return Key(anywhere(), "type", [&] { QTest::keyClicks(&FEdit, "xy"); });
      case 2:
        return Key(anywhere(), "Enter", [&] {
          QTest::keyClick(&FEdit, Qt::Key_Return, Next() % 2 ? Qt::ShiftModifier : Qt::NoModifier);
        });
      case 3:
        return Key(boundary(false), "Backspace at a paragraph start",
                   [&] { QTest::keyClick(&FEdit, Qt::Key_Backspace); });
      case 4:
        return Key(boundary(true), "Delete at a paragraph end",
                   [&] { QTest::keyClick(&FEdit, Qt::Key_Delete); });
      case 5:
        return Key(anywhere(), "Backspace", [&] { QTest::keyClick(&FEdit, Qt::Key_Backspace); });
      case 6:
        QApplication::clipboard()->setText(QString::fromUtf16(u"p\nq\u2028r\n"));
        return Key(anywhere(), "paste", [&] { FEdit.paste(); });
      case 7:
        FEdit.selectAll();
        QTest::keyClick(&FEdit, Qt::Key_Delete);
        return "select all + delete";
      case 8:
        FEdit.undo();
        return "undo";
      case 9:
        FEdit.redo();
        return "redo";
      default: {
        const int width = 120 + static_cast<int>(Next() % 200);
        FEdit.resize(width, FEdit.height());
        return "width " + std::to_string(width);
      }
    }
  }

  // Empty when the lines agree with what the widget shows, else what differs.
  std::string Check() const {
    const QString raw = FEdit.document()->toRawText();
    std::vector<QString> shown;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= raw.size(); ++i) {
      if (i == raw.size() || raw[i] == QChar(0x2029) || raw[i] == QChar(0x2028)) {
        shown.push_back(raw.mid(start, i - start));
        start = i + 1;
      }
    }
    if (shown.back().isEmpty()) {
      shown.pop_back();  // the document ends with a break
    }
    if (FLines.Count() != static_cast<int>(shown.size())) {
      return "Count " + std::to_string(FLines.Count()) + ", the widget shows " +
             std::to_string(shown.size());
    }
    for (int i = 0; i < FLines.Count(); ++i) {
      if (TMemoStrings::Shown(FLines[i]) != shown[static_cast<std::size_t>(i)]) {
        return "line " + std::to_string(i) + " is '" +
               TMemoStrings::Shown(FLines[i]).toStdString() + "', the widget shows '" +
               shown[static_cast<std::size_t>(i)].toStdString() + "'";
      }
    }
    const QScrollBar* bar = FEdit.verticalScrollBar();
    if (bar->maximum() + bar->pageStep() < FLines.Count()) {
      return "the scroll range covers " + std::to_string(bar->maximum() + bar->pageStep()) +
             " rows of " + std::to_string(FLines.Count()) + " lines";
    }
    return {};
  }

 private:
  std::string Key(int Position, const std::string& Name, const std::function<void()>& Press) {
    QTextCursor cursor(FEdit.document());
    cursor.setPosition(Position);
    FEdit.setTextCursor(cursor);
    Press();
    return Name + " at " + std::to_string(Position);
  }

  TStrings& FLines;
  QPlainTextEdit& FEdit;
};
