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

#include "case_listing/case_listing.h"
#include "main_window/main_form.h"
#include "platform/vcl/qt/memo_strings.h"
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

QString FinishedListing(const UnicodeString& text, TCaseDirection direction) {
  QString listing;
  listing.reserve(static_cast<qsizetype>(text.size() * 2));
  for (char16_t unit : text) {
    listing += TMemoStrings::Shown(UnicodeString(1, ConvertCodeUnit(unit, direction)));
    listing += u'\n';
  }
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
BENCHMARK(BM_MemoListing)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_WidgetFloor)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_OneCallPerLine)->RangeMultiplier(10)->Range(1000, 100000)->Unit(kUnit)->UseRealTime();
BENCHMARK(BM_BareConversionLoop)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(kUnit);
BENCHMARK(BM_StringListListing)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(kUnit);

// Kibibytes of one of the process's memory figures in /proc/self/status ("VmRSS", "VmHWM").
long StatusKiB(const std::string& field) {
  std::ifstream status("/proc/self/status");
  const std::string key = field + ":";
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(key)) {
      return std::stol(line.substr(key.size()));
    }
  }
  return -1;
}

// The peak of resident memory one listing adds, in a process of its own so that nothing else
// has raised the high-water mark. Prints "variant n bytes_per_line".
int PeakMemory(const std::string& variant, std::size_t n) {
  if (variant != "MemoListing" && variant != "WidgetFloor") {
    std::fprintf(stderr, "--peak: unknown variant '%s' (MemoListing or WidgetFloor)\n",
                 variant.c_str());
    return 2;
  }
  TFixture& f = Fixture();
  const auto list = [&](const UnicodeString& text, const QString& listing) {
    if (variant == "MemoListing") {
      FillCaseLines(text, cdUpper, f.form->Memo1->Lines());
    } else {
      f.InsertListing(listing);
    }
    QApplication::processEvents();
  };
  // A small listing first, so that code and tables paged in on first use are not counted.
  const UnicodeString warm = MixedText(100);
  list(warm, FinishedListing(warm, cdUpper));
  f.form->Memo1->Lines().Clear();
  QApplication::processEvents();

  const UnicodeString text = MixedText(n);
  const QString listing = variant == "WidgetFloor" ? FinishedListing(text, cdUpper) : QString();
  // Writing 5 resets the high-water mark to what is resident now.
  if (!(std::ofstream("/proc/self/clear_refs") << "5")) {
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
