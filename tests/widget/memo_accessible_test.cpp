#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <memory>

#include "platform/vcl/memo_lines.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/qt/memo_accessible.h"
#include "platform/vcl/qt/memo_box.h"

namespace {

class MemoAccessible : public testing::Test {
 protected:
  void SetUp() override {
    InstallMemoAccessible();
    box = std::make_unique<TMemoBox>(text);
    box->resize(200, 120);
    box->show();
    QApplication::processEvents();
    accessible = QAccessible::queryAccessibleInterface(box.get());
    ASSERT_NE(accessible, nullptr);
    readable = accessible->textInterface();
    ASSERT_NE(readable, nullptr);
  }
  void TearDown() override { box.reset(); }

  TMemoText text;
  TMemoLines lines{text};
  std::unique_ptr<TMemoBox> box;
  QAccessibleInterface* accessible = nullptr;
  QAccessibleTextInterface* readable = nullptr;
};

// Every two lines are separated by a line break, whatever the lines hold.
TEST_F(MemoAccessible, TheTextHasALineBreakBetweenEveryTwoLines) {
  for (int i = 0; i < 600; ++i) {
    lines.Add(i % 2 ? u"ab" : u"\u2028");
  }
  EXPECT_EQ(accessible->role(), QAccessible::EditableText);
  EXPECT_TRUE(accessible->state().multiLine);
  EXPECT_TRUE(accessible->state().editable);
  QString expected;
  for (int i = 0; i < 600; ++i) {
    expected += (i % 2 ? QStringLiteral("ab") : QStringLiteral("\u2028")) + u'\n';
  }
  EXPECT_EQ(readable->characterCount(), expected.size());
  EXPECT_EQ(readable->text(0, readable->characterCount()), expected);
  EXPECT_EQ(accessible->text(QAccessible::Value), expected);
  EXPECT_EQ(readable->text(2, 6), expected.mid(2, 4));
  EXPECT_EQ(expected.count(u'\n'), 600);
  EXPECT_EQ(expected.count(QChar(0x2029)), 0);
}

TEST_F(MemoAccessible, LinesWordsAndCharactersAtAnOffset) {
  text.Insert(0, TMemoFragment::FromText(u"one two\nthree\n\nfour"));
  int start = 0;
  int end = 0;
  struct TCase {
    int Offset;
    QAccessible::TextBoundaryType Type;
    int Direction;
    QString Text;
    int Start, End;
  };
  const TCase cases[] = {
      {1, QAccessible::LineBoundary, 0, "one two\n", 0, 8},
      {8, QAccessible::LineBoundary, 0, "three\n", 8, 14},
      {8, QAccessible::LineBoundary, -1, "one two\n", 0, 8},
      {8, QAccessible::LineBoundary, 1, "\n", 14, 15},
      {16, QAccessible::LineBoundary, 0, "four", 15, 19},
      {16, QAccessible::LineBoundary, 1, "", -1, -1},
      {5, QAccessible::WordBoundary, 0, "two", 4, 7},
      {5, QAccessible::WordBoundary, -1, " ", 3, 4},
      {9, QAccessible::CharBoundary, 0, "h", 9, 10},
      {9, QAccessible::CharBoundary, 1, "r", 10, 11},
  };
  for (const TCase& c : cases) {
    QString got = c.Direction == 0  ? readable->textAtOffset(c.Offset, c.Type, &start, &end)
                  : c.Direction < 0 ? readable->textBeforeOffset(c.Offset, c.Type, &start, &end)
                                    : readable->textAfterOffset(c.Offset, c.Type, &start, &end);
    EXPECT_EQ(got, c.Text) << c.Offset << " " << c.Type << " " << c.Direction;
    EXPECT_EQ(std::pair(start, end), std::pair(c.Start, c.End))
        << c.Offset << " " << c.Type << " " << c.Direction;
  }
}

TEST_F(MemoAccessible, ToolsMoveTheCaretSelectAndEdit) {
  text.Insert(0, TMemoFragment::FromText(u"abc\ndef"));
  readable->setCursorPosition(5);
  EXPECT_EQ(box->CursorPosition(), 5);
  EXPECT_EQ(readable->cursorPosition(), 5);
  readable->setSelection(0, 2, 6);
  int start = 0;
  int end = 0;
  ASSERT_EQ(readable->selectionCount(), 1);
  readable->selection(0, &start, &end);
  EXPECT_EQ(std::pair(start, end), std::pair(2, 6));
  QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
  ASSERT_NE(editable, nullptr);
  editable->replaceText(2, 6, QStringLiteral("X\nY"));
  EXPECT_EQ(text.Text(), u"abX\nYf");
  editable->deleteText(0, 1);
  EXPECT_EQ(text.Text(), u"bX\nYf");
  editable->insertText(5, QStringLiteral("!"));
  EXPECT_EQ(text.Text(), u"bX\nYf!");
  accessible->setText(QAccessible::Value, QStringLiteral("all new"));
  EXPECT_EQ(text.Text(), u"all new");
}

// Where a tool asks on the screen is where the widget draws, both ways.
TEST_F(MemoAccessible, CharacterRectanglesAndOffsetsAtPointsAgree) {
  text.Insert(0, TMemoFragment::FromText(u"abc\ndef\nghi"));
  for (const int offset : {0, 2, 4, 6, 9}) {
    const QRect r = readable->characterRect(offset);
    ASSERT_TRUE(r.isValid()) << offset;
    EXPECT_EQ(readable->offsetAtPoint(r.center() - QPoint(r.width() / 4, 0)), offset) << offset;
  }
  EXPECT_EQ(readable->offsetAtPoint(box->mapToGlobal(QPoint(-50, -50))), -1);
}

}  // namespace
