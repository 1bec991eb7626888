// The listing in the real memo of a shown main form, beside what the text widget itself costs.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include <QClipboard>
#include <QKeyEvent>
#include <QScrollBar>

#include "bench/paragraph_per_line.h"
#include "bench/proc_memory.h"
#include "case_listing/case_listing.h"
#include "main_window/main_form.h"
#include "bench/memo_strings.h"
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

// The listing as the memo hands it to its widget: lines joined by U+2028, a paragraph break
// after every group of them.
QString FinishedListing(const UnicodeString& text, TCaseDirection direction) {
  QString listing;
  listing.reserve(static_cast<qsizetype>(text.size() * 2));
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i > 0) {
      listing += i % TMemoStrings::kGroupLines == 0 ? QChar(u'\n') : QChar(0x2028);
    }
    listing += TMemoStrings::Shown(UnicodeString(1, ConvertCodeUnit(text[i], direction)));
  }
  listing += u'\n';
  return listing;
}

struct TFixture {
  TFixture() {
    form = std::make_unique<TForm1>(nullptr);
    form->AfterConstruction();
    form->Show();
    // The comparisons use the memo's own widget: a second widget would differ in size and
    // scroll bars, and a scroll bar that comes and goes relays out every line.
    memo = qobject_cast<QPlainTextEdit*>(WidgetOf(*form->Memo1));
    // The first design, one paragraph per line, in a widget of its own set up as the memo's.
    oldMemo = std::make_unique<QPlainTextEdit>();
    oldMemo->setFont(memo->font());
    oldMemo->setLineWrapMode(memo->lineWrapMode());
    oldMemo->setVerticalScrollBarPolicy(memo->verticalScrollBarPolicy());
    oldMemo->setHorizontalScrollBarPolicy(memo->horizontalScrollBarPolicy());
    oldMemo->resize(memo->size());
    oldMemo->show();
    oldLines = std::make_unique<TParagraphPerLineStrings>(*oldMemo);
    QApplication::processEvents();
  }
  // Hands the finished listing to the widget in one call, with no undo record as the memo does.
  void InsertListing(const QString& listing) const {
    QTextDocument* doc = memo->document();
    doc->setUndoRedoEnabled(false);
    QTextCursor(doc).insertText(listing);
  }
  std::unique_ptr<TForm1> form;
  QPlainTextEdit* memo = nullptr;
  std::unique_ptr<QPlainTextEdit> oldMemo;
  std::unique_ptr<TParagraphPerLineStrings> oldLines;
};

std::unique_ptr<TFixture> TheFixture;  // gone before the QApplication is

TFixture& Fixture() {
  if (!TheFixture) {
    TheFixture = std::make_unique<TFixture>();
  }
  return *TheFixture;
}

void SetUnitCounter(benchmark::State& state, std::size_t n) {
  state.counters["ns_per_unit"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// Bytes the heap holds, small blocks and mapped ones alike.
std::size_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void BM_MemoListing(benchmark::State& state) {
  TFixture& f = Fixture();
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  std::size_t held = 0;
  for (auto _ : state) {
    f.form->Memo1->Lines().Clear();
    const std::size_t before = HeapInUse();
    FillCaseLines(text, cdUpper, f.form->Memo1->Lines());
    QApplication::processEvents();  // the one repaint
    held = HeapInUse() - before;
  }
  SetUnitCounter(state, text.size());
  state.counters["bytes_per_line"] = static_cast<double>(held) / static_cast<double>(text.size());
  f.form->Memo1->Lines().Clear();
}

void BM_OneCallPerLine(benchmark::State& state) {
  TFixture& f = Fixture();
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    f.memo->clear();
    for (char16_t unit : text) {
      f.memo->appendPlainText(QString(QChar(ConvertCodeUnit(unit, cdUpper))));
    }
    QApplication::processEvents();
  }
  SetUnitCounter(state, text.size());
  f.form->Memo1->Lines().Clear();
}

void BM_OneParagraphPerLine(benchmark::State& state) {
  TFixture& f = Fixture();
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  std::size_t held = 0;
  for (auto _ : state) {
    f.oldLines->Clear();
    const std::size_t before = HeapInUse();
    FillCaseLines(text, cdUpper, *f.oldLines);
    QApplication::processEvents();
    held = HeapInUse() - before;
  }
  SetUnitCounter(state, text.size());
  state.counters["bytes_per_line"] = static_cast<double>(held) / static_cast<double>(text.size());
  f.oldLines->Clear();
}

// A width change of the memo after a listing, through its repaint.
void BM_WidthChange(benchmark::State& state) {
  TFixture& f = Fixture();
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  FillCaseLines(text, cdUpper, f.form->Memo1->Lines());
  QApplication::processEvents();
  const int width = f.memo->width();
  const std::size_t before = HeapInUse();
  int k = 0;
  for (auto _ : state) {
    f.memo->resize(width + (++k % 2 ? 37 : 0), f.memo->height());
    QApplication::processEvents();
  }
  state.counters["bytes_per_line"] =
      (static_cast<double>(HeapInUse()) - static_cast<double>(before)) /
      static_cast<double>(text.size());
  state.counters["rows"] =
      f.memo->verticalScrollBar()->maximum() + f.memo->verticalScrollBar()->pageStep();
  f.memo->resize(width, f.memo->height());
  f.form->Memo1->Lines().Clear();
}

// One character typed at the top of a listing, through its repaint.
void BM_TypeAtTop(benchmark::State& state) {
  TFixture& f = Fixture();
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  FillCaseLines(text, cdUpper, f.form->Memo1->Lines());
  f.memo->setFocus();
  f.memo->moveCursor(QTextCursor::Start);
  QApplication::processEvents();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(f.memo, &press);
    QApplication::sendEvent(f.memo, &release);
    QApplication::processEvents();
  }
  f.form->Memo1->Lines().Clear();
}

