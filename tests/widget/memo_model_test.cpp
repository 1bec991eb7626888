#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <random>

#include "main_window/main_form.h"
#include "memo_model.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "word_units.h"

// The memo against a stock QPlainTextEdit holding one paragraph per line, step by step.
//
// Deliberate departures from the stock widget:
// - Copy: stock turns U+00A0 into a space and U+2028 into LF; the memo copies every unit as
//   its line holds it (a listing's copy is the units listed), LF between lines. Each side
//   pastes what it copied itself.
// - A line holds any unit: stock takes LF, CR, U+2029, U+FDD0 and U+FDD1 in a paragraph for
//   breaks, and draws U+FFFC as an object of no height, a row that cannot be seen or clicked.
//   The memo draws these as pictures; the stock side holds them as the same pictures, one to
//   one, so rows are as high and lines read back exactly.
// - A wheel turn or a move of the scroll bar goes by the scroll bar's rows, which for a line the
//   memo has not shown yet are its estimate, made exact as the line comes into view; the stock
//   widget lays out a whole listing at once. Over such lines of several rows (U+2028 in them),
//   the first row shown after a turn or a move may differ by those rows: laying out every line
//   of a listing would cost the memo what a listing of millions of lines cannot. The stock side
//   is then shown from the memo's first row, and the steps after go on from one view.
// - History: the stock widget's also holds steps that change nothing a user sees: a step of
//   formats (a Return on the empty last line is two steps there), or a part of an edit whose
//   group it split (a Return over the last break is three). The memo has no formats and one
//   step an edit. On the stock side, an undo or redo that changed no line is pressed again
//   while the two sides differ; one that changed no line at all leaves the stock caret where
//   the memo's is.
// - The stock scroll range follows its document's size, signalled only when the number of
//   paragraphs changes: an edit that changes the rows of a paragraph alone (a Return over a
//   selected line of two rows) leaves it stale, a row hidden above the top with room below.
//   The stock side's range is brought up to date after every step.
// - After an input method's commit that joins the caret's line to the one above, the stock
//   widget can leave its caret above the view, though it means to bring it into view after every
//   such event; the stock side is then asked again.
// - A page turn that puts a row inside a paragraph at the top: the stock view's offset into that
//   paragraph is the unrounded bottom of the row above (12.9 pixels for a row 13 high), and it
//   scrolls by whole pixels truncated, keeping the fraction, so its rows are drawn a pixel off the
//   viewport's top, and stay off until a scroll lands on whole pixels again. Its caret, moved
//   until it is as far down as it was, then stops a row short of (or past) the memo's. The stock
//   caret is then put where the memo's is. A page turn from such a view (the caret brought into
//   view first can put it there) sees a pixel less below: where the memo shows the rest of the
//   text whole, with its bottom margin, the stock memo still turns to its last page. The stock
//   side is then shown from the memo's first row.
// - A unit no font's coverage lists, as NUL, is drawn from the first fallback font already loaded
//   whose table maps it: the stock font engine loads a fallback only for a unit its coverage
//   (fontconfig's) lists, but asks every one loaded. A row of NUL is 13 pixels high until a
//   font that maps it (Symbola) has been loaded for another unit (a picture), 16 after: a row's
//   height follows what the process drew before, and the memo lays out the rows shown and the
//   caret's in another order than the stock widget. Both sides have every fallback font loaded
//   before the first step (MatchStock).
// Not compared here: pixels (the selection's breaks drawn), drags out and drops, auto-scroll
// of a drag past the view, the context menu, the X11 selection.
//
// A listing leaves the caret at the end and the view at the top, as the class library's Add
// leaves them; the stock side is set up the same way.

