/*
 * Checks an index that maps lines to display rows and back, estimating a line's rows from its
 * length until its chunks are laid out. TFakeLines supplies the lengths, and each test calls Reset
 * with the units per row before it asks for rows. After edits, ExpectConsistent walks the lines
 * and checks both directions of the mapping. The last test makes allocations fail inside single
 * steps and compares snapshots taken by Seen.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <vector>

#include "failing_allocations.h"
#include "platform/vcl/memo_rows.h"

namespace {

// Lines of given lengths, for the height index alone.
class TFakeLines final : public TMemoRows::TSource {
 public:
  std::vector<std::int64_t> Lengths;
  std::int64_t Uniform = -1;  // every line this long, Count of them, when not negative
  std::int64_t Count = 0;

  // A Uniform of 0 or more overrides Lengths, so ten million lines need no vector.
  std::int64_t LineCount() const override {
    return Uniform >= 0 ? Count : static_cast<std::int64_t>(Lengths.size());
  }
  std::int64_t LineLength(std::int64_t Line) const override {
    return Uniform >= 0 ? Uniform : Lengths[static_cast<std::size_t>(Line)];
  }
  // First is included and Last is not, so equal bounds give 0.
  std::int64_t UnitsOf(std::int64_t First, std::int64_t Last) const override {
    if (Uniform >= 0) {
      return (Last - First) * Uniform;
    }
    std::int64_t units = 0;
    for (std::int64_t i = First; i < Last; ++i) {
      units += Lengths[static_cast<std::size_t>(i)];
    }
    return units;
  }
};

// Every line's rows summed from the lines themselves, and each row found back on its line.
void ExpectConsistent(const TMemoRows& rows, std::int64_t lines) {
  std::int64_t sum = 0;
  for (std::int64_t line = 0; line < lines; ++line) {
    ASSERT_EQ(rows.RowsBefore(line), sum) << "line " << line;
    const std::int64_t count = rows.Rows(line);
    // Even an empty line takes one row; with none, no row would lead back to it.
    ASSERT_GE(count, 1) << "line " << line;
    for (std::int64_t r = 0; r < count; ++r) {
      const TMemoRows::TPlace place = rows.LineAtRow(sum + r);
      ASSERT_EQ(place.Line, line) << "row " << sum + r;
      ASSERT_EQ(place.Row, r) << "row " << sum + r;
    }
    sum += count;
  }
  EXPECT_EQ(rows.TotalRows(), sum);
}

TEST(MemoRows, EstimatesBecomeExactAsLinesAreLaidOutAndSurviveEditsAroundThem) {
  TFakeLines source;
  for (int i = 0; i < 3000; ++i) {
    source.Lengths.push_back(i % 7 == 0 ? 250 : i % 5);  // some lines of several rows
  }
  TMemoRows rows(source);
  rows.Reset(50);
  ExpectConsistent(rows, 3000);
  EXPECT_GE(rows.TotalRows(), 3000);
  // Laid out: every seventh line takes 5 rows exactly.
  for (int i = 0; i < 3000; ++i) {
    rows.SetChunkRows(i, 0, i % 7 == 0 ? 5 : 1);
  }
  ExpectConsistent(rows, 3000);
  EXPECT_EQ(rows.TotalRows(), 3000 + 429 * 4);
  EXPECT_TRUE(rows.Exact(700));

  // Lines 1000..1009 become 3 new lines; those around keep their rows, the new ones are
  // estimated.
  source.Lengths.erase(source.Lengths.begin() + 1000, source.Lengths.begin() + 1010);
  source.Lengths.insert(source.Lengths.begin() + 1000, {1, 400, 2});
  // Only counts are passed, so the source must already hold the new lengths. Lines after the
  // change move by 3 - 10 = -7, which takes 1010 to 1003.
  rows.LinesChanged(1000, 10, 3);
  ExpectConsistent(rows, 2993);
  EXPECT_TRUE(rows.Exact(999));
  EXPECT_TRUE(rows.Exact(1003));
  EXPECT_EQ(rows.Rows(1003), 1);  // old line 1010
  EXPECT_EQ(rows.Rows(1008), 5);  // old line 1015
  EXPECT_FALSE(rows.Exact(1001));
  // The index one past the last line is valid here and gives the total.
  EXPECT_EQ(rows.RowsBefore(2993), rows.TotalRows());
}

TEST(MemoRows, ALongLineIsCountedPerChunkAndTenMillionLinesCostWellUnderAByteEach) {
  TFakeLines many;
  many.Uniform = 1;
  many.Count = 10'000'000;
  TMemoRows rows(many);
  rows.Reset(40);
  EXPECT_EQ(rows.TotalRows(), 10'000'000);
  EXPECT_EQ(rows.LineAtRow(9'999'999).Line, 9'999'999);
  for (std::int64_t line : {0, 5'000'000, 9'999'999}) {
    rows.SetChunkRows(line, 0, 2);
  }
  EXPECT_EQ(rows.TotalRows(), 10'000'003);
  EXPECT_EQ(rows.RowsBefore(5'000'001), 5'000'003);
  EXPECT_EQ(rows.LineAtRow(5'000'002).Line, 5'000'000);
  EXPECT_LT(rows.Bytes(), std::size_t{10'000'000} / 4) << rows.Bytes() << " bytes";

  TFakeLines one;
  one.Lengths = {3, 1'000'000, 3};
  TMemoRows wide(one);
  wide.Reset(100);
  const std::int64_t chunks = TMemoRows::ChunkCount(1'000'000);
  // 244 chunks of 4096 units cover 999'424 units, and the remaining 576 make the 245th.
  EXPECT_EQ(chunks, 245);
  wide.SetChunkRows(1, 3, 7);  // one chunk laid out; the rest stay estimated
  EXPECT_FALSE(wide.Exact(1));
  EXPECT_EQ(wide.ChunkRows(1, 3), 7);
  EXPECT_EQ(wide.ChunkRows(1, 0), 41);
  // The chunk laid out counts 7, the 243 other full chunks 41 each (4096 / 100 rounded up) and the
  // last one 6, 9976 rows in all.
  EXPECT_EQ(wide.Rows(1), 7 + 243 * 41 + (1'000'000 - 244 * 4096 + 99) / 100);
  ExpectConsistent(wide, 3);
}

// What the index tells of every line.
struct TRowsSeen {
  std::int64_t UnitsPerRow;
  std::vector<std::int64_t> Rows;
  std::vector<bool> Exact;
  bool operator==(const TRowsSeen&) const = default;
};

TRowsSeen Seen(const TMemoRows& Rows, std::int64_t Lines) {
  TRowsSeen seen{Rows.UnitsPerRow(), {}, {}};
  for (std::int64_t line = 0; line < Lines; ++line) {
    seen.Rows.push_back(Rows.Rows(line));
    seen.Exact.push_back(Rows.Exact(line));
  }
  // The total goes in after the lines, so a total out of step with them shows up as a difference
  // too.
  seen.Rows.push_back(Rows.TotalRows());
  return seen;
}

TEST(MemoRows, AStepWhoseAllocationFailsLeavesTheIndexAsItWasAndUsable) {
  struct TCase {
    const char* Name;
    std::function<void(TFakeLines&, TMemoRows&)> Step;
  };
  const std::vector<TCase> cases = {
      {"Reset", [](TFakeLines&, TMemoRows& rows) { rows.Reset(30); }},
      {"LinesChanged",
       [](TFakeLines& source, TMemoRows& rows) {
         source.Lengths.erase(source.Lengths.begin() + 500, source.Lengths.begin() + 1100);
         // The 9000 units span three chunks, so the change brings in a long line as well as short
         // ones.
         source.Lengths.insert(source.Lengths.begin() + 500, {1, 9000, 2});
         rows.LinesChanged(500, 600, 3);
       }},
      {"SetChunkRowsOfANewLine",
       [](TFakeLines&, TMemoRows& rows) { rows.SetChunkRows(1500, 0, 4); }},
      {"SetChunkRowsOfALongLine", [](TFakeLines&, TMemoRows& rows) { rows.SetChunkRows(3, 1, 9); }},
  };
  const auto setUp = [](TFakeLines& source, TMemoRows& rows) {
    for (int i = 0; i < 3000; ++i) {
      source.Lengths.push_back(i == 3 ? 10000 : i % 7 == 0 ? 250 : i % 5);
    }
    rows.Reset(50);
    for (int i = 1; i < 3000; i += 3) {
      rows.SetChunkRows(i, 0, i % 7 == 0 ? 5 : 1);
    }
  };
  for (const TCase& c : cases) {
    TFakeLines expectedSource;
    TMemoRows expectedRows(expectedSource);
    setUp(expectedSource, expectedRows);
    c.Step(expectedSource, expectedRows);
    const TRowsSeen expected = Seen(expectedRows, expectedSource.LineCount());
    ForEachAllocation([&](std::size_t at) {
      TFakeLines source;
      TMemoRows rows(source);
      setUp(source, rows);
      const TRowsSeen before = Seen(rows, source.LineCount());
      TFakeLines kept = source;
      bool failed = false;
      bool threw = false;
      {
        // Lives only around the step, so that the snapshots and the repeated step run outside its
        // scope.
        const TFailingAllocation failing(at);
        try {
          c.Step(source, rows);
        } catch (const std::bad_alloc&) {
          threw = true;
        }
        // Kept apart from threw: if a step absorbs a failed allocation, nothing is thrown and the
        // result must still equal the expected one.
        failed = failing.Failed();
      }
      if (threw) {
        // The LinesChanged step edits the source before the index hears of it, so the old lengths
        // must be back before the index is compared and the step repeated. Assigning in place
        // keeps the object the index was built on.
        source = kept;
        EXPECT_EQ(Seen(rows, source.LineCount()), before) << c.Name << " failing at " << at;
        c.Step(source, rows);
      }
      EXPECT_EQ(Seen(rows, source.LineCount()), expected) << c.Name << " failing at " << at;
      ExpectConsistent(rows, source.LineCount());
      return failed;
    });
  }
}

}  // namespace
