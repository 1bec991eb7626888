#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "case_listing/case_listing.h"
#include "platform/vcl/memo_lines.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/memory.h"
#include "tests/unit/failing_allocations.h"
#include "tests/unit/memo_test_lines.h"

namespace {

TLines LinesOf(const TMemoText& Text) {
  TLines lines;
  for (TMemoPos i = 0; i < Text.LineCount(); ++i) {
    lines.push_back(Text.Line(i));
  }
  return lines;
}

// Any range of a text of every kind of line (runs of one-unit lines as a listing makes them,
// empty lines, lines across the unit store's blocks) copies as the plain text's same range.
TEST(MemoText, TextOfAnyRangeIsThatRangeOfThePlainText) {
  TLines lines;
  for (int i = 0; i < 40000; ++i) {
    lines.push_back(UnicodeString(1, static_cast<char16_t>(u'a' + i % 26)));
  }
  lines.insert(lines.begin() + 3, {u"", u"", UnicodeString(70000, u'L'), u"\n"});
  lines.insert(lines.end() - 2, {u"", u"xy", u""});
  lines.push_back(u"");
  TMemoText text;
  for (const UnicodeString& line : lines) {
    text.AppendListed(line);
  }
  const UnicodeString plain = Joined(lines);
  ASSERT_EQ(text.Length(), static_cast<TMemoPos>(plain.size()) + 1);  // and the last break
  const TMemoPos end = text.Length();
  const TMemoPos ranges[][2] = {{0, end},        {0, 0},         {0, 1},     {1, 2},
                                {3, 6},          {5, 70010},     {7, 70007}, {70008, 70020},
                                {end - 12, end}, {end - 1, end}, {end, end}, {6, end - 5}};
  for (const auto& [from, to] : ranges) {
    UnicodeString copied(static_cast<std::size_t>(to - from), u'?');
    text.CopyText(from, to, copied.data());
    const UnicodeString expected =
        (plain + u"\n").substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    EXPECT_EQ(copied, expected) << from << ".." << to;
  }
}

TEST(MemoText, PositionsAreFlatWithOnePositionPerBreak) {
  TMemoText text;
  EXPECT_EQ(text.LineCount(), 1);
  EXPECT_EQ(text.Length(), 0);
  const TLines lines{u"ab", u"", u"\n\r", u"xyz"};
  text.Insert(0, TMemoFragment::FromLines(lines));
  EXPECT_EQ(LinesOf(text), lines);
  EXPECT_EQ(text.Length(), 2 + 1 + 0 + 1 + 2 + 1 + 3);
  const TMemoPos starts[] = {0, 3, 4, 7};
  for (TMemoPos i = 0; i < 4; ++i) {
    EXPECT_EQ(text.LineStart(i), starts[i]) << i;
    EXPECT_EQ(text.LineAt(starts[i]), i) << i;
    EXPECT_EQ(text.LineAt(text.LineEnd(i)), i) << "the end of a line is in that line";
  }
  EXPECT_EQ(text.LineAt(-5), 0);
  EXPECT_EQ(text.LineAt(100), 3);
  EXPECT_EQ(text.Text(1, 8), u"b\n\n\n\r\nx");
  UnicodeString copied(7, u'?');
  text.CopyText(1, 8, copied.data());
  EXPECT_EQ(copied, text.Text(1, 8));
  EXPECT_THROW(text.CopyText(5, 12, copied.data()), std::out_of_range);
  EXPECT_EQ(text.UnitsOf(4, 6), u"\n\r");
  EXPECT_THROW(text.UnitsOf(1, 4), std::out_of_range) << "units across a break";
  EXPECT_THROW(text.Replace(5, 4, TMemoFragment()), std::out_of_range);
  EXPECT_THROW(text.Replace(0, 11, TMemoFragment()), std::out_of_range);
  EXPECT_EQ(LinesOf(text.Fragment(1, 8)), (TLines{u"b", u"", u"\n\r", u"x"}));
  EXPECT_EQ(LinesOf(text.Fragment(0, text.Length())), lines);
}

// Replace keeps the head of the first line and the tail of the last, whatever the pieces.
TEST(MemoText, ReplaceJoinsThePiecesToWhatIsKept) {
  struct TCase {
    TMemoPos From, To;
    TLines Pieces;
    TLines Expected;
  };
  const TLines start{u"abc", u"def", u"ghi"};
  const TCase cases[] = {
      {1, 1, {u"X"}, {u"aXbc", u"def", u"ghi"}},
      {1, 1, {u"X", u"Y"}, {u"aX", u"Ybc", u"def", u"ghi"}},
      {1,
       9,
       {u""},
       {
           u"ahi",
       }},
      {3, 4, {u""}, {u"abcdef", u"ghi"}},
      {0, 11, {u"1", u"2", u"3", u"4"}, {u"1", u"2", u"3", u"4"}},
      {11, 11, {u"", u""}, {u"abc", u"def", u"ghi", u""}},
      {4, 7, {u"\n", u"\u2028"}, {u"abc", u"\n", u"\u2028", u"ghi"}},
  };
  for (const TCase& c : cases) {
    TMemoText text;
    text.Insert(0, TMemoFragment::FromLines(start));
    std::vector<TMemoChange> changes;
    text.SetObserver([&](const TMemoChange& change) { changes.push_back(change); });
    text.Replace(c.From, c.To, TMemoFragment::FromLines(c.Pieces));
    EXPECT_EQ(LinesOf(text), c.Expected) << c.From << ".." << c.To;
    ASSERT_EQ(changes.size(), 1u);
    const TMemoChange& change = changes[0];
    EXPECT_EQ(change.Position, c.From);
    EXPECT_EQ(change.Removed, c.To - c.From);
    EXPECT_EQ(change.Added, Joined(c.Pieces).size());
    EXPECT_EQ(change.LinesAdded - change.LinesRemoved,
              static_cast<TMemoPos>(c.Expected.size() - start.size()));
  }
}

TEST(MemoLines, CountsIndexesAndJoinsWithCrLfAsTheListDoes) {
  TMemoText text;
  TMemoLines lines(text);
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(lines.Text(), u"");
  EXPECT_EQ(lines.Add(u"one"), 0);
  EXPECT_EQ(lines.Add(u""), 1);
  EXPECT_EQ(lines.Add(u"\n"), 2);
  EXPECT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines[2], u"\n");
  EXPECT_EQ(lines.Text(), u"one\r\n\r\n\n\r\n");
  EXPECT_THROW(lines.Strings(3), EListError);
  EXPECT_THROW(lines.Strings(-1), EListError);
  // What the user typed after the last break is a line too, and the next line follows it.
  text.Insert(text.Length(), TMemoFragment::FromLine(u"typed"), TMemoEdit::meTyping);
  EXPECT_EQ(lines.Count(), 4);
  EXPECT_EQ(lines.Add(u"next"), 4);
  EXPECT_EQ(lines.Text(), u"one\r\n\r\n\n\r\ntyped\r\nnext\r\n");
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(text.LineCount(), 1);
}

