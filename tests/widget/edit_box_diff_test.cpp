// The edit box against the stock line edit: random steps from fixed seeds, one run of seeds per
// kind of text, and the seeds that once met a difference. A failure names the seed, the kind and
// the step, and the steps before it; EDIT_DIFF_SEED=n replays one seed of every kind
// (EDIT_DIFF_VERBOSE=1 prints each step), EDIT_DIFF_SEEDS=n runs n seeds a kind in place of the
// fixed ones, and EDIT_DIFF_SURVEY=1 goes on past a difference (both start again from the box's
// state) and counts the departures met.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <iostream>
#include <random>

#include "main_window/main_form.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "tests/widget/edit_diff.h"

namespace {

// The edit box's font in the real form.
QFont FormFont() {
  static const QFont font = [] {
    TForm1 form(nullptr);
    form.AfterConstruction();
    return WidgetOf(*form.Edit1)->font();
  }();
  return font;
}

// Seeds beyond the fixed ones whose steps once met a difference, kept so that it stays mended.
std::vector<std::uint32_t> KnownSeeds(TTextKind kind) {
  switch (kind) {
    case TTextKind::Combining:
      // A drag after a double click that scrolled both views; a redo after an undo and a new
      // edit, which goes to the mark the first step after it left; pastes at the start that
      // the caret's cluster joined.
      return {1492, 1222, 1437};
    case TTextKind::Katakana:
      return {452};  // a redo of a commit away from the caret that joined a selection typed over
    case TTextKind::Mixed:
      return {1271,   // a double click whose first press scrolled both views
              1150};  // a letter typed at the start before an emoji modifier
    default:
      return {};
  }
}

std::vector<std::uint32_t> Seeds(TTextKind kind) {
  if (const char* one = std::getenv("EDIT_DIFF_SEED")) {
    return {static_cast<std::uint32_t>(std::strtoul(one, nullptr, 10))};
  }
  std::uint32_t count = 5;
  if (const char* many = std::getenv("EDIT_DIFF_SEEDS")) {
    count = static_cast<std::uint32_t>(std::strtoul(many, nullptr, 10));
  }
  std::vector<std::uint32_t> seeds;
  for (std::uint32_t seed = 1; seed <= count; ++seed) {
    seeds.push_back(seed);
  }
  for (const std::uint32_t seed : KnownSeeds(kind)) {
    if (seed > count) {
      seeds.push_back(seed);
    }
  }
  return seeds;
}

class EditBoxDiff : public testing::TestWithParam<TTextKind> {};

TEST_P(EditBoxDiff, RandomStepsDoWhatTheStockLineEditDoes) {
  const bool verbose = std::getenv("EDIT_DIFF_VERBOSE") != nullptr;
  const bool survey =
      std::getenv("EDIT_DIFF_SURVEY") != nullptr;  // every difference, not the first
  const TTextKind kind = GetParam();
  for (const std::uint32_t seed : Seeds(kind)) {
    std::mt19937 random(seed * 131u + static_cast<std::uint32_t>(kind));
    const TEditDiff::TNext next = [&] { return static_cast<std::uint32_t>(random()); };
    TEditDiff diff(FormFont());
    const std::string start = diff.Start(kind, next);
    if (verbose) {
      std::cout << "seed " << seed << ": " << start << "\n";
    }
    std::deque<std::string> recent;
    for (int step = 1; step <= 70; ++step) {
      const std::string made = diff.Step(next);
      recent.push_back(std::to_string(step) + ": " + made);
      if (recent.size() > 12) {
        recent.pop_front();
      }
      const std::string fault = diff.Check();
      if (verbose) {
        std::cout << "  " << step << ": " << made << "\n      from " << diff.Before() << "\n";
      }
      if (!fault.empty() && survey) {
        std::cout << "seed " << seed << ", kind " << TextKindName(kind) << ", step " << step << " ("
                  << made << "): " << fault << "\n    before: " << diff.Before() << "\n";
        diff.Resync();
      } else if (!fault.empty()) {
        std::string before;
        for (const std::string& r : recent) {
          before += "\n  " + r;
        }
        FAIL() << "seed " << seed << ", kind " << TextKindName(kind) << " (" << start << "), step "
               << step << " (" << made << "): " << fault << "\nbefore the step: " << diff.Before()
               << "\nlast steps:" << before << "\nreplay: EDIT_DIFF_SEED=" << seed
               << " EDIT_DIFF_VERBOSE=1 widget_tests "
               << "--gtest_filter='*EditBoxDiff*/" << TextKindName(kind) << "'";
      }
    }
    if (survey) {
      for (std::size_t i = 0; i < diff.DeparturesTaken().size(); ++i) {
        std::cout << "departure '" << TEditDiff::Departures()[i].Name << "' met "
                  << diff.DeparturesTaken()[i] << " times\n";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, EditBoxDiff,
                         testing::Values(TTextKind::AsciiWords, TTextKind::LongWord,
                                         TTextKind::Japanese, TTextKind::Katakana,
                                         TTextKind::RightToLeft, TTextKind::Combining,
                                         TTextKind::Emoji, TTextKind::Mixed),
                         [](const testing::TestParamInfo<TTextKind>& info) {
                           return std::string(TextKindName(info.param));
                         });

}  // namespace
