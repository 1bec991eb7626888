// The listing and the memo's steps in the real memo of a shown main form, beside the memo as it
// was (listed lines grouped 256 to a paragraph of the toolkit's text document), the listing
// into a TStringList and the bare conversion loop.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextCursor>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "bench/memo_edit.h"
#include "bench/memo_strings.h"
#include "bench/proc_memory.h"
#include "case_listing/case_listing.h"
#include "main_window/main_form.h"
#include "platform/vcl/budgeted_strings.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/qt/memo_box.h"
#include "platform/vcl/qt/qt_widgetset.h"

namespace {

// ASCII, Latin-1, Greek, Cyrillic, CJK and a few surrogate pairs.
UnicodeString MixedText(std::size_t n) {
  const std::u16string pattern =
      u"TestStr2 \u00E9\u00DF\u03B1\u03A3\u0436\u0416 \u6F22\u5B57\u304B\u306A \U0001F600 Case, "
      u"42!";
  UnicodeString text;
  while (text.size() < n) {
    text += pattern;
  }
  text.resize(n);
  return text;
}

// A line of n units with no space to wrap at.
QString LongLine(std::size_t n) {
  QString line(static_cast<qsizetype>(n), u'x');
  for (qsizetype i = 0; i < line.size(); ++i) {
    line[i] = QChar(static_cast<char16_t>(u'a' + i % 26));
  }
  return line;
}

struct TFixture {
  TFixture() {
    form = std::make_unique<TForm1>(nullptr);
    form->AfterConstruction();
    form->Show();
    memo = dynamic_cast<TMemoBox*>(WidgetOf(*form->Memo1));
    // The memo as it was, set up as the memo's peer set it up, the same size.
    grouped = std::make_unique<TGroupedMemoEdit>();
    grouped->setFont(memo->font());
    grouped->setTabChangesFocus(true);
    grouped->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    grouped->setVerticalScrollBarPolicy(memo->verticalScrollBarPolicy());
    grouped->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grouped->resize(memo->size());
    grouped->show();
    groupedStrings = std::make_unique<TMemoStrings>(*grouped);
    groupedLines = std::make_unique<TBudgetedStrings>(*groupedStrings, 32);
    QApplication::processEvents();
  }
  std::unique_ptr<TForm1> form;
  TMemoBox* memo = nullptr;
  std::unique_ptr<TGroupedMemoEdit> grouped;
  std::unique_ptr<TMemoStrings> groupedStrings;
  std::unique_ptr<TBudgetedStrings> groupedLines;
};

std::unique_ptr<TFixture> TheFixture;  // gone before the QApplication is

TFixture& Fixture() {
  if (!TheFixture) {
    TheFixture = std::make_unique<TFixture>();
  }
  return *TheFixture;
}

// One of the two memos, as the benchmarks drive it.
struct TVariant {
  QWidget* Widget;
  TStrings& Lines;
  std::function<void()> SelectAllCopy;
  std::function<void()> ToTop;
};

TVariant Memo(TFixture& f) {
  return {f.memo, f.form->Memo1->Lines(),
          [&f] {
            f.memo->SelectAll();
            f.memo->Copy();
          },
          [&f] { f.memo->SetCursorPosition(0); }};
}

TVariant Grouped(TFixture& f) {
  return {f.grouped.get(), *f.groupedLines,
          [&f] {
            f.grouped->selectAll();
            f.grouped->copy();
          },
          [&f] { f.grouped->moveCursor(QTextCursor::Start); }};
}

void SetUnitCounter(benchmark::State& state, std::size_t n) {
  state.counters["ns_per_unit"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

void TypeKey(QWidget* widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
  QApplication::sendEvent(widget, &press);
  QApplication::sendEvent(widget, &release);
  QApplication::processEvents();
}

void Listing(benchmark::State& state, TVariant v) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    v.Lines.Clear();
    FillCaseLines(text, cdUpper, v.Lines);
    QApplication::processEvents();  // the one repaint
  }
  SetUnitCounter(state, text.size());
  v.Lines.Clear();
}

// A width change after a listing, through its repaint.
void WidthChange(benchmark::State& state, TVariant v) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  FillCaseLines(text, cdUpper, v.Lines);
  QApplication::processEvents();
  const int width = v.Widget->width();
  int k = 0;
  for (auto _ : state) {
    v.Widget->resize(width + (++k % 2 ? 37 : 0), v.Widget->height());
    QApplication::processEvents();
  }
  v.Widget->resize(width, v.Widget->height());
  v.Lines.Clear();
}