// Every unit is a line of its own, exactly, however a toolkit would take it.
TEST(MemoLines, EveryUnitListedIsOneLineOfThatUnit) {
  UnicodeString all(0x10000, u'\0');
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i] = static_cast<char16_t>(i);
  }
  TMemoText text;
  TMemoLines lines(text);
  TStringList expected;
  FillCaseLines(all, cdUpper, lines);
  FillCaseLines(all, cdUpper, expected);
  ASSERT_EQ(lines.Count(), expected.Count());
  for (int i = 0; i < expected.Count(); ++i) {
    ASSERT_EQ(lines[i], expected[i]) << "unit " << i;
  }
  EXPECT_EQ(lines.Text(), expected.Text());
}

TEST(MemoLines, LinesAddedInABracketReachTheViewInOneChange) {
  TMemoText text;
  TMemoLines lines(text);
  lines.Add(u"before");
  std::vector<TMemoChange> changes;
  text.SetObserver([&](const TMemoChange& change) { changes.push_back(change); });
  lines.BeginUpdate();
  lines.BeginUpdate();
  for (int i = 0; i < 100000; ++i) {
    lines.Add(i % 3 == 0 ? u"x" : u"yz");
  }
  lines.EndUpdate();
  EXPECT_TRUE(changes.empty()) << "an inner EndUpdate told the view";
  EXPECT_EQ(lines.Count(), 100001) << "the lines are stored at once";
  EXPECT_EQ(lines[100000], u"x");
  lines.EndUpdate();
  ASSERT_EQ(changes.size(), 1u);
  const TMemoChange expected{1, 1, 100001, 7, 0, text.Length() - 7};
  EXPECT_EQ(changes[0], expected);
  lines.Add(u"after");
  EXPECT_EQ(changes.size(), 2u) << "outside a bracket every line is told";
}

