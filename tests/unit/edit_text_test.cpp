#include "platform/vcl/qt/edit_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using TKind = TEditText::TEditKind;
using TRange = std::pair<qsizetype, qsizetype>;

// Typing, one key a character.
void Type(TEditText& m, const QString& s) {
  for (QChar c : s) {
    m.Type(QString(c));
  }
}

// Runs of one kind of edit are one step; a move, a paste or another kind starts the next, as in
// the stock line edit. Each row gives the texts that successive undos bring back.
TEST(EditText, HistoryMergesRunsAsTheStockLineEditDoes) {
  const struct {
    const char* name;
    std::function<void(TEditText&)> edits;
    std::vector<QString> undone;
  } cases[] = {
      {"typing", [](TEditText& m) { Type(m, "xyz"); }, {"base"}},
      {"backspaces",
       [](TEditText& m) {
         for (int i = 0; i < 3; ++i)
           m.Backspace();
       },
       {"base"}},
      {"deletes",
       [](TEditText& m) {
         m.MoveCursor(0, false);
         for (int i = 0; i < 3; ++i)
           m.Delete();
       },
       {"base"}},
      {"typing then backspaces",
       [](TEditText& m) {
         Type(m, "xyz");
         m.Backspace();
         m.Backspace();
       },
       {"basexyz", "base"}},
      {"backspaces then deletes",
       [](TEditText& m) {
         m.MoveCursor(2, false);
         m.Backspace();
         m.Delete();
       },
       {"bse", "base"}},
      {"a move ends a run",
       [](TEditText& m) {
         Type(m, "xy");
         m.MoveCursor(0, false);
         Type(m, "z");
       },
       {"basexy", "base"}},
      {"a move that goes nowhere keeps the run",
       [](TEditText& m) {
         Type(m, "xy");
         m.MoveCursor(m.Text().size(), false);
         Type(m, "z");
       },
       {"base"}},
      {"typing after undoing a deletion joins the typing before it",
       [](TEditText& m) {
         Type(m, "xy");
         m.Backspace();
         m.Undo();
         Type(m, "z");
       },
       {"base"}},
      {"typing over a selection",
       [](TEditText& m) {
         m.SetSelection(1, 3);
         Type(m, "xy");
       },
       {"base"}},
      {"what follows removing a selection joins it",
       [](TEditText& m) {
         m.SetSelection(1, 3);
         m.Backspace();
         Type(m, "q");
       },
       {"base"}},
      {"an insertion near the removed selection joins it too",
       [](TEditText& m) {
         m.SetSelection(0, 1);
         m.Replace(0, 1, QString(), TKind::ekDelete);
         m.Replace(2, 2, "X", TKind::ekTyping);  // as an input method commits away from the caret
       },
       {"base"}},
      {"but a run of another kind after that does not",
       [](TEditText& m) {
         m.SetSelection(1, 3);
         m.Backspace();
         m.Backspace();
         Type(m, "q");
       },
       {"e", "base"}},
      {"a paste is a step of its own",
       [](TEditText& m) {
         Type(m, "x");
         m.Paste("PP");
         Type(m, "y");
       },
       {"basexPP", "basex", "base"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEditText m;
    m.SetText("base");
    c.edits(m);
    for (const QString& expected : c.undone) {
      ASSERT_TRUE(m.IsUndoAvailable());
      m.Undo();
      EXPECT_EQ(m.Text(), expected);
    }
    EXPECT_FALSE(m.IsUndoAvailable());
  }
}

TEST(EditText, UndoRestoresTheCaretAndSelectionAndRedoTheEdit) {
  TEditText m;
  m.SetText("0123456789");
  m.MoveCursor(6, false);
  for (int i = 0; i < 4; ++i) {
    m.Backspace();
  }
  EXPECT_EQ(m.Text(), "016789");
  m.Undo();
  EXPECT_EQ(m.Cursor(), 6);
  EXPECT_FALSE(m.HasSelection());
  m.Redo();
  EXPECT_EQ(m.Text(), "016789");
  EXPECT_EQ(m.Cursor(), 2);
  m.SetSelection(5, 1);
  Type(m, "ab");
  m.Undo();
  EXPECT_EQ(m.Text(), "016789");
  EXPECT_EQ(std::pair(m.Anchor(), m.Cursor()), TRange(5, 1));
  Type(m, "z");  // a new edit drops what could have been redone
  EXPECT_FALSE(m.IsRedoAvailable());
}

// A word delete selects the word, then removes it: undoing it selects the word again, with the
// caret where the delete left it. A selection goes whole.
TEST(EditText, WordDeletesSelectTheWordSoThatUndoSelectsItAgain) {
  const struct {
    const char* name;
    qsizetype anchor, cursor;
    bool forward;
    QString after;
    TRange undone;  // anchor, caret
  } cases[] = {
      {"back from a word's end", 10, 10, false, "alpha  gamma", {10, 6}},
      {"on from a word's start", 0, 0, true, "beta gamma", {0, 6}},
      {"a selection", 2, 8, false, "alta gamma", {2, 8}},
      {"back from the start", 0, 0, false, "alpha beta gamma", {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEditText m;
    m.SetText("alpha beta gamma");
    m.SetSelection(c.anchor, c.cursor);
    c.forward ? m.WordDelete() : m.WordBackspace();
    EXPECT_EQ(m.Text(), c.after);
    m.Undo();
    EXPECT_EQ(m.Text(), "alpha beta gamma");
    EXPECT_EQ(std::pair(m.Anchor(), m.Cursor()), c.undone);
  }
}

// The model is told of every change, so a view can follow without reading the whole text.
TEST(EditText, EveryChangeIsReportedWithWhatWentAndWhatCame) {
  TEditText m;
  m.SetText("abc");
  std::vector<std::tuple<qsizetype, QString, QString>> changes;
  m.OnChange = [&](qsizetype p, const QString& removed, const QString& inserted) {
    changes.emplace_back(p, removed, inserted);
  };
  m.SetSelection(1, 2);
  Type(m, "XY");
  m.Undo();
  using T = std::tuple<qsizetype, QString, QString>;
  EXPECT_EQ(changes, (std::vector<T>{T{1, "b", "X"}, T{2, "", "Y"}, T{1, "XY", "b"}}));
}

// Word steps as the stock line edit's: a word, or a run of punctuation, then the spaces after it.
TEST(EditText, WordStepsAreTheStockLineEditsOnShortTexts) {
  TEditText m;
  m.SetText("alpha beta, gamma  (x)\te\u0301t\u00A0\u3042\u3044");
  const std::vector<qsizetype> next{6, 10, 12, 19, 20, 21, 23, 27, 29};
  const std::vector<qsizetype> previous{27, 23, 21, 20, 19, 12, 10, 6, 0};
  std::vector<qsizetype> nexts;
  for (qsizetype p = 0; p < m.Text().size(); p = m.NextWord(p)) {
    nexts.push_back(m.NextWord(p));
  }
  EXPECT_EQ(nexts, next);
  std::vector<qsizetype> previouses;
  for (qsizetype p = m.Text().size(); p > 0; p = m.PreviousWord(p)) {
    previouses.push_back(m.PreviousWord(p));
  }
  EXPECT_EQ(previouses, previous);
  EXPECT_EQ(m.WordAt(7), TRange(6, 10));
  EXPECT_EQ(m.WordAt(16), TRange(12, 17));  // not the spaces after
}

// However long a word is, it is one word: the steps read as far as it goes.
TEST(EditText, AWordOfAnyLengthIsOneWord) {
  const struct {
    const char* name;
    QChar unit;
  } words[] = {{"letters", u'a'}, {"japanese", QChar(0x65E5)}, {"katakana", QChar(0x30AB)}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.name);
    TEditText m;
    const qsizetype n = 3000000;
    m.SetText("x " + QString(n, w.unit) + " y");
    EXPECT_EQ(m.NextWord(2), n + 3);
    EXPECT_EQ(m.PreviousWord(n + 2), 2);
    EXPECT_EQ(m.WordAt(n / 2), TRange(2, n + 2));
  }
}

// Character steps cross whole clusters, as the caret does in the stock line edit; Backspace
// takes one unit or a surrogate pair.
TEST(EditText, CharacterStepsCrossWholeClusters) {
  const struct {
    const char* name;
    QString text;
    std::vector<qsizetype> stops;
    qsizetype backspaceAtEnd;
  } cases[] = {
      {"marks", QStringLiteral("ae\u0301\u0302b"), {0, 1, 4, 5}, 4},
      {"pair", QStringLiteral("a\U0001F600b"), {0, 1, 3, 4}, 3},
      {"joined emoji", QStringLiteral("\U0001F468\u200D\U0001F469x"), {0, 5, 6}, 5},
      {"flags", QStringLiteral("\U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7"), {0, 4, 8}, 6},
      {"a mark after a control joins the space shown for it",
       QStringLiteral("a\r\u0301b"),
       {0, 1, 3, 4},
       3},
      {"long run of marks",
       QStringLiteral("a") + QString(300, QChar(0x0301)) + "b",
       {0, 301, 302},
       301},
      // An Indic mark makes a run of no script of its own Indic, and then each mark steps alone.
      {"a space keeps the script of the letter before it",
       QStringLiteral("xa \u0301\u094D\u0301"),
       {0, 1, 2, 6},
       5},
      {"a run at the start takes the script of a mark far after it",
       QStringLiteral(" ") + QString(100, QChar(0x0301)) + QStringLiteral("\u094D"),
       [] {
         std::vector<qsizetype> all;
         for (qsizetype i = 0; i <= 102; ++i) {
           all.push_back(i);
         }
         return all;
       }(),
       101},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TEditText m;
    m.SetText(c.text);
    std::vector<qsizetype> forward{0};
    for (qsizetype p = 0; p < c.text.size();) {
      forward.push_back(p = m.NextCharacter(p));
    }
    EXPECT_EQ(forward, c.stops);
    std::vector<qsizetype> backward{c.text.size()};
    for (qsizetype p = c.text.size(); p > 0;) {
      backward.insert(backward.begin(), p = m.PreviousCharacter(p));
    }
    EXPECT_EQ(backward, c.stops);
    EXPECT_EQ(m.BackspaceStart(c.text.size()), c.backspaceAtEnd);
  }
}

}  // namespace
