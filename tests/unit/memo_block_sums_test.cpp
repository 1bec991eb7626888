/*
 * Compares TMemoBlockSums with prefix sums worked out afresh from a plain vector. Each random step
 * changes one value in both, through Add for any block or AddToLast for the last, and ExpectAgrees
 * then checks every prefix, value and search.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/vcl/memo_block_sums.h"

namespace {

// After every change the sums answer as a plain vector of the values would, the last block's
// value (kept apart from the tree) included.
void ExpectAgrees(const TMemoBlockSums& sums, const std::vector<std::int64_t>& values) {
  ASSERT_EQ(sums.Size(), values.size());
  std::vector<std::int64_t> prefix{0};
  for (const std::int64_t v : values) {
    prefix.push_back(prefix.back() + v);
  }
  for (std::size_t k = 0; k <= values.size(); ++k) {
    ASSERT_EQ(sums.Prefix(k), prefix[k]) << "prefix of " << k;
  }
  for (std::size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(sums.Value(i), values[i]) << "value " << i;
  }
  ASSERT_EQ(sums.Total(), prefix.back());
  ASSERT_EQ(sums.BeforeLast(), values.empty() ? 0 : prefix[values.size() - 1]);
  // Goes on to the total and one past it, where Find must return the block count and the total.
  for (std::int64_t v = 0; v <= prefix.back() + 1; ++v) {
    // The first block whose prefix sum passes v: the last k with prefix[k] <= v.
    std::size_t at = 0;
    // With values 5, 0, 7 the prefixes are 0, 5, 5, 12. For v = 5 both prefixes of 5 are passed,
    // so the answer is block 2 and not the empty block 1.
    while (at < values.size() && prefix[at + 1] <= v) {
      ++at;
    }
    const auto [found, before] = sums.Find(v);
    ASSERT_EQ(found, at) << "find " << v;
    ASSERT_EQ(before, prefix[at]) << "find " << v;
  }
}

TEST(MemoBlockSums, AgreesWithPlainSumsThroughRandomChanges) {
  std::mt19937 random(20270103u);
  for (const std::size_t size : {0u, 1u, 2u, 3u, 8u, 17u, 64u}) {
    SCOPED_TRACE("blocks " + std::to_string(size));
    std::vector<std::int64_t> values(size);
    for (std::int64_t& v : values) {
      v = random() % 4 == 0 ? 0 : random() % 9;  // empty blocks too
    }
    TMemoBlockSums sums;
    sums.Build(values);
    ExpectAgrees(sums, values);
    for (int step = 0; step < 40 && size > 0; ++step) {
      const std::size_t i = random() % size;
      // Takes off at most what the block holds, so no value goes below zero: a value of 1 gives a
      // delta from -1 to 5.
      const std::int64_t delta =
          static_cast<std::int64_t>(random() % 7) - std::min<std::int64_t>(3, values[i]);
      if (step % 3 == 0) {
        // The delta was drawn for block i, not for the last one. It is at least -3, so adding 3
        // means the last block never shrinks.
        sums.AddToLast(delta + 3);
        values.back() += delta + 3;
      } else {
        sums.Add(i, delta);
        values[i] += delta;
      }
      ExpectAgrees(sums, values);
    }
  }
}

TEST(MemoBlockSums, GrowingTheLastBlockLeavesTheOthersAsTheyWere) {
  TMemoBlockSums sums;
  const std::vector<std::int64_t> values{5, 0, 7};
  sums.Build(values);
  for (int i = 0; i < 1000; ++i) {
    sums.AddToLast(1);
  }
  // 5 + 0 + 7 and the 1000 added.
  EXPECT_EQ(sums.Total(), 1012);
  EXPECT_EQ(sums.BeforeLast(), 5);
  EXPECT_EQ(sums.Find(5), std::pair(std::size_t{2}, std::int64_t{5}))
      << "the empty block is passed";
  EXPECT_EQ(sums.Find(1011), std::pair(std::size_t{2}, std::int64_t{5}));
  EXPECT_EQ(sums.Find(1012), std::pair(std::size_t{3}, std::int64_t{1012}));
}

}  // namespace