// A listing after a Clear writes into the blocks the lines before it held; those it does not
// take go back at the bracket's end, or at the next edit when no listing follows.
TEST(MemoLines, AListingAfterClearReusesTheBlocksAndGivesBackTheRest) {
  TMemoText text;
  TMemoLines lines(text);
  const UnicodeString many(400'000, u'a');
  FillCaseLines(many, cdUpper, lines);
  const std::size_t held = text.BytesUsed();
  FillCaseLines(u"bc", cdUpper, lines);
  EXPECT_EQ(lines.Text(), u"B\r\nC\r\n");
  EXPECT_LT(text.BytesUsed(), held / 4);
  FillCaseLines(many, cdLower, lines);
  EXPECT_EQ(text.BytesUsed(), held);
  lines.Clear();
  EXPECT_GE(text.BytesUsed(), many.size() * sizeof(char16_t)) << "kept for a listing";
  text.Replace(0, 0, TMemoFragment::FromText(u"typed"));
  EXPECT_LT(text.BytesUsed(), held / 4);
  EXPECT_EQ(text.Text(), u"typed");
}

// Reads while a listing's room is open change nothing (the room stays open, nothing is told)
// and see the lines written into it as the same lines listed one by one give them; the room
// ends at CloseListingRoom or at the next change.
TEST(MemoText, ReadsWhileAListingRoomIsOpenSeeItsLinesAndChangeNothing) {
  for (const bool closeByChange : {false, true}) {
    SCOPED_TRACE(closeByChange ? "closed by a change" : "closed by CloseListingRoom");
    const TMemoFragment start = TMemoFragment::FromText(closeByChange ? u"ab\ncd" : u"");
    TMemoText text;
    TMemoText expected;
    text.Insert(0, start, TMemoEdit::meProgram);
    expected.Insert(0, start, TMemoEdit::meProgram);
    int told = 0;
    text.SetObserver([&told](const TMemoChange&) { ++told; });
    text.HoldChanges();
    text.AppendListed(u"x");
    expected.AppendListed(u"x");
    int written = 0;
    bool closed = false;
    const auto room = text.OpenListingRoom([&written] { return written; },
                                           [&] {
                                             closed = true;
                                             return written;
                                           });
    ASSERT_TRUE(room);
    const TMemoText& view = text;
    const auto expectSame = [&] {
      ASSERT_EQ(view.LineCount(), expected.LineCount());
      ASSERT_EQ(view.Length(), expected.Length());
      ASSERT_EQ(view.Units(), expected.Units());
      ASSERT_EQ(view.Text(), expected.Text());
      for (TMemoPos i = 0; i < expected.LineCount(); ++i) {
        ASSERT_EQ(view.LineStart(i), expected.LineStart(i)) << "line " << i;
        ASSERT_EQ(view.LineLength(i), expected.LineLength(i)) << "line " << i;
        ASSERT_EQ(view.Line(i), expected.Line(i)) << "line " << i;
      }
      const TMemoPos n = expected.Length();
      for (TMemoPos p = -1; p <= n + 1; ++p) {
        ASSERT_EQ(view.LineAt(p), expected.LineAt(p)) << "position " << p;
      }
      for (const auto& [from, to] :
           {std::pair<TMemoPos, TMemoPos>{0, n}, {1, n - 1}, {n - 3, n}, {n - 2, n - 1}, {n, n}}) {
        const TMemoPos f = std::max<TMemoPos>(0, from);
        ASSERT_EQ(view.Fragment(f, to), expected.Fragment(f, to)) << f << ".." << to;
        ASSERT_EQ(view.Text(f, to), expected.Text(f, to)) << f << ".." << to;
      }
    };
    expectSame();
    for (const char16_t unit : {u'p', u'\n', u'q', u'\0'}) {
      room->Next[written] = unit;
      ++written;
      expected.AppendListed(UnicodeString(1, unit));
      expectSame();
    }
    EXPECT_FALSE(closed) << "a read closed the room";
    EXPECT_EQ(told, 0);
    if (closeByChange) {
      text.AppendListed(u"yz");
      expected.AppendListed(u"yz");
    } else {
      text.CloseListingRoom();
    }
    EXPECT_TRUE(closed);
    expectSame();
    text.ReleaseChanges();
    EXPECT_EQ(told, 1) << "the listing reaches the view in one change";
  }
}

// A line holding a unit that a toolkit takes for a break or a control, joined
// to the next by removing the break and given back by undo, keeps its units exactly.
TEST(MemoText, JoiningLinesAndUndoingGivesBackEveryUnit) {
  for (const char16_t unit : {u'\u0001', u'\u2028', u'\n', u'\r', u'\0', u'\u2029', u'\uFFFC'}) {
    TMemoText text;
    TMemoLines lines(text);
    for (const char16_t c : {u'a', unit, u'b'}) {
      lines.Add(UnicodeString(1, c));
    }
    const UnicodeString before = text.Text();
    // Backspace at the start of the third line, then at the start of the second.
    text.Remove(3, 4, TMemoEdit::meBackspace);
    text.Remove(1, 2, TMemoEdit::meBackspace);
    EXPECT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines[0], (UnicodeString{u'a', unit, u'b'})) << int(unit);
    ASSERT_TRUE(text.Undo());
    ASSERT_TRUE(text.Undo());
    EXPECT_FALSE(text.IsUndoAvailable());
    EXPECT_EQ(text.Text(), before) << int(unit);
    EXPECT_EQ(lines[1], UnicodeString(1, unit)) << int(unit);
    // Cut across the unit and undo: the same.
    text.Remove(1, 4, TMemoEdit::meOther);
    ASSERT_TRUE(text.Undo());
    EXPECT_EQ(LinesOf(text), (TLines{u"a", UnicodeString(1, unit), u"b", u""})) << int(unit);
  }
}

