#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "bench/line_index.h"

namespace {

// After every change the index answers as sums over a plain vector would.
void ExpectAgrees(const TLineIndex& index, const std::vector<int>& counts) {
  ASSERT_EQ(index.Paragraphs(), static_cast<int>(counts.size()));
  ASSERT_EQ(index.Lines(), std::accumulate(counts.begin(), counts.end(), 0));
  int line = 0;
  for (int p = 0; p < static_cast<int>(counts.size()); ++p) {
    ASSERT_EQ(index.LinesBefore(p), line) << "paragraph " << p;
    ASSERT_EQ(index.LinesIn(p), counts[static_cast<std::size_t>(p)]);
    for (int k = 0; k < counts[static_cast<std::size_t>(p)]; ++k, ++line) {
      const TLineIndex::TPlace place = index.Find(line);
      ASSERT_EQ(place.Paragraph, p) << "line " << line;
      ASSERT_EQ(place.Line, k) << "line " << line;
    }
  }
  ASSERT_EQ(index.LinesBefore(index.Paragraphs()), line);
}

TEST(TLineIndex, AgreesWithPlainSumsThroughRandomChanges) {
  std::mt19937 random(7);
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  std::vector<int> counts = {1};
  TLineIndex index;
  index.Assign(counts);
  ExpectAgrees(index, counts);
  for (int step = 0; step < 300; ++step) {
    const int first = below(static_cast<int>(counts.size()));
    const int removed = std::min(below(4), static_cast<int>(counts.size()) - first);
    // Same size (counts change in place) about half the time, else paragraphs come and go.
    const int added = below(2) ? removed : below(4);
    std::vector<int> with(static_cast<std::size_t>(added));
    for (int& c : with) {
      c = below(2) ? 1 + below(300) : 0;
    }
    if (counts.size() == static_cast<std::size_t>(removed) && added == 0) {
      continue;
    }
    counts.erase(counts.begin() + first, counts.begin() + first + removed);
    counts.insert(counts.begin() + first, with.begin(), with.end());
    index.Replace(first, removed, with);
    SCOPED_TRACE("step " + std::to_string(step));
    ExpectAgrees(index, counts);
  }
}

TEST(TLineIndex, EmptyAndSingleParagraphs) {
  TLineIndex index;
  EXPECT_EQ(index.Lines(), 0);
  EXPECT_EQ(index.LinesBefore(0), 0);
  index.Assign({5});
  EXPECT_EQ(index.Find(4).Paragraph, 0);
  EXPECT_EQ(index.Find(4).Line, 4);
  const int one[] = {1};
  index.Replace(0, 1, one);
  EXPECT_EQ(index.Lines(), 1);
}

}  // namespace