namespace {

class MemoDiff : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(nullptr);
    form->AfterConstruction();
    form->Show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(WidgetOf(*form)));
    auto* memo = dynamic_cast<TMemoBox*>(WidgetOf(*form->Memo1));
    ASSERT_NE(memo, nullptr);
    own = std::make_unique<TBoxSide>(*memo, form->Memo1->Lines());
    ShortenDoubleClicks();
    MatchStock(edit, *memo);
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    stock = std::make_unique<TStockSide>(edit);
    memo->setFocus();
  }

  // The steps from a fresh empty memo; the first difference, with the step before it.
  std::string Run(const std::vector<TUserStep>& Steps, int* Failed = nullptr) {
    own->List(u"", cdUpper);
    stock->List(u"", cdUpper);
    TMemoDiff diff(*own, *stock);
    diff.Skipped = qEnvironmentVariable("MEMO_DIFF_SKIP").toStdString();
    for (std::size_t i = 0; i < Steps.size(); ++i) {
      diff.Apply(Steps[i]);
      const std::string fault = diff.Compare();
      if (!fault.empty()) {
        if (Failed) {
          *Failed = static_cast<int>(i);
        }
        return "step " + std::to_string(i) + " (" + Steps[i].Describe() + "): " + fault;
      }
    }
    return {};
  }

  // Random steps from a seed, compared after each; the last step made is the one that differs.
  std::string RunSeed(std::uint32_t Seed, int Steps, std::vector<TUserStep>* Made) {
    std::mt19937 random(Seed);
    const TMemoDiff::TNext next = [&] { return static_cast<std::uint32_t>(random()); };
    own->List(u"", cdUpper);
    stock->List(u"", cdUpper);
    TMemoDiff diff(*own, *stock);
    diff.Skipped = qEnvironmentVariable("MEMO_DIFF_SKIP").toStdString();
    for (int i = 0; i < Steps; ++i) {
      const TUserStep step = diff.Choose(next);
      Made->push_back(step);
      diff.Apply(step);
      const std::string fault = diff.Compare();
      if (!fault.empty()) {
        return fault;
      }
    }
    return {};
  }

  // Drops every step the difference does not need, for a short repro.
  std::vector<TUserStep> Shrunk(std::vector<TUserStep> Steps) {
    for (std::size_t i = Steps.size(); i-- > 0;) {
      std::vector<TUserStep> fewer = Steps;
      fewer.erase(fewer.begin() + static_cast<std::ptrdiff_t>(i));
      int failed = -1;
      if (!Run(fewer, &failed).empty()) {
        fewer.resize(static_cast<std::size_t>(failed) + 1);
        Steps = fewer;
        i = std::min(i, Steps.size());
      }
    }
    return Steps;
  }

  std::unique_ptr<TForm1> form;
  QPlainTextEdit edit;
  std::unique_ptr<TMemoSide> own;
  std::unique_ptr<TMemoSide> stock;
};

TEST_F(MemoDiff, RandomStepsDoWhatTheStockMemoDoes) {
  const bool shrink = !qEnvironmentVariableIsEmpty("MEMO_DIFF_SHRINK");
  const QStringList only = qEnvironmentVariable("MEMO_DIFF_SEEDS").split(u',', Qt::SkipEmptyParts);
  // MEMO_DIFF_LAST_SEED runs more seeds than the test's own 48.
  const std::uint32_t last = qEnvironmentVariableIntValue("MEMO_DIFF_LAST_SEED") > 0
                                 ? qEnvironmentVariableIntValue("MEMO_DIFF_LAST_SEED")
                                 : 48;
  for (std::uint32_t seed = 1; seed <= last; ++seed) {
    if (!only.isEmpty() && !only.contains(QString::number(seed))) {
      continue;
    }
    std::vector<TUserStep> steps;
    const std::string difference = RunSeed(seed, 60, &steps);
    if (difference.empty()) {
      continue;
    }
    const std::string fault = "seed " + std::to_string(seed) + ", step " +
                              std::to_string(steps.size() - 1) + " (" + steps.back().Describe() +
                              "): " + difference;
    std::string repro = "\nthe steps:";
    for (std::size_t i = 0; i < steps.size(); ++i) {
      repro += "\n  " + std::to_string(i) + ": " + steps[i].Describe();
    }
    if (shrink) {
      std::string shortest;
      for (const TUserStep& step : Shrunk(steps)) {
        shortest += "\n  " + step.Describe();
      }
      repro += "\nshortest repro:" + shortest + "\n  -> " + Run(Shrunk(steps));
    }
    ADD_FAILURE() << fault << repro;
  }
}