// A Delete, or a backwards selection removed, is put back after the places marked at its start;
// a Backspace, a forward selection or typing is not.
TEST(MemoText, AnUndoTellsWhetherTheCaretWasAtTheStartOfWhatWasRemoved) {
  const struct {
    TMemoPos From, To, Caret;
    const char16_t* With;
    bool PutBackAfter;
  } cases[] = {{1, 2, 1, u"", true},
               {1, 2, 2, u"", false},
               {1, 3, 1, u"x", true},
               {1, 3, 3, u"x", false},
               {1, 1, 1, u"x", false}};
  for (const auto& c : cases) {
    TMemoText text;
    text.Insert(0, TMemoFragment::FromText(u"abcd"), TMemoEdit::meProgram);
    text.Replace(c.From, c.To, TMemoFragment::FromText(c.With), TMemoEdit::meDelete, c.Caret);
    const std::optional<TMemoStep> undone = text.Undo();
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->PutBackAfter, c.PutBackAfter) << c.From << ".." << c.To << " at " << c.Caret;
    EXPECT_FALSE(text.Redo()->PutBackAfter);
  }
}

TEST(MemoText, AnEditAfterUndoDropsTheRedoAndAProgramEditTheHistory) {
  TMemoText text;
  text.Insert(0, TMemoFragment::FromText(u"ab"), TMemoEdit::meTyping);
  text.Insert(2, TMemoFragment::FromText(u"\n"), TMemoEdit::meTyping);
  ASSERT_TRUE(text.Undo());
  EXPECT_TRUE(text.IsRedoAvailable());
  text.Insert(2, TMemoFragment::FromText(u"c"), TMemoEdit::meTyping);
  EXPECT_FALSE(text.IsRedoAvailable());
  EXPECT_FALSE(text.Redo());
  const std::optional<TMemoStep> undone = text.Undo();
  ASSERT_TRUE(undone);
  EXPECT_EQ(text.Text(), u"ab") << "typing after an undo is a step of its own";
  const std::optional<TMemoStep> redone = text.Redo();
  ASSERT_TRUE(redone);
  EXPECT_EQ(redone->From, 2);
  EXPECT_EQ(redone->Caret, 3);
  TMemoLines lines(text);
  lines.Add(u"listed");
  EXPECT_FALSE(text.IsUndoAvailable());
  EXPECT_FALSE(text.IsRedoAvailable());
}