// Select all and copy, until the clipboard holds the text.
void BM_SelectAllCopy(benchmark::State& state) {
  TFixture& f = Fixture();
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  FillCaseLines(text, cdUpper, f.form->Memo1->Lines());
  QApplication::processEvents();
  for (auto _ : state) {
    f.memo->selectAll();
    f.memo->copy();
    benchmark::DoNotOptimize(QApplication::clipboard()->mimeData());
  }
  const auto copied = QApplication::clipboard()->text().size();
  if (copied != static_cast<qsizetype>(text.size() * 2)) {
    state.SkipWithError("the clipboard does not hold the listing");
  }
  QApplication::clipboard()->clear();
  f.form->Memo1->Lines().Clear();
}

void BM_WidgetFloor(benchmark::State& state) {
  TFixture& f = Fixture();
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  const QString listing = FinishedListing(text, cdUpper);
  std::size_t held = 0;
  for (auto _ : state) {
    f.memo->clear();
    const std::size_t before = HeapInUse();
    f.InsertListing(listing);
    QApplication::processEvents();
    held = HeapInUse() - before;
  }
  SetUnitCounter(state, text.size());
  state.counters["bytes_per_line"] = static_cast<double>(held) / static_cast<double>(text.size());
  f.form->Memo1->Lines().Clear();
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

void BM_StringListListing(benchmark::State& state) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  TStringList lines;
  for (auto _ : state) {
    FillCaseLines(text, cdUpper, lines);
    benchmark::DoNotOptimize(lines.Count());
  }
  SetUnitCounter(state, text.size());
}

constexpr auto kUnit = benchmark::kMillisecond;
constexpr std::int64_t kMost = 10000000;
BENCHMARK(BM_MemoListing)->RangeMultiplier(10)->Range(1000, kMost)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_WidgetFloor)->RangeMultiplier(10)->Range(1000, kMost)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_OneParagraphPerLine)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(kUnit)
    ->UseRealTime();
BENCHMARK(BM_OneCallPerLine)->RangeMultiplier(10)->Range(1000, 100000)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_BareConversionLoop)->RangeMultiplier(10)->Range(1000, kMost)->Unit(kUnit);
BENCHMARK(BM_StringListListing)->RangeMultiplier(10)->Range(1000, kMost)->Unit(kUnit);
BENCHMARK(BM_WidthChange)->RangeMultiplier(10)->Range(1000, kMost)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_TypeAtTop)->RangeMultiplier(10)->Range(1000, kMost)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_SelectAllCopy)->RangeMultiplier(10)->Range(1000, kMost)->Unit(kUnit)->UseRealTime();

// The peak of resident memory one listing adds, in a process of its own so that nothing else
// has raised the high-water mark. Prints "variant n bytes_per_line".
int PeakMemory(const std::string& variant, std::size_t n) {
  if (variant != "MemoListing" && variant != "WidgetFloor" && variant != "OneParagraphPerLine") {
    std::fprintf(stderr,
                 "--peak: unknown variant '%s' (MemoListing, WidgetFloor or "
                 "OneParagraphPerLine)\n",
                 variant.c_str());
    return 2;
  }
  TFixture& f = Fixture();
  const auto list = [&](const UnicodeString& text, const QString& listing) {
    if (variant == "MemoListing") {
      FillCaseLines(text, cdUpper, f.form->Memo1->Lines());
    } else if (variant == "OneParagraphPerLine") {
      FillCaseLines(text, cdUpper, *f.oldLines);
    } else {
      f.InsertListing(listing);
    }
    QApplication::processEvents();
  };
  // A small listing first, so that code and tables paged in on first use are not counted.
  const UnicodeString warm = MixedText(100);
  list(warm, FinishedListing(warm, cdUpper));
  f.form->Memo1->Lines().Clear();
  f.oldLines->Clear();
  f.memo->clear();
  QApplication::processEvents();

  const UnicodeString text = MixedText(n);
  const QString listing = variant == "WidgetFloor" ? FinishedListing(text, cdUpper) : QString();
  if (!ResetPeakMemory()) {
    std::fprintf(stderr, "--peak: cannot reset the peak through /proc/self/clear_refs\n");
    return 1;
  }
  const long before = StatusKiB("VmRSS");
  list(text, listing);
  const long peak = StatusKiB("VmHWM");
  std::printf("%s %zu %.1f\n", variant.c_str(), n,
              static_cast<double>(peak - before) * 1024.0 / static_cast<double>(n));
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
