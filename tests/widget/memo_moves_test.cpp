/*
 * Tries a memo's text history, caret moves and clicked spans straight on their classes, with no
 * key or mouse event sent. TMovedText ties the parts together: a change to the text goes through
 * its observer to the layout and then to the clicked spans, so a test edits the text and can ask
 * at once. The history test takes the range and kind that the moves give for a key, removes that
 * from the text, then undoes and redoes everything. The other tests compare the positions and
 * spans they get with worked ones. Positions count UTF-16 units from the start of the text, a line
 * break being one unit.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <optional>
#include <string>
#include <vector>

#include "platform/vcl/memo_text.h"
#include "platform/vcl/qt/memo_clicks.h"
#include "platform/vcl/qt/memo_layout.h"
#include "platform/vcl/qt/memo_moves.h"

namespace {

// A text laid out, with the caret's moves and the clicked spans over it.
struct TMovedText {
  // Members are initialised in the order they are declared, and each one below is built from those
  // above it, so this order must stay. It also makes Text the last to be destroyed.
  TMemoText Text;
  // Stays 0 throughout: the tests pass the positions they ask about instead of moving this.
  TMemoPos Caret = 0;
  TMemoLayout Layout{Text, Caret};
  TMemoMoves Moves{Text, Layout};
  TMemoClicks Clicks{Text, Layout};

  // The start text goes in before the observer is set, so nobody is told of it; the Reset at the
  // end lays it out whole.
  explicit TMovedText(std::u16string_view Start, qreal Width = 300) {
    Text.Insert(0, TMemoFragment::FromText(Start));
    // The lambda keeps this object's address, so a TMovedText has to stay where it was built. The
    // layout hears of a change before the spans, which are built over it.
    Text.SetObserver([this](const TMemoChange& change) {
      Layout.TextChanged(change);
      Clicks.TextChanged(change);
    });
    Layout.Reset(QApplication::font(), Width, true);
  }
  // The observer uses Layout and Clicks, which are destroyed before Text, so it is taken off
  // first.
  ~TMovedText() { Text.SetObserver(nullptr); }
};

// The stock multi-line edit's history, seen on it: each row is a sequence of edits, and the
// text after each undo until there is none. Backspace and Delete take what the memo's keys take.
TEST(MemoMoves, HistoryMergesRunsAsTheStockEdit) {
  // opCommit is an input method's commit at the caret; opCommitAround one that replaces the
  // unit either side of the caret; opPaste a paste at At over nothing.
  enum TOp {
    opType,
    opEnter,
    opBackspace,
    opDelete,
    opSelectType,
    opCommit,
    opCommitAround,
    opPaste
  };
  struct TStep {
    TOp Op;
    TMemoPos At;
    UnicodeString Text;  // typed; for opSelectType the selection ends at At + Text.size()
  };
  struct TCase {
    const char* Name;
    UnicodeString Start;
    std::vector<TStep> Steps;
    std::vector<std::pair<UnicodeString, TMemoPos>> Undone;  // text and caret after each undo
  };
  // Positions in a row count on the steps before. In DeletesThenBackspaceAreOneStep, two Deletes
  // at 2 take both l's of "hello" and Backspace at 2 takes the e, leaving "ho"; one undo brings
  // back units 1 to 4 and puts the caret at 4, their end. In the commit row, "d" joins the
  // commit's step, so the second undo goes from "abcXYd" straight to "abc".
  const TCase cases[] = {
      {"TypingAcrossSpacesIsOneStep",
       u"",
       {{opType, 0, u"a"}, {opType, 1, u"b"}, {opType, 2, u" "}, {opType, 3, u"d"}},
       {{u"", 0}}},
      {"EnterIsAStepOfItsOwn",
       u"",
       {{opType, 0, u"a"}, {opType, 1, u"b"}, {opEnter, 2, u""}, {opType, 3, u"c"}},
       {{u"ab\n", 3}, {u"ab", 2}, {u"", 0}}},
      {"BackspacesAreOneStep",
       u"hello",
       {{opBackspace, 5, u""}, {opBackspace, 4, u""}, {opBackspace, 3, u""}},
       {{u"hello", 5}}},
      {"DeletesThenBackspaceAreOneStep",
       u"hello",
       {{opDelete, 2, u""}, {opDelete, 2, u""}, {opBackspace, 2, u""}},
       {{u"hello", 4}}},
      {"ABreakRemovedIsAStepOfItsOwn",
       u"ab\ncd",
       {{opBackspace, 3, u""}, {opBackspace, 2, u""}},
       {{u"abcd", 2}, {u"ab\ncd", 3}}},
      {"TypingElsewhereIsANewStep",
       u"hello",
       {{opType, 5, u"a"}, {opType, 1, u"b"}},
       {{u"helloa", 1}, {u"hello", 5}}},
      {"TypingAfterBackspaceIsANewStep",
       u"abc",
       {{opType, 3, u"d"}, {opType, 4, u"e"}, {opBackspace, 5, u""}, {opType, 4, u"f"}},
       {{u"abcd", 4}, {u"abcde", 5}, {u"abc", 3}}},
      {"TypingOverASelectionGoesOnInOneStep",
       u"hello world",
       {{opSelectType, 3, u"lo wo"}, {opType, 4, u"Y"}},
       {{u"hello world", 8}}},
      {"ACommitIsAStepOfItsOwnThatTypingGoesOnIn",
       u"ab",
       {{opType, 2, u"c"}, {opCommit, 3, u"XY"}, {opType, 5, u"d"}, {opBackspace, 6, u""}},
       {{u"abcXYd", 6}, {u"abc", 3}, {u"ab", 2}}},
      {"ACommitAroundTheCaretUndoesToTheCaret",
       u"abcd",
       {{opCommitAround, 2, u"X"}},
       {{u"abcd", 2}}},
      {"APasteAtTheStartUndoesToTheSecondLine",
       u"tail\n",
       {{opPaste, 0, u"1\n2"}},
       {{u"tail\n", 5}}},
      {"APasteAtTheStartOfOneLineUndoesToItsEnd", u"xyz", {{opPaste, 0, u"abc"}}, {{u"xyz", 3}}},
      {"APasteElsewhereUndoesToWhereItWas",
       u"ab\ncd\nef",
       {{opPaste, 3, u"x\ny"}},
       {{u"ab\ncd\nef", 3}}},
  };
  for (const TCase& c : cases) {
    TMovedText moved(u"");
    TMemoText& text = moved.Text;
    // Put in as a program edit, so that it leaves no step and the undos counted below are those of
    // the row's steps alone.
    text.Insert(0, TMemoFragment::FromText(c.Start), TMemoEdit::meProgram);
    // Passing At as both cursor and anchor means no selection. The kind must go on to Remove as it
    // came, since the history merges by it. ASSERT_TRUE returns from this lambda only, which
    // therefore has to return void.
    const auto removeFor = [&](TMemoRemoval Key, TMemoPos At) {
      const std::optional<TMemoRemoved> removed = moved.Moves.Removed(Key, At, At);
      ASSERT_TRUE(removed) << c.Name;
      text.Remove(removed->From, removed->To, removed->Kind);
    };
    EXPECT_FALSE(text.IsUndoAvailable()) << c.Name << ": a program edit is no step";
    for (const TStep& step : c.Steps) {
      switch (step.Op) {
        case opType:
          text.Insert(step.At, TMemoFragment::FromText(step.Text), TMemoEdit::meTyping);
          break;
        case opEnter:
          text.Insert(step.At, TMemoFragment::FromText(u"\n"), TMemoEdit::meTyping);
          break;
        case opBackspace:
          removeFor(TMemoRemoval::mrBackspace, step.At);
          break;
        case opDelete:
          removeFor(TMemoRemoval::mrDelete, step.At);
          break;
        case opSelectType:
          // Only the length of step.Text counts here: "lo wo" at 3 replaces 3 to 8 with one X, so
          // the row's next step types at 4.
          text.Replace(step.At, step.At + static_cast<TMemoPos>(step.Text.size()),
                       TMemoFragment::FromText(u"X"), TMemoEdit::meTyping);
          break;
        case opCommit:
          text.Replace(step.At, step.At, TMemoFragment::FromText(step.Text),
                       TMemoEdit::meInputMethod, step.At);
          break;
        case opCommitAround:
          // The caret is passed apart from the range because it is neither end of it: at 2 in
          // "abcd" the units 1 to 3 go, and undo must give 2, not 3.
          text.Replace(step.At - 1, step.At + 1, TMemoFragment::FromText(step.Text),
                       TMemoEdit::meInputMethod, step.At);
          break;
        case opPaste:
          text.Insert(step.At, TMemoFragment::FromText(step.Text), TMemoEdit::mePaste);
          break;
      }
    }
    const UnicodeString done = text.Text();
    for (const auto& [expected, caret] : c.Undone) {
      const std::optional<TMemoStep> undone = text.Undo();
      ASSERT_TRUE(undone) << c.Name;
      EXPECT_EQ(text.Text(), expected) << c.Name;
      EXPECT_EQ(undone->Caret, caret) << c.Name;
    }
    // Makes each Undone list complete: a step that should have merged but did not shows up here.
    EXPECT_FALSE(text.Undo()) << c.Name << ": more steps than the stock edit";
    while (text.Redo()) {
    }
    EXPECT_EQ(text.Text(), done) << c.Name << ": redo";
  }
}

TEST(MemoMoves, EachRemovingKeyTakesWhatTheStockEditTakes) {
  using enum TMemoRemoval;
  struct TCase {
    const char* Name;
    std::u16string Text;
    TMemoRemoval Key;
    TMemoPos Cursor;
    TMemoPos Anchor;
    // No value means the key does nothing, which differs from an empty range such as 0 to 0, still
    // a removal to carry out.
    std::optional<TMemoRemoved> Expected;
  };
  const TMemoEdit other = TMemoEdit::meOther;
  const std::vector<TCase> cases = {
      {"BackspaceTakesOneUnit", u"abc", mrBackspace, 2, 2, {{1, 2, TMemoEdit::meBackspace}}},
      {"BackspaceTakesASurrogatePairWhole",
       u"a\U0001F600",
       mrBackspace,
       3,
       3,
       {{1, 3, TMemoEdit::meBackspace}}},
      {"BackspaceTakesACombiningMarkAlone",
       u"e\u0301",
       mrBackspace,
       2,
       2,
       {{1, 2, TMemoEdit::meBackspace}}},
      {"BackspaceTakesALoneLowSurrogateAlone",
       u"a\xDE00",
       mrBackspace,
       2,
       2,
       {{1, 2, TMemoEdit::meBackspace}}},
      {"BackspaceAtALineStartTakesTheBreak",
       u"ab\ncd",
       mrBackspace,
       3,
       3,
       {{2, 3, TMemoEdit::meBackspace}}},
      {"BackspaceAtTheStartTakesNothing", u"ab", mrBackspace, 0, 0, std::nullopt},
      {"DeleteTakesACharacterWhole", u"e\u0301x", mrDelete, 0, 0, {{0, 2, TMemoEdit::meDelete}}},
      {"DeleteAtALineEndTakesTheBreak", u"ab\ncd", mrDelete, 2, 2, {{2, 3, TMemoEdit::meDelete}}},
      {"DeleteAtTheEndTakesNothing", u"ab", mrDelete, 2, 2, std::nullopt},
      // A selection goes whole, as a step of its own rather than one of a run of the key.
      {"BackspaceTakesTheSelection", u"abc def", mrBackspace, 5, 1, {{1, 5, other}}},
      {"DeleteTakesTheSelection", u"abc def", mrDelete, 1, 5, {{1, 5, other}}},
      {"CtrlBackspaceTakesTheSelection", u"abc def", mrStartOfWord, 5, 1, {{1, 5, other}}},
      {"CtrlDeleteTakesTheSelection", u"abc def", mrEndOfWord, 1, 5, {{1, 5, other}}},
      {"CtrlBackspaceTakesBackToTheWordsStart", u"abc def", mrStartOfWord, 6, 6, {{4, 6, other}}},
      {"CtrlBackspaceAfterASpaceTakesTheWordBefore",
       u"abc def",
       mrStartOfWord,
       4,
       4,
       {{0, 4, other}}},
      // At the start it still makes its step, of nothing.
      {"CtrlBackspaceAtTheStartTakesNothing", u"abc", mrStartOfWord, 0, 0, {{0, 0, other}}},
      {"CtrlDeleteTakesOnToTheNextWord", u"abc def", mrEndOfWord, 1, 1, {{1, 4, other}}},
      {"CtrlDeleteAtALineEndTakesTheBreak", u"ab\ncd", mrEndOfWord, 2, 2, {{2, 3, other}}},
      {"EndOfLineTakesTheRestOfTheLine", u"abc\ndef", mrEndOfLine, 1, 1, {{1, 3, other}}},
      {"EndOfLineTakesFromTheAnchor", u"abc\ndef", mrEndOfLine, 2, 0, {{0, 3, other}}},
      {"EndOfLineTakesAnAnchorAfterTheCaret", u"abc\ndef", mrEndOfLine, 1, 6, {{3, 6, other}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMovedText moved(c.Text);
    const std::optional<TMemoRemoved> removed = moved.Moves.Removed(c.Key, c.Cursor, c.Anchor);
    // Once both agree on having a value, the check of removed alone also covers reading
    // c.Expected.
    ASSERT_EQ(removed.has_value(), c.Expected.has_value());
    if (removed) {
      EXPECT_EQ(removed->From, c.Expected->From);
      EXPECT_EQ(removed->To, c.Expected->To);
      EXPECT_EQ(removed->Kind, c.Expected->Kind);
    }
  }
}

TEST(MemoMoves, ArrowsGoAlongTheTextSwappedInARightToLeftLine) {
  // The break is unit 3 and the Hebrew line runs from 4 to 7, so 3 and 4 are the two sides of the
  // break.
  TMovedText moved(u"abc\n\u05D0\u05D1\u05D2");
  EXPECT_EQ(moved.Moves.Visual(1, true, false), 2);
  EXPECT_EQ(moved.Moves.Visual(1, false, false), 0);
  EXPECT_EQ(moved.Moves.Visual(3, true, false), 4) << "over the break";
  EXPECT_FALSE(moved.Moves.ArrowsRightToLeft(1));
  EXPECT_TRUE(moved.Moves.ArrowsRightToLeft(5));
  // The same true that went from 1 to 2 in the first line goes back here, from 5 to 4.
  EXPECT_EQ(moved.Moves.Visual(5, true, false), 4);
  EXPECT_EQ(moved.Moves.Visual(5, false, false), 6);
  EXPECT_EQ(moved.Moves.Visual(4, true, false), 3) << "back over the break";
}

TEST(MemoMoves, UpAndDownKeepTheirColumnUntilTold) {
  // Rows of one word each, then a line of one unit.
  TMovedText moved(u"aaaaaaaa bbbbbbbb cccccccc\nc", 100);
  // The numbers below need this wrapping: the rows start at 0, 9 and 18, and the short line at 27.
  ASSERT_EQ(moved.Layout.ChunkRows(0, 0), 3) << "the line wraps at its spaces";
  // Column 6 of the first row becomes column 6 of the second, 9 + 6 = 15. Two more moves go to 24
  // and then to 28, the end of the short line.
  const TMemoPos down = moved.Moves.Vertical(6, 1);
  EXPECT_EQ(down, 15);
  // Down to the short line, which has no column 6, and back up to it.
  const TMemoPos last = moved.Moves.Vertical(moved.Moves.Vertical(down, 1), 1);
  EXPECT_EQ(last, moved.Text.Length());
  EXPECT_EQ(moved.Moves.Vertical(last, 1), -1) << "no row below the last";
  // Goes back through 24 to 15, so neither the short line nor the failed move down has replaced
  // the kept column.
  EXPECT_EQ(moved.Moves.Vertical(moved.Moves.Vertical(last, -1), -1), down);
  // A column forgotten is taken afresh from where the move starts.
  moved.Moves.ForgetColumn();
  // Position 28 is column 1 of its line, so the row above gives 18 + 1 = 19 instead of 24.
  EXPECT_EQ(moved.Moves.Vertical(last, -1), 19);
  EXPECT_EQ(moved.Moves.RowStart(15), 9);
  EXPECT_EQ(moved.Moves.RowEnd(1), 8) << "a wrapped row ends before its space";
}

TEST(MemoClicks, AClickedWordIsTheWordOrTheRunOfSeparators) {
  TMovedText moved(u"abc, def");
  using TSpan = std::pair<TMemoPos, TMemoPos>;
  EXPECT_EQ(moved.Clicks.WordAt(1), TSpan(0, 3));
  // Position 3 is both the end of "abc" and the start of the comma, and the comma wins. The space
  // at 4 is left out of its span.
  EXPECT_EQ(moved.Clicks.WordAt(3), TSpan(3, 4));
  EXPECT_EQ(moved.Clicks.WordAt(6), TSpan(5, 8));
  EXPECT_EQ(moved.Clicks.LineSpan(6), TSpan(0, 8));
}

TEST(MemoClicks, ClickedSpansMoveWithTheTextAndExtendASelectionWhole) {
  TMovedText moved(u"one two\nthree\nfour");
  moved.Clicks.SetWord({4, 7});
  // The line's span takes in its break at 13, so it ends where the next line starts.
  moved.Clicks.SetLine({8, 14});
  moved.Text.Insert(0, TMemoFragment::FromText(u"xx"));
  EXPECT_EQ(moved.Clicks.Word().Start, 6);
  EXPECT_EQ(moved.Clicks.Word().End, 9);
  // A removal over a span's start takes it to the removal's start.
  moved.Text.Remove(5, 7);
  // The insertion had moved the word to 6 to 9. The start at 6 lies inside the removed 5 to 7 and
  // falls to 5; the end at 9 lies past it and drops by 2.
  EXPECT_EQ(moved.Clicks.Word().Start, 5);
  EXPECT_EQ(moved.Clicks.Word().End, 7);
  EXPECT_EQ(moved.Clicks.Line().Start, 8);
  EXPECT_EQ(moved.Clicks.Line().End, 14);
  // "xxone t\nthree\nfour": a drag from the clicked line into the next takes that line whole,
  // into the line above takes the clicked line with it.
  const std::optional<TMemoClicks::TExtended> down = moved.Clicks.Extend(16, 0);
  ASSERT_TRUE(down);
  // A word and a line are both set, and the line decides: the anchor is its start, 8, and the
  // cursor goes past 16 to the end of the last line, 18.
  EXPECT_EQ(down->Anchor, 8);
  EXPECT_EQ(down->Cursor, 18);
  const std::optional<TMemoClicks::TExtended> up = moved.Clicks.Extend(2, 0);
  ASSERT_TRUE(up);
  // Going up, the anchor changes to the clicked line's end, 14, so that the line stays selected.
  EXPECT_EQ(up->Anchor, 14);
  EXPECT_EQ(up->Cursor, 0);
  // With nothing clicked, a drag moves the caret alone.
  moved.Clicks.Forget();
  const std::optional<TMemoClicks::TExtended> plain = moved.Clicks.Extend(3, 0);
  ASSERT_TRUE(plain);
  // An empty Anchor, unlike an anchor of 0, says that there is none to set.
  EXPECT_FALSE(plain->Anchor);
  EXPECT_EQ(plain->Cursor, 3);
}

}  // namespace
