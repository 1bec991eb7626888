#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "platform/vcl/memo_units.h"
#include "platform/vcl/memory.h"

namespace {

std::u16string Copied(const TMemoUnits& Units, std::int64_t From, std::int64_t To) {
  std::u16string out(static_cast<std::size_t>(To - From), u'#');
  Units.Copy(From, To, out.data());
  return out;
}

// Random inserts, erases and appends, some longer than a block, on the store and on a plain
// string, compared after each: the whole, a random range, and the pieces no longer than a block.
TEST(MemoUnits, RandomEditsMatchAPlainString) {
  std::mt19937 random(20270103u);
  const auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  constexpr std::size_t kBlock = TMemoUnits::kBlockUnits;
  TMemoryBudget room;
  TMemoUnits units(room);
  std::u16string model;
  for (int step = 0; step < 300; ++step) {
    const std::size_t n = model.size();
    const std::size_t count = below(4) == 0 ? below(3 * kBlock) : below(40);
    std::u16string piece(count, u'a');
    for (char16_t& c : piece) {
      c = static_cast<char16_t>(u'a' + below(26));
    }
    switch (below(4)) {
      case 0:
        units.Append(piece.data(), piece.size());
        model += piece;
        break;
      case 1: {
        const std::size_t at = below(n + 1);
        units.Insert(static_cast<std::int64_t>(at), piece.data(), piece.size());
        model.insert(at, piece);
        break;
      }
      default: {
        const std::size_t from = below(n + 1);
        const std::size_t to =
            from + below(std::min(n - from, below(3) == 0 ? 3 * kBlock : 50) + 1);
        units.Erase(static_cast<std::int64_t>(from), static_cast<std::int64_t>(to));
        model.erase(from, to - from);
        break;
      }
    }
    ASSERT_EQ(units.Size(), static_cast<std::int64_t>(model.size())) << "step " << step;
    ASSERT_EQ(Copied(units, 0, units.Size()), model) << "step " << step;
    const std::size_t from = below(model.size() + 1);
    const std::size_t to = from + below(model.size() - from + 1);
    ASSERT_EQ(Copied(units, static_cast<std::int64_t>(from), static_cast<std::int64_t>(to)),
              model.substr(from, to - from))
        << "step " << step;
    units.ForEachPiece(0, units.Size(), [&](const char16_t*, std::size_t count) {
      ASSERT_LE(count, kBlock);
      ASSERT_GT(count, 0u);
    });
    ASSERT_LE(units.Blocks(), 2 * model.size() / kBlock + 2)
        << "step " << step << ": blocks left small";
  }
}

// A listing's units, one at a time and then straight into the last block's room, readable
// before the room ends and counted once it does.
TEST(MemoUnits, ARoomsUnitsAreReadBeforeItEndsAndCountedAfter) {
  TMemoryBudget room;
  TMemoUnits units(room);
  EXPECT_FALSE(units.TryAppend(u'x')) << "no block to append to";
  units.Append(u"ab", 2);
  EXPECT_TRUE(units.TryAppend(u'c'));
  ASSERT_TRUE(units.HasRoom(3));
  auto [next, end] = units.BeginRoom();
  EXPECT_EQ(end - next, static_cast<std::ptrdiff_t>(TMemoUnits::kBlockUnits - 3));
  next[0] = u'd';
  next[1] = u'e';
  EXPECT_EQ(units.Size(), 3) << "not counted before the room ends";
  EXPECT_EQ(Copied(units, 1, 5), u"bcde");
  units.EndRoom(2);
  EXPECT_EQ(units.Size(), 5);
  EXPECT_EQ(Copied(units, 0, 5), u"abcde");
  // Filled to the end, the block takes no more; the next unit goes into a new one.
  std::u16string fill(TMemoUnits::kBlockUnits - 5, u'f');
  units.Append(fill.data(), fill.size());
  EXPECT_FALSE(units.HasRoom(1));
  EXPECT_FALSE(units.TryAppend(u'g'));
  units.Append(u"g", 1);
  EXPECT_EQ(units.Blocks(), 2u);
  EXPECT_EQ(Copied(units, units.Size() - 2, units.Size()), u"fg");
}

TEST(MemoUnits, AMillionUnitsCostAboutTwoBytesEach) {
  TMemoryBudget room;
  TMemoUnits units(room);
  for (int i = 0; i < 1'000'000; ++i) {
    const char16_t unit = static_cast<char16_t>(u'a' + i % 26);
    if (!units.TryAppend(unit)) {
      units.Append(&unit, 1);
    }
  }
  EXPECT_EQ(units.Size(), 1'000'000);
  EXPECT_LT(units.Bytes(), std::size_t{2'100'000});
  units.Clear();
  EXPECT_EQ(units.Size(), 0);
  EXPECT_EQ(units.Blocks(), 0u);
}

// A Clear keeps the whole blocks, and the next units go into them before any block is taken
// again; DropSpares gives back what was not taken.
TEST(MemoUnits, ClearKeepsTheBlocksForTheNextUnits) {
  TMemoryBudget room;
  TMemoUnits units(room);
  const std::u16string listing(3 * TMemoUnits::kBlockUnits, u'x');
  units.Append(listing.data(), listing.size());
  std::vector<const char16_t*> blocks;
  units.ForEachPiece(0, units.Size(),
                     [&](const char16_t* Units, std::size_t) { blocks.push_back(Units); });
  const std::size_t bytes = units.Bytes();
  units.Clear();
  EXPECT_EQ(units.Size(), 0);
  EXPECT_GE(units.Bytes(), 3 * TMemoUnits::kBlockUnits * sizeof(char16_t)) << "kept";
  const std::u16string shorter(2 * TMemoUnits::kBlockUnits, u'y');
  units.Append(shorter.data(), shorter.size());
  std::vector<const char16_t*> again;
  units.ForEachPiece(0, units.Size(),
                     [&](const char16_t* Units, std::size_t) { again.push_back(Units); });
  ASSERT_EQ(again.size(), 2u);
  for (const char16_t* block : again) {
    EXPECT_NE(std::find(blocks.begin(), blocks.end(), block), blocks.end()) << "a new block";
  }
  EXPECT_EQ(Copied(units, 0, units.Size()), shorter);
  units.DropSpares();
  EXPECT_LT(units.Bytes(), bytes) << "the block not taken again is given back";
}

}  // namespace
