/*
 * Checks a run-length store of line lengths against a plain vector of the same lengths. RunsOf
 * packs lengths into runs and LengthsOf unpacks them, so ranges are compared line by line however
 * the runs are split. The random test changes both sides in step and has ExpectAgrees compare them
 * after each step; the other test counts a long listing and checks its memory.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "platform/vcl/memo_line_runs.h"
#include "platform/vcl/memory.h"

namespace {

using TLengths = std::vector<std::uint32_t>;

std::vector<TMemoLineRun> RunsOf(const TLengths& Lengths) {
  std::vector<TMemoLineRun> runs;
  for (const std::uint32_t length : Lengths) {
    PushLineRun(runs, length, 1);
  }
  return runs;
}

TLengths LengthsOf(const std::vector<TMemoLineRun>& Runs) {
  TLengths lengths;
  for (const TMemoLineRun& run : Runs) {
    lengths.insert(lengths.end(), run.Count, run.Length);
  }
  return lengths;
}

// Every line found by index and by each of its positions, and the runs of any range, as a plain
// list of lengths gives them.
void ExpectAgrees(const TMemoLineRuns& lines, const TLengths& model, std::mt19937& random) {
  // The model needs at least one line, for back() and for the remainders by its size below. A
  // failed ASSERT leaves only this helper, not the calling test.
  ASSERT_EQ(lines.Lines(), static_cast<std::int64_t>(model.size()));
  std::int64_t start = 0;
  std::int64_t units = 0;
  for (std::size_t i = 0; i < model.size(); ++i) {
    const TMemoLineRuns::TLine line = lines.Line(static_cast<std::int64_t>(i));
    ASSERT_EQ(line.Start, start) << "line " << i;
    ASSERT_EQ(line.UnitStart, units) << "line " << i;
    ASSERT_EQ(line.Length, model[i]) << "line " << i;
    // The end is included, as the position of the break belongs to the line before it: 2 units
    // from position 0 own 0, 1 and 2, and the next line starts at 3.
    for (std::int64_t p = start; p <= start + model[i]; ++p) {
      ASSERT_EQ(lines.LineAt(p), static_cast<std::int64_t>(i)) << "position " << p;
    }
    start += model[i] + 1;
    units += model[i];
  }
  ASSERT_EQ(lines.Units(), units);
  ASSERT_EQ(lines.LastLength(), model.back());
  const std::size_t first = random() % model.size();
  const std::size_t last = first + random() % (model.size() - first);
  ASSERT_EQ(
      LengthsOf(lines.Runs(static_cast<std::int64_t>(first), static_cast<std::int64_t>(last))),
      TLengths(model.begin() + static_cast<std::ptrdiff_t>(first),
               model.begin() + static_cast<std::ptrdiff_t>(last) + 1))
      << "runs of " << first << ".." << last;
}

// Random replacements of lines by lines of mixed lengths (enough runs to fill many blocks), and
// a listing's appends, on the runs and on a plain list, compared after each.
TEST(MemoLineRuns, RandomChangesMatchAPlainListOfLengths) {
  std::mt19937 random(20270103u);
  TMemoryBudget room;
  TMemoLineRuns lines(room);
  TLengths model{0};
  ExpectAgrees(lines, model, random);
  for (int step = 0; step < 200; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    if (step % 4 == 3) {
      // A listing: lines after the empty last line, mostly of one length.
      if (model.back() != 0) {
        // An append fills the empty last line, so a text ending in a line with units first gets
        // one, inserted at index size() with nothing removed.
        lines.Replace(static_cast<std::int64_t>(model.size()), 0, RunsOf({0}));
        model.push_back(0);
      }
      for (int k = static_cast<int>(random() % 300); k > 0; --k) {
        const std::uint32_t length = random() % 5 == 0 ? random() % 3 : 1;
        if (random() % 2 == 0 && lines.RoomFor(length) > 0 && length > 0) {
          // Fills the empty last line, adds a second line and leaves a new empty one: with length
          // 1 the model's end goes from 0 to 1, 1, 0.
          lines.AppendLines(length, 2);
          model.back() = length;
          model.push_back(length);
        } else if (!lines.TryAppendLine(length)) {
          lines.AppendLine(length);
        }
        model.back() = length;
        model.push_back(0);
      }
    } else {
      const std::size_t first = random() % model.size();
      // At least one line goes and at least one comes in, so the model never gets empty, and first
      // + removed stays within it.
      const std::size_t removed = 1 + random() % std::min<std::size_t>(model.size() - first, 400);
      TLengths added(1 + random() % 300);
      for (std::uint32_t& length : added) {
        length = random() % 6;
      }
      lines.Replace(static_cast<std::int64_t>(first), static_cast<std::int64_t>(removed),
                    RunsOf(added));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(first),
                  model.begin() + static_cast<std::ptrdiff_t>(first + removed));
      model.insert(model.begin() + static_cast<std::ptrdiff_t>(first), added.begin(), added.end());
    }
    ExpectAgrees(lines, model, random);
  }
}

TEST(MemoLineRuns, AListingOfOneUnitLinesIsOneRun) {
  TMemoryBudget room;
  TMemoLineRuns lines(room);
  lines.AppendLine(1);
  const std::size_t before = lines.Bytes();
  for (int i = 0; i < 1'000'000; ++i) {
    ASSERT_TRUE(lines.TryAppendLine(1));
  }
  lines.AppendLines(1, lines.RoomFor(1) > 10 ? 10 : 0);
  EXPECT_EQ(lines.Lines(), 1'000'012);
  EXPECT_EQ(lines.Units(), 1'000'011);
  EXPECT_EQ(lines.Bytes(), before);
  // Both ends are included: 21 lines of one unit and the empty last line at index 1'000'011.
  EXPECT_EQ(LengthsOf(lines.Runs(999'990, 1'000'011)).size(), 22u);
  lines.Clear();
  EXPECT_EQ(lines.Lines(), 1);
  EXPECT_EQ(lines.Units(), 0);
}

}  // namespace
