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
  TMemoText Text;
  TMemoPos Caret = 0;
  TMemoLayout Layout{Text, Caret};
  TMemoMoves Moves{Text, Layout};
  TMemoClicks Clicks{Text, Layout};

  explicit TMovedText(std::u16string_view Start, qreal Width = 300) {
    Text.Insert(0, TMemoFragment::FromText(Start));
    Text.SetObserver([this](const TMemoChange& change) {
      Layout.TextChanged(change);
      Clicks.TextChanged(change);
    });
    Layout.Reset(QApplication::font(), Width, true);
  }
  ~TMovedText() { Text.SetObserver(nullptr); }
};

TEST(MemoMoves, EachRemovingKeyTakesWhatTheStockEditTakes) {
  using enum TMemoRemoval;
  struct TCase {
    const char* Name;
    std::u16string Text;
    TMemoRemoval Key;
    TMemoPos Cursor;
    TMemoPos Anchor;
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
    ASSERT_EQ(removed.has_value(), c.Expected.has_value());
    if (removed) {
      EXPECT_EQ(removed->From, c.Expected->From);
      EXPECT_EQ(removed->To, c.Expected->To);
      EXPECT_EQ(removed->Kind, c.Expected->Kind);
    }
  }
}

TEST(MemoMoves, ArrowsGoAlongTheTextSwappedInARightToLeftLine) {
  TMovedText moved(u"abc\n\u05D0\u05D1\u05D2");
  EXPECT_EQ(moved.Moves.Visual(1, true, false), 2);
  EXPECT_EQ(moved.Moves.Visual(1, false, false), 0);
  EXPECT_EQ(moved.Moves.Visual(3, true, false), 4) << "over the break";
  EXPECT_FALSE(moved.Moves.ArrowsRightToLeft(1));
  EXPECT_TRUE(moved.Moves.ArrowsRightToLeft(5));
  EXPECT_EQ(moved.Moves.Visual(5, true, false), 4);
  EXPECT_EQ(moved.Moves.Visual(5, false, false), 6);
  EXPECT_EQ(moved.Moves.Visual(4, true, false), 3) << "back over the break";
}

TEST(MemoMoves, UpAndDownKeepTheirColumnUntilTold) {
  // Rows of one word each, then a line of one unit.
  TMovedText moved(u"aaaaaaaa bbbbbbbb cccccccc\nc", 100);
  ASSERT_EQ(moved.Layout.ChunkRows(0, 0), 3) << "the line wraps at its spaces";
  const TMemoPos down = moved.Moves.Vertical(6, 1);
  EXPECT_EQ(down, 15);
  // Down to the short line, which has no column 6, and back up to it.
  const TMemoPos last = moved.Moves.Vertical(moved.Moves.Vertical(down, 1), 1);
  EXPECT_EQ(last, moved.Text.Length());
  EXPECT_EQ(moved.Moves.Vertical(last, 1), -1) << "no row below the last";
  EXPECT_EQ(moved.Moves.Vertical(moved.Moves.Vertical(last, -1), -1), down);
  // A column forgotten is taken afresh from where the move starts.
  moved.Moves.ForgetColumn();
  EXPECT_EQ(moved.Moves.Vertical(last, -1), 19);
  EXPECT_EQ(moved.Moves.RowStart(15), 9);
  EXPECT_EQ(moved.Moves.RowEnd(1), 8) << "a wrapped row ends before its space";
}

TEST(MemoClicks, AClickedWordIsTheWordOrTheRunOfSeparators) {
  TMovedText moved(u"abc, def");
  using TSpan = std::pair<TMemoPos, TMemoPos>;
  EXPECT_EQ(moved.Clicks.WordAt(1), TSpan(0, 3));
  EXPECT_EQ(moved.Clicks.WordAt(3), TSpan(3, 4));
  EXPECT_EQ(moved.Clicks.WordAt(6), TSpan(5, 8));
  EXPECT_EQ(moved.Clicks.LineSpan(6), TSpan(0, 8));
}

TEST(MemoClicks, ClickedSpansMoveWithTheTextAndExtendASelectionWhole) {
  TMovedText moved(u"one two\nthree\nfour");
  moved.Clicks.SetWord({4, 7});
  moved.Clicks.SetLine({8, 14});
  moved.Text.Insert(0, TMemoFragment::FromText(u"xx"));
  EXPECT_EQ(moved.Clicks.Word().Start, 6);
  EXPECT_EQ(moved.Clicks.Word().End, 9);
  // A removal over a span's start takes it to the removal's start.
  moved.Text.Remove(5, 7);
  EXPECT_EQ(moved.Clicks.Word().Start, 5);
  EXPECT_EQ(moved.Clicks.Word().End, 7);
  EXPECT_EQ(moved.Clicks.Line().Start, 8);
  EXPECT_EQ(moved.Clicks.Line().End, 14);
  // "xxone t\nthree\nfour": a drag from the clicked line into the next takes that line whole,
  // into the line above takes the clicked line with it.
  const std::optional<TMemoClicks::TExtended> down = moved.Clicks.Extend(16, 0);
  ASSERT_TRUE(down);
  EXPECT_EQ(down->Anchor, 8);
  EXPECT_EQ(down->Cursor, 18);
  const std::optional<TMemoClicks::TExtended> up = moved.Clicks.Extend(2, 0);
  ASSERT_TRUE(up);
  EXPECT_EQ(up->Anchor, 14);
  EXPECT_EQ(up->Cursor, 0);
  // With nothing clicked, a drag moves the caret alone.
  moved.Clicks.Forget();
  const std::optional<TMemoClicks::TExtended> plain = moved.Clicks.Extend(3, 0);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->Anchor);
  EXPECT_EQ(plain->Cursor, 3);
}

}  // namespace
