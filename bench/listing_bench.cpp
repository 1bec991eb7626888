/*
 * Times a case listing into a TStringList beside a bare loop that only converts the same text, so
 * the gap between them is the cost of building the lines. Both run from 1,000 to 1,000,000 units
 * and report time per unit.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "case_listing/case_listing.h"

namespace {

// ASCII with some Latin-1, Greek and Cyrillic, so the table is not all one range.
UnicodeString MixedText(std::size_t n) {
  const std::u16string pattern = u"TestStr2 \u00E9\u00DF\u03B1\u03A3\u0436\u0416 mixed Case, 42!";
  UnicodeString text;
  text.reserve(n);
  while (text.size() < n) {
    text += pattern;
  }
  // The loop adds whole patterns and can pass n; this cuts the text back to exactly n units.
  text.resize(n);
  return text;
}

void BM_BareConversionLoop(benchmark::State& state) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    char16_t sum = 0;
    for (char16_t unit : text) {
      sum = static_cast<char16_t>(sum + ConvertCodeUnit(unit, cdUpper));
    }
    // Without a use of the sum the compiler could drop the whole loop.
    benchmark::DoNotOptimize(sum);
  }
  // An inverted rate: 1,000 units in 2 microseconds an iteration show as 2n.
  state.counters["ns_per_unit"] = benchmark::Counter(
      static_cast<double>(text.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FillCaseLinesStringList(benchmark::State& state) {
  const UnicodeString text = MixedText(static_cast<std::size_t>(state.range(0)));
  TStringList lines;
  for (auto _ : state) {
    FillCaseLines(text, cdUpper, lines);
    benchmark::DoNotOptimize(lines.Count());
  }
  state.counters["ns_per_unit"] = benchmark::Counter(
      static_cast<double>(text.size()),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_BareConversionLoop)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillCaseLinesStringList)
    ->RangeMultiplier(10)
    ->Range(1000, 1000000)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