TUserStep Key(Qt::Key Key, Qt::KeyboardModifiers Modifiers = {}) {
  TUserStep step;
  step.Key = Key;
  step.Modifiers = Modifiers;
  return step;
}
TUserStep Listing(const QString& Text) {
  TUserStep step;
  step.Kind = TUserStep::skList;
  step.Text = Text;
  return step;
}
// A listing of the units, in the direction given.
template <std::size_t N>
TUserStep Listing(const char16_t (&Units)[N], TCaseDirection Direction) {
  TUserStep step = Listing(QString::fromUtf16(Units, N));
  step.Direction = Direction;
  return step;
}
TUserStep Paste(const QString& Text) {
  TUserStep step;
  step.Kind = TUserStep::skPaste;
  step.Text = Text;
  return step;
}
TUserStep ClickAt(int Flat) {
  TUserStep step;
  step.Kind = TUserStep::skClick;
  step.Flat = Flat;
  return step;
}
TUserStep ClickOn(TTextPos At) {
  TUserStep step;
  step.Kind = TUserStep::skClick;
  step.At = At;
  return step;
}
TUserStep ShiftClickOn(TTextPos At) {
  TUserStep step = ClickOn(At);
  step.Modifiers = Qt::ShiftModifier;
  return step;
}
TUserStep DoubleClick(TTextPos At) {
  TUserStep step;
  step.Kind = TUserStep::skDoubleClick;
  step.At = At;
  return step;
}
TUserStep ScrollTo(TTextPos At) {
  TUserStep step;
  step.Kind = TUserStep::skScroll;
  step.At = At;
  return step;
}
TUserStep Trough(bool Below) {
  TUserStep step;
  step.Kind = TUserStep::skTrough;
  step.Delta = Below ? 1 : -1;
  return step;
}
TUserStep Typed(const QString& Text) {
  TUserStep step;
  step.Kind = TUserStep::skType;
  step.Text = Text;
  return step;
}
TUserStep Commit(const QString& Text, int Start = 0, int Length = 0) {
  TUserStep step;
  step.Kind = TUserStep::skInputMethod;
  step.Text = Text;
  step.Delta = Start;
  step.Length = Length;
  return step;
}
TUserStep TripleClick(TTextPos At, TTextPos To) {
  TUserStep step;
  step.Kind = TUserStep::skTripleClick;
  step.At = At;
  step.To = To;
  return step;
}