// One character typed at the top of a listing, through its repaint.
void TypeAtTop(benchmark::State& state, TVariant v) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  FillCaseLines(text, cdUpper, v.Lines);
  v.Widget->setFocus();
  v.ToTop();
  QApplication::processEvents();
  for (auto _ : state) {
    TypeKey(v.Widget);
  }
  v.Lines.Clear();
}

// Select all and copy, until the clipboard holds the text; checked once after.
void SelectAllCopy(benchmark::State& state, TVariant v) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  FillCaseLines(text, cdUpper, v.Lines);
  QApplication::processEvents();
  for (auto _ : state) {
    // A copy of what the clipboard holds already from the same text is shared, not made
    // again: each copy starts from a clipboard without it.
    state.PauseTiming();
    QApplication::clipboard()->clear();
    state.ResumeTiming();
    v.SelectAllCopy();
    benchmark::DoNotOptimize(QApplication::clipboard()->mimeData());
  }
  const QString copied = QApplication::clipboard()->text();
  if (copied.size() != static_cast<qsizetype>(text.size() * 2) || copied.front() != u'T' ||
      copied[1] != u'\n') {
    state.SkipWithError("the clipboard does not hold the listing");
  }
  QApplication::clipboard()->clear();
  v.Lines.Clear();
}

// A line with no space pasted into the empty memo, through its repaint.
void LongLinePaste(benchmark::State& state, TVariant v) {
  const QString line = LongLine(static_cast<std::size_t>(state.range(0)));
  QApplication::clipboard()->setText(line);
  for (auto _ : state) {
    state.PauseTiming();
    v.Lines.Clear();
    v.Widget->setFocus();
    QApplication::processEvents();
    state.ResumeTiming();
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(v.Widget, &paste);
    QApplication::processEvents();
  }
  if (v.Lines.Count() != 1 || v.Lines[0].size() != static_cast<std::size_t>(line.size())) {
    state.SkipWithError("the memo does not hold the pasted line");
  }
  v.Lines.Clear();
}

// After that paste: a width change, or a key typed at the line's start.
void LongLineStep(benchmark::State& state, TVariant v, bool width) {
  const QString line = LongLine(static_cast<std::size_t>(state.range(0)));
  QApplication::clipboard()->setText(line);
  v.Lines.Clear();
  v.Widget->setFocus();
  QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
  QApplication::sendEvent(v.Widget, &paste);
  v.ToTop();
  QApplication::processEvents();
  const int w = v.Widget->width();
  int k = 0;
  for (auto _ : state) {
    if (width) {
      v.Widget->resize(w + (++k % 2 ? 37 : 0), v.Widget->height());
      QApplication::processEvents();
    } else {
      TypeKey(v.Widget);
    }
  }
  v.Widget->resize(w, v.Widget->height());
  v.Lines.Clear();
}

// The caret's rectangle, as each blink of the caret asks for it, with the caret on the last row
// shown of a listing.
void BM_MemoCaretRect(benchmark::State& state) {
  TFixture& f = Fixture();
  TStrings& lines = f.form->Memo1->Lines();
  FillCaseLines(MixedText(static_cast<std::size_t>(state.range(0))), cdUpper, lines);
  f.memo->setFocus();
  f.memo->SetCursorPosition(0);
  QApplication::processEvents();
  const QRect view = f.memo->viewport()->rect();
  f.memo->SetCursorPosition(f.memo->PositionAt(QPoint(view.left() + 4, view.bottom() - 2)));
  QApplication::processEvents();
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.memo->CursorRect());
  }
  if (!f.memo->CursorRect().isValid()) {
    state.SkipWithError("the caret is not shown");
  }
  lines.Clear();
}

// Right and left in turn in the middle of a long line of many chunks, through the repaint.
void BM_MemoLongLineArrows(benchmark::State& state) {
  TFixture& f = Fixture();
  const QString line = LongLine(static_cast<std::size_t>(state.range(0)));
  QApplication::clipboard()->setText(line);
  f.form->Memo1->Lines().Clear();
  f.memo->setFocus();
  f.memo->Paste();
  f.memo->SetCursorPosition(line.size() / 2);
  QApplication::processEvents();
  int k = 0;
  for (auto _ : state) {
    const Qt::Key key = ++k % 2 ? Qt::Key_Right : Qt::Key_Left;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(f.memo, &press);
    QApplication::processEvents();
  }
  f.form->Memo1->Lines().Clear();
}