// Random steps on the text and on a plain list of lines, compared after each. Pieces are long
// enough to cross the blocks the text keeps its units and line runs in.
TEST(MemoText, RandomStepsMatchAPlainListOfLines) {
  // A fixed seed, so a failure replays; MEMO_SEED runs another.
  const char* given = std::getenv("MEMO_SEED");
  const unsigned seed = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20261221u;
  std::printf("memo model seed %u (MEMO_SEED to change)\n", seed);
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  const char16_t alphabet[] = {u'a',      u'b',      u'\n', u'\r',
                               u'\u2028', u'\u0001', u'\0', static_cast<char16_t>(0xD800)};
  const auto line = [&](std::size_t longest) {
    UnicodeString s(below(longest + 1), u'a');
    for (char16_t& c : s) {
      c = alphabet[below(std::size(alphabet))];
    }
    return s;
  };

  TMemoText text;
  TMemoLines lines(text);
  TLines model{u""};
  std::vector<TLines> undo;  // the model before each history step
  std::vector<TLines> redo;
  const auto flat = [&model](TMemoPos position) {  // model (line, column) of a flat position
    std::size_t i = 0;
    while (position > static_cast<TMemoPos>(model[i].size())) {
      position -= static_cast<TMemoPos>(model[i].size()) + 1;
      ++i;
    }
    return std::pair<std::size_t, std::size_t>(i, static_cast<std::size_t>(position));
  };
  const auto length = [&model] {
    TMemoPos n = static_cast<TMemoPos>(model.size()) - 1;
    for (const UnicodeString& l : model) {
      n += static_cast<TMemoPos>(l.size());
    }
    return n;
  };
  const auto replace = [&](TMemoPos from, TMemoPos to, const TLines& pieces) {
    const auto [l1, c1] = flat(from);
    const auto [l2, c2] = flat(to);
    TLines next(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(l1));
    const UnicodeString head = model[l1].substr(0, c1);
    const UnicodeString tail = model[l2].substr(c2);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      UnicodeString piece = pieces[i];
      if (i == 0) {
        piece = head + piece;
      }
      if (i + 1 == pieces.size()) {
        piece += tail;
      }
      next.push_back(piece);
    }
    next.insert(next.end(), model.begin() + static_cast<std::ptrdiff_t>(l2) + 1, model.end());
    model = std::move(next);
  };

  // What a view knows: the lines as the changes told them, each change checked against the
  // text before and after it.
  TLines view{u""};
  int told = 0;
  text.SetObserver([&](const TMemoChange& change) {
    ++told;
    const UnicodeString before = Joined(view);
    ASSERT_LE(change.FirstLine + change.LinesRemoved, static_cast<TMemoPos>(view.size()));
    TLines added;
    for (TMemoPos i = change.FirstLine; i < change.FirstLine + change.LinesAdded; ++i) {
      added.push_back(text.Line(i));
    }
    const auto at = view.begin() + static_cast<std::ptrdiff_t>(change.FirstLine);
    view.erase(at, at + static_cast<std::ptrdiff_t>(change.LinesRemoved));
    view.insert(view.begin() + static_cast<std::ptrdiff_t>(change.FirstLine), added.begin(),
                added.end());
    const UnicodeString after = Joined(view);
    const auto p = static_cast<std::size_t>(change.Position);
    ASSERT_EQ(before.size() - static_cast<std::size_t>(change.Removed),
              after.size() - static_cast<std::size_t>(change.Added));
    EXPECT_EQ(before.substr(0, p), after.substr(0, p)) << "before the change's position";
    EXPECT_EQ(before.substr(p + static_cast<std::size_t>(change.Removed)),
              after.substr(p + static_cast<std::size_t>(change.Added)))
        << "after the change's end";
  });

  TMemoPos caret = 0;
  for (int step = 0; step < 800; ++step) {
    told = 0;
    const TMemoPos n = length();
    std::string what;
    switch (below(10)) {
      case 0: {  // a listing
        what = "listing";
        TStringList source;
        const std::size_t count = below(4) == 0 ? 2000 + below(4000) : below(300);
        lines.BeginUpdate();
        const bool clear = count >= 2000 || below(2) == 0;
        if (clear) {
          lines.Clear();
          model = {u""};
        }
        for (std::size_t i = 0; i < count; ++i) {
          const UnicodeString s = below(3) == 0 ? line(3) : UnicodeString(1, u'x');
          const int index = lines.Add(s);
          if (!model.back().empty()) {
            model.push_back(u"");
          }
          model.back() = s;
          model.push_back(u"");
          // Reads inside the bracket see every line added so far, and lines go on after them.
          ASSERT_EQ(index, static_cast<int>(model.size()) - 2) << "step " << step;
          if (below(50) == 0) {
            ASSERT_EQ(lines.Count(), index + 1) << "step " << step;
            const std::size_t probe = below(model.size() - 1);
            ASSERT_EQ(lines[static_cast<int>(probe)], model[probe]) << "step " << step;
          }
        }
        lines.EndUpdate();
        if (clear || count > 0) {  // the program's lines are no step to undo
          undo.clear();
          redo.clear();
        }
        break;
      }
      case 1:
      case 2: {  // a paste of several lines over a selection
        what = "replace";
        const TMemoPos from = static_cast<TMemoPos>(below(static_cast<std::size_t>(n) + 1));
        const TMemoPos to = from + static_cast<TMemoPos>(below(
                                       std::min<std::size_t>(n - from, below(2) ? 50 : 70000) + 1));
        TLines pieces;
        const bool many = below(4) == 0;
        const std::size_t count = 1 + below(many ? 600 : 4);
        for (std::size_t i = 0; i < count; ++i) {
          pieces.push_back(line(!many && below(6) == 0 ? 40000 : 6));
        }
        if (from == to && pieces == TLines{u""}) {
          break;
        }
        undo.push_back(model);
        redo.clear();
        text.Replace(from, to, TMemoFragment::FromLines(pieces), TMemoEdit::meOther);
        replace(from, to, pieces);
        caret = from;
        break;
      }
      case 3:
      case 4: {  // a run of typing
        what = "typing";
        caret = std::min(caret, n);
        if (below(3) == 0) {
          caret = static_cast<TMemoPos>(below(static_cast<std::size_t>(n) + 1));
        }
        undo.push_back(model);
        redo.clear();
        for (std::size_t k = 1 + below(5), typed = 0; k > 0; --k, ++typed) {
          const UnicodeString unit = line(1);
          if (unit.empty()) {
            if (typed > 0) {
              undo.push_back(model);  // Enter after typing is a step of its own
            }
            text.Insert(caret, TMemoFragment::FromText(u"\n"), TMemoEdit::meTyping);
            replace(caret, caret, {u"", u""});
            caret += 1;
            break;  // Enter ends the run
          }
          text.Insert(caret, TMemoFragment::FromLine(unit), TMemoEdit::meTyping);
          replace(caret, caret, {unit});
          caret += 1;
        }
        break;
      }
      case 5:
      case 6: {  // a run of Backspace or Delete over units, stopping at a break
        what = "deletion";
        caret = std::min(caret, n);
        if (below(3) == 0) {
          caret = static_cast<TMemoPos>(below(static_cast<std::size_t>(n) + 1));
        }
        const bool back = below(2) == 0;
        bool started = false;
        for (std::size_t k = 1 + below(6); k > 0; --k) {
          const auto [l, c] = flat(caret);
          const bool atBreak = back ? c == 0 : c == model[l].size();
          if (back ? caret == 0 : caret == length()) {
            break;
          }
          if (!started || atBreak) {
            undo.push_back(model);
            redo.clear();
            started = true;
          }
          const TMemoPos from = back ? caret - 1 : caret;
          text.Remove(from, from + 1, back ? TMemoEdit::meBackspace : TMemoEdit::meDelete);
          replace(from, from + 1, {u""});
          caret = from;
          if (atBreak) {
            break;  // a break removed is a step of its own
          }
        }
        break;
      }
      case 7:
      case 8: {
        what = "undo";
        const std::optional<TMemoStep> undone = text.Undo();
        ASSERT_EQ(undone.has_value(), !undo.empty()) << "step " << step;
        if (undone) {
          redo.push_back(model);
          model = undo.back();
          undo.pop_back();
          caret = undone->Caret;
        }
        break;
      }
      default: {
        what = "redo";
        const std::optional<TMemoStep> redone = text.Redo();
        ASSERT_EQ(redone.has_value(), !redo.empty()) << "step " << step;
        if (redone) {
          undo.push_back(model);
          model = redo.back();
          redo.pop_back();
          caret = redone->Caret;
        }
        break;
      }
    }
    // Typing right after a deletion or another step may merge with it in the text's history
    // where the model counted two: ending the run keeps the two histories in step.
    text.BreakMerge();
    ASSERT_EQ(text.LineCount(), static_cast<TMemoPos>(model.size())) << what << " step " << step;
    ASSERT_EQ(text.Length(), length()) << what << " step " << step;
    ASSERT_EQ(text.Text(), Joined(model)) << what << " step " << step;
    const std::size_t probe = below(model.size());
    ASSERT_EQ(text.Line(static_cast<TMemoPos>(probe)), model[probe]) << what << " step " << step;
    ASSERT_EQ(text.IsUndoAvailable(), !undo.empty()) << what << " step " << step;
    ASSERT_EQ(view, model) << what << " step " << step << ": the changes told";
    if (what == "listing") {
      ASSERT_LE(told, 1) << "step " << step << ": a listing told the view more than once";
    }
  }
  EXPECT_EQ(LinesOf(text), model);
}

