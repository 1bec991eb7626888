/*
 * Checks which edits TMemoHistory merges into one undo step and how undo and redo move through the
 * steps. Typed and Removed make the records, the tests add them in order, and Steps then undoes
 * everything to list what is left as separate steps. No text is edited: the history is judged by
 * its records alone.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/vcl/memo_history.h"

namespace {

TMemoRecord Typed(TMemoPos At, std::u16string_view Text) {
  return {At, TMemoFragment(), TMemoFragment::FromText(Text), TMemoEdit::meTyping, {}, false};
}

TMemoRecord Removed(TMemoPos At, std::u16string_view Text, TMemoEdit Kind) {
  return {At, TMemoFragment::FromText(Text), TMemoFragment(), Kind, {}, false};
}

struct TStep {
  TMemoPos Position;
  UnicodeString Removed;
  UnicodeString Added;
  bool operator==(const TStep&) const = default;
  // Prints only the lengths, so two steps that differ in their characters can look alike in a
  // failure message.
  friend void PrintTo(const TStep& Step, std::ostream* Out) {
    *Out << Step.Position << " -" << Step.Removed.size() << " +" << Step.Added.size();
  }
};

// The steps an undo would take back, last first.
std::vector<TStep> Steps(TMemoHistory& History) {
  // Empties the undo side as it goes, so it comes last in a check. Each record is copied out
  // before Undone moves on from it.
  std::vector<TStep> steps;
  while (const TMemoRecord* record = History.ToUndo()) {
    steps.push_back({record->Position, record->Removed.PlainText(), record->Added.PlainText()});
    History.Undone();
  }
  return steps;
}

// Which edits merge into one step, seen directly on the records. (Through the text, with the
// text after each undo, in memo_text_test.cpp.)
TEST(MemoHistory, MergesKeyRunsByWhereTheyFall) {
  struct TCase {
    const char* Name;
    std::vector<TMemoRecord> Edits;
    std::vector<TStep> Expected;
  };
  // Expected lists the newest step first. In DeletesAppendAndBackspaceJoins the two deletes at 2
  // gather "cd", and the backspace at 1 ends where that step begins, so it goes in front: "bcd" at
  // 1. In TypingElsewhereIsAStep the run "a" ends at 1, so "b" typed at 0 does not continue it.
  const TCase cases[] = {
      {"TypingOnIsOneStep", {Typed(0, u"a"), Typed(1, u"b"), Typed(2, u" ")}, {{0, u"", u"ab "}}},
      {"TypingElsewhereIsAStep",
       {Typed(0, u"a"), Typed(0, u"b")},
       {{0, u"", u"b"}, {0, u"", u"a"}}},
      {"ABreakTypedEndsTheRun",
       {Typed(0, u"a"), Typed(1, u"\n"), Typed(2, u"b")},
       {{2, u"", u"b"}, {1, u"", u"\n"}, {0, u"", u"a"}}},
      {"BackspacesPrepend",
       {Removed(4, u"e", TMemoEdit::meBackspace), Removed(3, u"d", TMemoEdit::meBackspace)},
       {{3, u"de", u""}}},
      {"DeletesAppendAndBackspaceJoins",
       {Removed(2, u"c", TMemoEdit::meDelete), Removed(2, u"d", TMemoEdit::meDelete),
        Removed(1, u"b", TMemoEdit::meBackspace)},
       {{1, u"bcd", u""}}},
      {"ARemovalAwayIsAStep",
       {Removed(4, u"e", TMemoEdit::meBackspace), Removed(1, u"b", TMemoEdit::meBackspace)},
       {{1, u"b", u""}, {4, u"e", u""}}},
      {"ABreakRemovedIsAStep",
       {Removed(3, u"\n", TMemoEdit::meBackspace), Removed(2, u"c", TMemoEdit::meBackspace)},
       {{2, u"c", u""}, {3, u"\n", u""}}},
      {"APasteIsAStepOfItsOwn",
       {Typed(0, u"a"),
        {1, TMemoFragment(), TMemoFragment::FromText(u"xy"), TMemoEdit::mePaste, {}, false}},
       {{1, u"", u"xy"}, {0, u"", u"a"}}},
      {"TypingGoesOnFromACommit",
       {{0, TMemoFragment(), TMemoFragment::FromText(u"xy"), TMemoEdit::meInputMethod, {}, false},
        Typed(2, u"z")},
       {{0, u"", u"xyz"}}},
  };
  for (const TCase& c : cases) {
    TMemoHistory history;
    // By value, since the cases are const and Add is given the record to move from.
    for (TMemoRecord edit : c.Edits) {
      history.Reserve(edit);
      history.Add(std::move(edit));
    }
    EXPECT_EQ(Steps(history), c.Expected) << c.Name;
  }
}

TEST(MemoHistory, UndoRedoAndAnEditAfterUndo) {
  TMemoHistory history;
  EXPECT_TRUE(history.Empty());
  EXPECT_FALSE(history.ToUndo());
  history.Add(Typed(0, u"a"));
  // Without this, "b" at 1 would continue the run "a" and the two would be one step.
  history.BreakMerge();
  history.Add(Typed(1, u"b"));
  EXPECT_TRUE(history.CanUndo());
  EXPECT_FALSE(history.CanRedo());
  ASSERT_TRUE(history.ToUndo());
  EXPECT_EQ(history.ToUndo()->Position, 1) << "a run ended is not merged into";
  history.Undone();
  ASSERT_TRUE(history.ToRedo());
  EXPECT_EQ(history.ToRedo()->Position, 1);
  history.Redone();
  EXPECT_FALSE(history.CanRedo());
  // Undone a second time so that there is a redo for the next edit to discard.
  history.Undone();
  // Typing right after the undone step's place is a step of its own, and the redo goes.
  history.Add(Typed(1, u"c"));
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(Steps(history), (std::vector<TStep>{{1, u"", u"c"}, {0, u"", u"a"}}));
  history.Clear();
  EXPECT_TRUE(history.Empty());
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.CanRedo());
}

}  // namespace