// Keys typed in a listing after the view has gone down it page by page, so that the most
// layouts are kept: a character typed (range 1) or a line broken and joined again (range 0).
void BM_MemoKeysWithLayoutsKept(benchmark::State& state) {
  TFixture& f = Fixture();
  TStrings& lines = f.form->Memo1->Lines();
  FillCaseLines(MixedText(100000), cdUpper, lines);
  f.memo->setFocus();
  const TMemoText& text = f.memo->Text();
  for (TMemoPos line = 0; line < 4000; line += 10) {
    f.memo->ShowAtTop(text.LineStart(line));
    f.memo->viewport()->repaint();
  }
  f.memo->SetCursorPosition(text.LineStart(3990));
  QApplication::processEvents();
  int k = 0;
  for (auto _ : state) {
    if (state.range(0) == 1) {
      TypeKey(f.memo);
    } else {
      const Qt::Key key = ++k % 2 ? Qt::Key_Return : Qt::Key_Backspace;
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      QApplication::sendEvent(f.memo, &press);
      QApplication::processEvents();
    }
  }
  lines.Clear();
}

// What each tick of the auto-scroll does, in the middle of a listing, through the repaint: a
// selection dragged above the view (range 0), extended to the point 60 pixels up and a row
// scrolled, or a drag of text held at the view's bottom edge (range 1), its mark moved and a row
// scrolled.
void BM_MemoAutoScrollTick(benchmark::State& state) {
  TFixture& f = Fixture();
  TStrings& lines = f.form->Memo1->Lines();
  FillCaseLines(MixedText(10000000), cdUpper, lines);
  QWidget* view = f.memo->viewport();
  f.memo->ShowAtTop(f.memo->Text().LineStart(f.memo->Text().LineCount() / 2));
  QApplication::processEvents();
  const bool drag = state.range(0) == 1;
  const QPoint inside(20, view->height() / 2);
  const QPoint at = drag ? QPoint(20, view->height() - 5) : QPoint(20, -60);
  QMimeData data;
  data.setText(QStringLiteral("XY"));
  if (drag) {
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(view, &enter);
  } else {
    QMouseEvent press(QEvent::MouseButtonPress, inside, view->mapToGlobal(inside), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(view, &press);
  }
  QScrollBar* bar = f.memo->verticalScrollBar();
  for (auto _ : state) {
    if (drag) {
      QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
      QApplication::sendEvent(view, &move);
    } else {
      QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                       {});
      QApplication::sendEvent(view, &move);
    }
    bar->triggerAction(drag ? QAbstractSlider::SliderSingleStepAdd
                            : QAbstractSlider::SliderSingleStepSub);
    view->repaint();
  }
  if (drag) {
    QDragLeaveEvent leave;
    QApplication::sendEvent(view, &leave);
  } else {
    QMouseEvent release(QEvent::MouseButtonRelease, at, view->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, {});
    QApplication::sendEvent(view, &release);
  }
  lines.Clear();
}

void BM_MemoListing(benchmark::State& s) {
  Listing(s, Memo(Fixture()));
}
void BM_GroupedListing(benchmark::State& s) {
  Listing(s, Grouped(Fixture()));
}
void BM_MemoWidthChange(benchmark::State& s) {
  WidthChange(s, Memo(Fixture()));
}
void BM_GroupedWidthChange(benchmark::State& s) {
  WidthChange(s, Grouped(Fixture()));
}
void BM_MemoTypeAtTop(benchmark::State& s) {
  TypeAtTop(s, Memo(Fixture()));
}
void BM_GroupedTypeAtTop(benchmark::State& s) {
  TypeAtTop(s, Grouped(Fixture()));
}
void BM_MemoSelectAllCopy(benchmark::State& s) {
  SelectAllCopy(s, Memo(Fixture()));
}
void BM_GroupedSelectAllCopy(benchmark::State& s) {
  SelectAllCopy(s, Grouped(Fixture()));
}
void BM_MemoLongLinePaste(benchmark::State& s) {
  LongLinePaste(s, Memo(Fixture()));
}
void BM_GroupedLongLinePaste(benchmark::State& s) {
  LongLinePaste(s, Grouped(Fixture()));
}
void BM_MemoLongLineWidth(benchmark::State& s) {
  LongLineStep(s, Memo(Fixture()), true);
}
void BM_GroupedLongLineWidth(benchmark::State& s) {
  LongLineStep(s, Grouped(Fixture()), true);
}
void BM_MemoLongLineKey(benchmark::State& s) {
  LongLineStep(s, Memo(Fixture()), false);
}
void BM_GroupedLongLineKey(benchmark::State& s) {
  LongLineStep(s, Grouped(Fixture()), false);
}

// One call for each of the 65,536 units in turn, upper then lower: every entry of the tables,
// not just the few the mixed text touches. Its one size is the number of calls.
void BM_ConvertCodeUnit(benchmark::State& state) {
  for (auto _ : state) {
    char16_t sum = 0;
    for (const TCaseDirection direction : {cdUpper, cdLower}) {
      for (std::uint32_t unit = 0; unit <= 0xFFFF; ++unit) {
        sum = static_cast<char16_t>(sum + ConvertCodeUnit(static_cast<char16_t>(unit), direction));
      }
    }
    benchmark::DoNotOptimize(sum);
  }
  SetUnitCounter(state, 2 * 0x10000);
}