// A listing that does not fit stops with the lines listed so far kept and the bracket closed; a
// paste that does not fit changes nothing.
TEST(MemoText, WhatDoesNotFitIsRefusedAndChangesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "no address-space limit under the sanitizer";
#endif
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr std::size_t MiB = 1u << 20;
    int fault = 0;
    UnicodeString source(50'000'000, u'q');
    const TMemoFragment big = TMemoFragment::FromText(UnicodeString(20'000'000, u'p'));
    TMemoText text;
    TMemoLines lines(text);
    int changes = 0;
    text.SetObserver([&](const TMemoChange&) { ++changes; });
    malloc_trim(0);  // what earlier tests freed is not room for this one
    const std::size_t room = 40 * MiB;
    // The address space in use is only read under a limit: read it here.
    const auto limitRoom = [room] {
      std::ifstream statm("/proc/self/statm");
      const std::string pages((std::istreambuf_iterator<char>(statm)),
                              std::istreambuf_iterator<char>());
      const std::size_t used =
          ParseStatmSize(pages, static_cast<std::size_t>(sysconf(_SC_PAGESIZE))).value_or(0);
      const rlimit limit{used + room, used + room};
      setrlimit(RLIMIT_AS, &limit);
    };
    limitRoom();
    try {
      FillCaseLines(source, cdUpper, lines);
      fault |= 1;
    } catch (const std::bad_alloc&) {
    }
    UnicodeString().swap(source);
    const int listed = lines.Count();
    if (listed == 0 || listed >= 50'000'000 || lines.UpdateCount() != 0 || changes != 2 ||
        lines[listed - 1] != u"Q" || text.LineLength(text.LineCount() - 1) != 0) {
      fault |= 2;
    }
    const UnicodeString before = text.Text(0, 100);
    limitRoom();  // the listing's source is gone, and its room with it
    try {
      text.Replace(1, 1, big, TMemoEdit::meOther);
      fault |= 4;
    } catch (const EOutOfMemory&) {
    }
    if (lines.Count() != listed || text.Text(0, 100) != before || text.IsUndoAvailable()) {
      fault |= 8;
    }
    _exit(fault);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "fault bits: 1 listing never stopped, 2 lines lost or "
                                       "bracket open, 4 paste let through, 8 paste changed text";
}

}  // namespace