// The sequences where a memo was seen to part from the stock one.
TEST_F(MemoDiff, KnownSequencesDoWhatTheStockMemoDoes) {
  const QString joined = QString::fromUtf16(
      u"\x01"
      u"abc");
  // Every third line a U+2028, which takes two rows: an estimate of one row a line falls short.
  QString twoRows;
  for (int i = 0; i < 47; ++i) {
    twoRows += i % 3 == 2 ? QChar(QChar::LineSeparator) : QChar(u'a');
  }
  // One line of 31 rows, the view at its end; its fifth row is brought into view and clicked.
  const std::vector<TUserStep> tallLine(15, Paste(QString(2, QChar::LineSeparator)));
  std::vector<TUserStep> tallLineClicked = tallLine;
  tallLineClicked.push_back(TripleClick({0, 4}, {0, 4}));
  // One line of 23 rows, the view at its end, the caret on its second row shown.
  std::vector<TUserStep> composedAbove{Typed(QStringLiteral("-..."))};
  for (int i = 0; i < 11; ++i) {
    composedAbove.push_back(Paste(QString(2, QChar::LineSeparator)));
  }
  composedAbove.push_back(ClickOn({0, 13}));
  composedAbove.push_back(Commit(QStringLiteral("ka"), -2, 0));
  QString tallTwenty(40, u'x');
  tallTwenty[20] = QChar::LineSeparator;
  const char16_t dragUnits[] = {0x2029, 0x3A3, 0x2028, 0x20,   0x20, 0xDC00, 0xA0, 0x85, 0x09, 0x00,
                                0x42,   0x0D,  0x0D,   0x2028, 0x0A, 0xDF,   0xDF, 0x0D, 0x85};
  // Lines of two rows among rows of other heights: pictures and fonts fallen back to.
  const char16_t mixedUnits[] = {0x2029, 0x42,  0xDF,   0xD800, 0x42,   0xDC00, 0x0D,   0x01,
                                 0xFFFC, 0x00,  0x2028, 0xDC00, 0xDC00, 0x85,   0x00,   0x01,
                                 0xFDD0, 0x0D,  0x20,   0x20,   0x2028, 0x42,   0xFDD0, 0x01,
                                 0xDC00, 0x0D,  0xDF,   0xFDD0, 0xD800, 0x2028, 0x85,   0x0D,
                                 0x00,   0x3A3, 0x01,   0x85,   0x0D,   0xDC00, 0xD800, 0x20};
  const TUserStep mixedRows = Listing(mixedUnits, cdLower);
  // That line again, its eighth row at the top and the caret at its start.
  std::vector<TUserStep> tallLineSplit = tallLine;
  tallLineSplit.push_back(Key(Qt::Key_Home, Qt::ControlModifier));
  tallLineSplit.push_back(ScrollTo({0, 7}));
  tallLineSplit.push_back(Paste(QString::fromUtf16(u"1\u20292")));
  // Lines of rows 13, 14 and 16 high, the caret at the end and the rest of the text shown whole
  // from the second row of a line of two, but a pixel short of it in the stock memo's view.
  const char16_t offGridUnits[] = {0x2028, 0xDC00, 0x20,   0xA0,   0x0D,   0x2028, 0x09,   0x0A,
                                   0x09,   0xD800, 0x20,   0x3A3,  0xDC00, 0xFFFC, 0x0D,   0x61,
                                   0xD800, 0xDF,   0x2028, 0xDF,   0x0A,   0x01,   0xDF,   0x2029,
                                   0x2028, 0x01,   0xDF,   0x09,   0xA0,   0x2029, 0x2028, 0x01,
                                   0x85,   0x61,   0x2028, 0xFDD0, 0xFDD0, 0xFFFC, 0x0A,   0x00};
  const std::vector<TUserStep> offGridPageDown{Listing(offGridUnits, cdLower),
                                               Commit(QString::fromUtf16(u"\U0001F600")),
                                               Key(Qt::Key_Up),
                                               Paste(QString::fromUtf16(u"p\nq\u2028r\n")),
                                               Paste(QStringLiteral("x\ry\r")),
                                               Paste(QString(2, QChar::LineSeparator)),
                                               TripleClick({8, 1}, {8, 1}),
                                               Paste(QString(1, QChar::ParagraphSeparator)),
                                               ClickOn({39, 0}),
                                               Commit(QString::fromUtf16(u"\u00E9"), 0, 2),
                                               Key(Qt::Key_PageUp, Qt::ShiftModifier),
                                               Key(Qt::Key_A, Qt::ControlModifier),
                                               Key(Qt::Key_PageDown, Qt::ShiftModifier)};
  const struct {
    const char* name;
    std::vector<TUserStep> steps;
  } cases[] = {
      {"a triple click on the sixth row of a listing selects that line",
       {Listing(QString(1000, u'x')), TripleClick({5, 0}, {5, 0})}},
      {"a triple click on a row of a line scrolled in part out of view selects that line",
       tallLineClicked},
      {"a triple click and drag to a row shown in part leaves the view where it is",
       {Listing(dragUnits, cdUpper), DoubleClick({1, 0}), Key(Qt::Key_PageUp),
        TripleClick({10, 0}, {11, 1})}},
      {"a triple click and drag over three rows selects those lines",
       {Listing(QString(1000, u'x')), TripleClick({5, 0}, {7, 0})}},
      {"joining a line of U+0001 and undoing keeps the unit",
       {Listing(joined), ClickAt(2), Key(Qt::Key_Backspace), Key(Qt::Key_Z, Qt::ControlModifier),
        Key(Qt::Key_A, Qt::ControlModifier)}},
      {"cutting a line of U+0001 and undoing keeps the unit",
       {Listing(joined), ClickAt(0), Key(Qt::Key_Down, Qt::ShiftModifier),
        Key(Qt::Key_X, Qt::ControlModifier), Key(Qt::Key_Z, Qt::ControlModifier),
        Key(Qt::Key_A, Qt::ControlModifier)}},
      {"the accessible text has a line break between every two lines",
       {Listing(QString(300, u'y'))}},
      {"the scroll range covers every line after the fuzzer's nine steps",
       {Listing(QString(43, u'a')), ClickAt(15), Paste(QString::fromUtf16(u"p\nq\u2028r\n")),
        ClickAt(17), Key(Qt::Key_Backspace), ClickAt(91), Key(Qt::Key_Backspace), ClickAt(67),
        Paste(QString::fromUtf16(u"p\nq\u2028r\n")), ClickAt(20), Key(Qt::Key_Backspace),
        ClickAt(68), Key(Qt::Key_Backspace), Key(Qt::Key_Z, Qt::ControlModifier),
        Key(Qt::Key_Z, Qt::ControlModifier)}},
      {"the last line is reachable after a click amid lines of two rows",
       {Listing(twoRows), ClickOn({23, 1})}},
      {"pages down and up amid lines of two rows land where the stock memo's do",
       {Listing(twoRows), ClickOn({0, 0}), Key(Qt::Key_PageDown), Key(Qt::Key_PageDown),
        Key(Qt::Key_PageUp, Qt::ShiftModifier), Key(Qt::Key_PageUp), Key(Qt::Key_PageUp)}},
      {"a page up from the caret below the view ends with the caret's row in view",
       {mixedRows, Key(Qt::Key_Up, Qt::ShiftModifier), ScrollTo({1, 0}), Key(Qt::Key_PageUp)}},
      {"a click on the trough above the thumb at the end turns the view as PageUp does",
       {Listing(QString(40, u'x')), Key(Qt::Key_End, Qt::ControlModifier), Trough(false),
        Trough(false)}},
      {"clicks on the trough below the thumb turn the view as PageDown does",
       {Listing(twoRows), Trough(true), Trough(true), Trough(true), Trough(false)}},
      {"a Delete at the end that removes nothing starts the x of up and down afresh",
       {Paste(QStringLiteral("abc\n")), Key(Qt::Key_Up), Key(Qt::Key_End), Key(Qt::Key_Down),
        Key(Qt::Key_Delete), Key(Qt::Key_Up)}},
      {"a Backspace or ctrl+Backspace at the start that removes nothing starts the x afresh",
       {Paste(QStringLiteral("\nabc")), Key(Qt::Key_Up), Key(Qt::Key_Backspace), Key(Qt::Key_Down),
        Key(Qt::Key_End), Key(Qt::Key_Up), Key(Qt::Key_Backspace, Qt::ControlModifier),
        Key(Qt::Key_Down)}},
      {"a page down from a view the stock memo holds a pixel off the grid leaves the memo's view",
       offGridPageDown},
      {"a page up at the top keeps the selection",
       {Listing(QString(3, u'x')), ClickOn({1, 0}), Key(Qt::Key_Down, Qt::ShiftModifier),
        Key(Qt::Key_PageUp), Key(Qt::Key_PageUp)}},
      {"shift+click after a triple click and a key extends by lines",
       {Listing(QString(5, u'x')), TripleClick({2, 0}, {2, 0}), Key(Qt::Key_Right),
        ShiftClickOn({0, 1})}},
      {"shift+click after a triple click and typing at its end keeps the line with the typing",
       {Typed(QStringLiteral("a")), TripleClick({0, 1}, {0, 1}), Key(Qt::Key_Right),
        Typed(QStringLiteral("bc")), ShiftClickOn({0, 0})}},
      {"shift+click after a triple click, a Delete at its start and an undo keeps the line",
       {Paste(QStringLiteral("ab\ncd")), TripleClick({0, 1}, {0, 1}), Key(Qt::Key_Left),
        Key(Qt::Key_Delete), Key(Qt::Key_Z, Qt::ControlModifier), ShiftClickOn({1, 1})}},
      {"shift+click after a triple click whose line is cut extends by units",
       {Listing(QString(5, u'x')), TripleClick({2, 0}, {2, 0}), Key(Qt::Key_X, Qt::ControlModifier),
        ShiftClickOn({0, 1})}},
      {"shift+click after a double click keeps the line of a triple click before it",
       {Paste(QStringLiteral("abc def\nxyz")), TripleClick({1, 1}, {1, 1}), DoubleClick({0, 5}),
        ShiftClickOn({0, 1})}},
      {"a triple click on the last, empty line and a drag upwards selects by units",
       {Listing(QStringLiteral("ab")), TripleClick({2, 0}, {1, 1})}},
      {"a click beside a lone surrogate in a right-to-left line lands where stock's does",
       {Paste(QString::fromUtf16(u"\xD83D\xD83D\xDE00--\x05E9")), ClickOn({0, 1})}},
      {"an input method's commit is undone apart from the typing before it",
       {Typed(QStringLiteral("ab")), Commit(QStringLiteral("ka")), Typed(QStringLiteral("c")),
        Key(Qt::Key_Z, Qt::ControlModifier), Key(Qt::Key_Z, Qt::ControlModifier)}},
      {"an input method's commit just above the view keeps the view, the caret shown",
       composedAbove},
      {"a line of two rows scrolled into and replaced by one of one row shows the next at the top",
       {Listing(tallTwenty), ScrollTo({20, 1}), TripleClick({20, 1}, {20, 1}),
        Paste(QStringLiteral("y\n"))}},
      {"a break put in above the top row keeps the top row's number from the line's start",
       tallLineSplit},
      {"an input method's commit around the caret is undone to the caret",
       {Typed(QStringLiteral("abcd")), Key(Qt::Key_Left), Key(Qt::Key_Left),
        Commit(QStringLiteral("X"), -1, 2), Key(Qt::Key_Z, Qt::ControlModifier)}},
      {"a paste of two lines at the start, undone, leaves the caret after the first break",
       {Paste(QStringLiteral("tail\n")), Key(Qt::Key_PageUp),
        Paste(QString::fromUtf16(u"1\u20292")), Key(Qt::Key_Z, Qt::ControlModifier)}},
      {"a paste that starts with a break at the start, undone, leaves the caret at the start",
       {Paste(QStringLiteral("\n\n\n")), Key(Qt::Key_Home, Qt::ControlModifier),
        Paste(QStringLiteral("\r\n")), Key(Qt::Key_Z, Qt::ControlModifier)}},
      {"a Return on the empty last line and the typing before it are undone one by one",
       {Listing(QStringLiteral("aaa")), Key(Qt::Key_Left), Typed(QStringLiteral("Z")),
        Key(Qt::Key_End, Qt::ControlModifier), Key(Qt::Key_Return),
        Key(Qt::Key_Z, Qt::ControlModifier), Key(Qt::Key_Z, Qt::ControlModifier),
        Key(Qt::Key_Y, Qt::ControlModifier), Key(Qt::Key_Y, Qt::ControlModifier)}},
      {"a Return over the last break and the typing before it are undone one by one",
       {Listing(QStringLiteral("aaa")), Key(Qt::Key_Left), Typed(QStringLiteral("Z")),
        Key(Qt::Key_Right, Qt::ShiftModifier), Key(Qt::Key_Return),
        Key(Qt::Key_Z, Qt::ControlModifier), Key(Qt::Key_Z, Qt::ControlModifier),
        Key(Qt::Key_Z, Qt::ControlModifier)}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.steps), "") << c.name;
  }
}