void BM_BareConversionLoop(benchmark::State& state) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    char16_t sum = 0;
    for (char16_t unit : text) {
      sum = static_cast<char16_t>(sum + ConvertCodeUnit(unit, cdUpper));
    }
    benchmark::DoNotOptimize(sum);
  }
  SetUnitCounter(state, text.size());
}

// The text copied in, as a call with a text the caller keeps.
void BM_StringListListing(benchmark::State& state) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  TStringList lines;
  for (auto _ : state) {
    FillCaseLines(text, cdUpper, lines);
    benchmark::DoNotOptimize(lines.Count());
  }
  SetUnitCounter(state, text.size());
}

// As the buttons call it: the copy read from the edit box is made before and handed over.
void BM_StringListListingHandedCopy(benchmark::State& state) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  TStringList lines;
  for (auto _ : state) {
    state.PauseTiming();
    UnicodeString copy = text;
    state.ResumeTiming();
    FillCaseLines(std::move(copy), cdUpper, lines);
    benchmark::DoNotOptimize(lines.Count());
  }
  SetUnitCounter(state, text.size());
}

constexpr auto kUnit = benchmark::kMillisecond;
constexpr std::int64_t kLeast = 100000;
constexpr std::int64_t kMost = 10000000;
#define SIZES(b) BENCHMARK(b)->RangeMultiplier(10)->Range(kLeast, kMost)->Unit(kUnit)->UseRealTime()
BENCHMARK(BM_ConvertCodeUnit)->Arg(2 * 0x10000)->Unit(kUnit);
SIZES(BM_MemoListing);
SIZES(BM_GroupedListing);
SIZES(BM_StringListListing);
SIZES(BM_StringListListingHandedCopy);
SIZES(BM_BareConversionLoop);
SIZES(BM_MemoWidthChange);
SIZES(BM_GroupedWidthChange);
SIZES(BM_MemoTypeAtTop);
SIZES(BM_GroupedTypeAtTop);
SIZES(BM_MemoSelectAllCopy);
SIZES(BM_GroupedSelectAllCopy);
// The grouped memo lays out a long line whole: 10^5 units take seconds, 10^6 minutes.
BENCHMARK(BM_MemoLongLinePaste)->Arg(100000)->Arg(1000000)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_GroupedLongLinePaste)->Arg(100000)->Iterations(1)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_MemoLongLineWidth)->Arg(100000)->Arg(1000000)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_GroupedLongLineWidth)->Arg(100000)->Iterations(2)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_MemoLongLineKey)->Arg(100000)->Arg(1000000)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_GroupedLongLineKey)->Arg(100000)->Iterations(2)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_MemoCaretRect)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemoKeysWithLayoutsKept)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemoLongLineArrows)->Arg(1000000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_MemoAutoScrollTick)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peak of resident memory one listing adds, in a process of its own so that nothing else
// has raised the high-water mark, and what the listing still holds after. Prints
// "variant n peak_bytes_per_line held_bytes_per_line".
int PeakMemory(const std::string& name, std::size_t n) {
  if (name != "Memo" && name != "Grouped") {
    std::fprintf(stderr, "--peak: unknown variant '%s' (Memo or Grouped)\n", name.c_str());
    return 2;
  }
  TFixture& f = Fixture();
  TVariant v = name == "Memo" ? Memo(f) : Grouped(f);
  // A small listing first, so that code and tables paged in on first use are not counted.
  FillCaseLines(MixedText(100), cdUpper, v.Lines);
  QApplication::processEvents();
  v.Lines.Clear();
  QApplication::processEvents();

  const UnicodeString text = MixedText(n);
  malloc_trim(0);
  if (!ResetPeakMemory()) {
    std::fprintf(stderr, "--peak: cannot reset the peak through /proc/self/clear_refs\n");
    return 1;
  }
  const long before = StatusKiB("VmRSS");
  FillCaseLines(text, cdUpper, v.Lines);
  QApplication::processEvents();
  const long peak = StatusKiB("VmHWM");
  const long after = StatusKiB("VmRSS");
  std::printf("%s %zu %.1f %.1f\n", name.c_str(), n,
              static_cast<double>(peak - before) * 1024.0 / static_cast<double>(n),
              static_cast<double>(after - before) * 1024.0 / static_cast<double>(n));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  InstallQtWidgetSet();
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
    const int status = PeakMemory(argv[2], std::stoul(argv[3]));
    TheFixture.reset();
    return status;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  TheFixture.reset();
  return 0;
}