namespace {

// What a memo's text holds, and what an undo would put back.
struct TTextSeen {
  UnicodeString Text;
  TMemoPos Lines;
  bool Undo;
  bool Redo;
  bool operator==(const TTextSeen&) const = default;
  friend void PrintTo(const TTextSeen& Seen, std::ostream* Out) {
    *Out << Seen.Lines << " lines of " << Seen.Text.size() << " units, undo " << Seen.Undo
         << ", redo " << Seen.Redo;
  }
};

TTextSeen Seen(const TMemoText& Text) {
  return {Text.Text(), Text.LineCount(), Text.IsUndoAvailable(), Text.IsRedoAvailable()};
}

// A text of two unit blocks' worth of listed lines, a long line, and typing, a paste and a
// deletion in its history.
void SetUpEdited(TMemoText& Text) {
  TMemoLines lines(Text);
  lines.BeginUpdate();
  for (int i = 0; i < 70000; ++i) {
    lines.Add(UnicodeString(1, static_cast<char16_t>(u'a' + i % 26)));
  }
  lines.Add(UnicodeString(40000, u'L'));
  lines.EndUpdate();
  Text.Insert(3, TMemoFragment::FromText(u"xy\nz"), TMemoEdit::mePaste);
  Text.Insert(10, TMemoFragment::FromLine(u"t"), TMemoEdit::meTyping);
  Text.Remove(30, 31, TMemoEdit::meBackspace);
}

}  // namespace