// Steps that are the first text laid out in their process but the fixture's, each run alone by
// ctest: a row of a control unit is drawn from the fonts the fixture loaded, on both sides.
struct TFirstSteps {
  const char* Name;
  std::vector<TUserStep> Steps;
  // Named, so that the test's name stays the same from one run to the next.
  friend void PrintTo(const TFirstSteps& Case, std::ostream* Out) { *Out << Case.Name; }
};

class MemoDiffFirstSteps : public MemoDiff, public testing::WithParamInterface<TFirstSteps> {};

TEST_P(MemoDiffFirstSteps, DrawControlUnitsInTheStockMemosFonts) {
  EXPECT_EQ(Run(GetParam().Steps), "");
}

const char16_t kNulAroundPictures[] = {0,    0,     0,    0,    0, 0, 0, 0, 0, 0, u'a', u'\n', 0xA0,
                                       u'B', u'\r', u'a', 0xDF, 0, 0, 0, 0, 0, 0, 0,    0};
const char16_t kNulFirst[] = {0, u'B', 0xA0, 0x3A3, u'\n', 0x85, u'\n'};
const char16_t kNulBelow[] = {u'B',   u'a',   u'a',  0x2029, 0x2029, u'\t',  0xDF,   u' ',
                              0xFDD0, 0x2028, u'\n', u'\n',  0,      0xDC00, 0xDC00, 0xDC00,
                              0xD800, 0xDC00, u'\n', 0,      u'B',   u' ',   u'B',   1,
                              0x2028, 0xA0,   0,     u' ',   u'a'};