// Each allocation of a step failing in turn: the step leaves the text and its history as they
// were, and done again after it gives what it gives with no failure, its undo included.
TEST(MemoText, AStepWhoseAllocationFailsChangesNeitherTheTextNorItsHistory) {
  struct TCase {
    const char* Name;
    std::function<void(TMemoText&)> Before;  // not failed
    std::function<void(TMemoText&)> Step;
  };
  const auto none = [](TMemoText&) {};
  const std::vector<TCase> cases = {
      {"TypingMergedIntoTheLastStep", none,
       [](TMemoText& t) { t.Insert(11, TMemoFragment::FromLine(u"u"), TMemoEdit::meTyping); }},
      {"BackspaceMergedBeforeTheLastStep", none,
       [](TMemoText& t) { t.Remove(29, 30, TMemoEdit::meBackspace); }},
      {"DeleteMergedAfterTheLastStep", none,
       [](TMemoText& t) { t.Remove(29, 30, TMemoEdit::meDelete); }},
      {"PasteAcrossBlocks", none,
       [](TMemoText& t) {
         t.Replace(100, 100000, TMemoFragment::FromText(u"p\nq\nr"), TMemoEdit::mePaste);
       }},
      {"PasteOfALongText", none,
       [](TMemoText& t) {
         t.Insert(5, TMemoFragment::FromText(UnicodeString(70000, u'P') + u"\nQ"),
                  TMemoEdit::mePaste);
       }},
      {"RemovalOfEverything", none, [](TMemoText& t) { t.Remove(0, t.Length()); }},
      {"Undo", none, [](TMemoText& t) { t.Undo(); }},
      {"Redo", [](TMemoText& t) { t.Undo(); }, [](TMemoText& t) { t.Redo(); }},
      {"ProgramEdit", none,
       [](TMemoText& t) {
         t.Replace(0, 50000, TMemoFragment::FromText(u"listed"), TMemoEdit::meProgram);
       }},
  };
  for (const TCase& c : cases) {
    TMemoText reference;
    SetUpEdited(reference);
    c.Before(reference);
    c.Step(reference);
    const TTextSeen expected = Seen(reference);
    reference.Undo();
    const TTextSeen undone = Seen(reference);
    ForEachAllocation([&](std::size_t at) {
      TMemoText text;
      SetUpEdited(text);
      c.Before(text);
      const TTextSeen before = Seen(text);
      bool threw = false;
      bool failed = false;
      {
        const TFailingAllocation failing(at);
        try {
          c.Step(text);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        failed = failing.Failed();
      }
      if (threw) {
        EXPECT_EQ(Seen(text), before) << c.Name << " failing at " << at;
        c.Step(text);
      }
      EXPECT_EQ(Seen(text), expected) << c.Name << " failing at " << at;
      text.Undo();
      EXPECT_EQ(Seen(text), undone) << c.Name << " failing at " << at;
      return failed && !::testing::Test::HasFailure();
    });
  }
}

// A listing whose allocation fails keeps the lines listed before the failure, each whole, with
// the bracket closed, in the memo's lines as in a string list; listed again, it gives them all.
TEST(MemoLines, AListingWhoseAllocationFailsKeepsWholeLinesAndListsAgain) {
  TLines listed;
  for (int i = 0; i < 80000; ++i) {
    listed.push_back(i % 5000 == 7  ? UnicodeString(3000, u'w')
                     : i % 700 == 3 ? u"yz"
                                    : UnicodeString(1, static_cast<char16_t>(u'a' + i % 26)));
  }
  const auto list = [&listed](TStrings& Lines) {
    Lines.Clear();
    Lines.BeginUpdate();
    try {
      for (const UnicodeString& line : listed) {
        Lines.Add(line);
      }
    } catch (...) {
      Lines.EndUpdate();
      throw;
    }
    Lines.EndUpdate();
  };
  const auto expectPrefix = [&listed](const TStrings& Lines, const std::string& Where) {
    ASSERT_LE(Lines.Count(), static_cast<int>(listed.size())) << Where;
    EXPECT_EQ(Lines.UpdateCount(), 0) << Where;
    for (int i = 0; i < Lines.Count(); ++i) {
      ASSERT_EQ(Lines[i], listed[static_cast<std::size_t>(i)]) << Where << ", line " << i;
    }
  };
  for (const bool memo : {true, false}) {
    ForEachAllocation([&](std::size_t at) {
      const std::string where =
          std::string(memo ? "memo" : "string list") + " failing at " + std::to_string(at);
      TMemoText text;
      text.Insert(0, TMemoFragment::FromText(u"typed\nbefore"), TMemoEdit::meTyping);
      TMemoLines memoLines(text);
      TStringList stringList;
      stringList.Add(u"typed");
      stringList.Add(u"before");
      TStrings& lines = memo ? static_cast<TStrings&>(memoLines) : stringList;
      bool failed = false;
      {
        const TFailingAllocation failing(at);
        try {
          list(lines);
        } catch (const std::bad_alloc&) {
        }
        failed = failing.Failed();
      }
      const bool cleared = lines.Count() != 2 || lines[0] != u"typed";  // else Clear failed
      if (cleared) {
        expectPrefix(lines, where);
      }
      if (memo && cleared) {
        EXPECT_EQ(text.LineLength(text.LineCount() - 1), 0) << where << ": a line left open";
        EXPECT_EQ(text.Text().size(), text.Length()) << where;
      }
      list(lines);
      expectPrefix(lines, where);
      EXPECT_EQ(lines.Count(), static_cast<int>(listed.size())) << where;
      return failed && !::testing::Test::HasFailure();
    });
  }
}