INSTANTIATE_TEST_SUITE_P(
    Fuzzed, MemoDiffFirstSteps,
    testing::Values(
        // Rows of NUL laid out before and after a picture, then brought into view by a paste.
        TFirstSteps{"PasteBelowRowsOfNul",
                    {Listing(kNulAroundPictures, cdUpper), Paste(QStringLiteral("a\r\nb"))}},
        // A NUL is a box where no font loaded maps it, and nothing in Symbola: a click at its
        // end lands there only beside the box.
        TFirstSteps{"ClickAfterANul", {Listing(kNulFirst, cdLower), ClickOn({0, 1})}},
        TFirstSteps{"DoubleClickBelowRowsOfNul",
                    {Listing(kNulBelow, cdLower), DoubleClick({19, 0})}}),
    [](const testing::TestParamInfo<TFirstSteps>& Info) { return std::string(Info.param.Name); });

// Word steps, word deletes and double clicks stop where the stock memo's do, at every ASCII
// punctuation mark but the underscore, and step over every space class; a unit the stock memo
// takes for a break is one in the memo's paste too.
TEST_F(MemoDiff, WordRulesAreTheStockMemosForEveryMarkAndSpace) {
  // Short, as a double click waits the interval out before the next one.
  const int interval = QApplication::doubleClickInterval();
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(40);
  for (const char16_t u : WordRuleUnits()) {
    const QString text = WordRuleText(QChar(u));
    std::vector<TUserStep> steps{Paste(text), Key(Qt::Key_Home, Qt::ControlModifier)};
    for (const Qt::Key key : {Qt::Key_Right, Qt::Key_Left}) {
      for (int i = 0; i < 12; ++i) {
        steps.push_back(Key(key, Qt::ControlModifier));
      }
    }
    // On the unit, after it, on the doubled ones, and at the end of the first line.
    const int firstLine = static_cast<int>(std::find_if(text.begin(), text.end(),
                                                        [](QChar c) {
                                                          return c == u'\n' || c == u'\r' ||
                                                                 c == QChar::ParagraphSeparator;
                                                        }) -
                                           text.begin());
    for (const int column : {2, 3, 7, firstLine}) {
      steps.push_back(DoubleClick({0, std::min(column, firstLine)}));
    }
    steps.push_back(Key(Qt::Key_End, Qt::ControlModifier));
    for (int i = 0; i < 6; ++i) {
      steps.push_back(Key(Qt::Key_Backspace, Qt::ControlModifier));
    }
    steps.push_back(Key(Qt::Key_Z, Qt::ControlModifier));
    steps.push_back(Key(Qt::Key_Home, Qt::ControlModifier));
    for (int i = 0; i < 6; ++i) {
      steps.push_back(Key(Qt::Key_Delete, Qt::ControlModifier));
    }
    EXPECT_EQ(Run(steps), "") << UnitName(u);
  }
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(interval);
}

}  // namespace
