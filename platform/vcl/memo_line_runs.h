#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "memo_block_sums.h"
#include "memo_fragment.h"
#include "memory.h"

// The length of every line of a memo's text, as runs of equal lengths in blocks of at most
// kBlockRuns runs, with sums of lines and of spans (a line's units and its break) over the
// blocks. A listing of one-unit lines is one run however long it is. There is always at least
// one line. Every block is counted against the budget before it is taken.
class TMemoLineRuns final {
 public:
  static constexpr std::size_t kBlockRuns = 128;

  explicit TMemoLineRuns(TMemoryBudget& Room);

  std::int64_t Lines() const { return FLineSums.Total(); }
  std::int64_t Units() const { return FSpanSums.Total() - FLineSums.Total(); }
  std::int64_t LastLength() const { return FBlocks.back().back().Length; }

  struct TLine {
    std::int64_t Start;  // flat
    std::int64_t UnitStart;
    std::int64_t Length;
  };
  // 0 <= Index < Lines().
  TLine Line(std::int64_t Index) const;
  // The line that holds flat Position, 0 <= Position <= Units() + Lines() - 1.
  std::int64_t LineAt(std::int64_t Position) const;
  // The runs of lines [First, Last].
  std::vector<TMemoLineRun> Runs(std::int64_t First, std::int64_t Last) const;

  // Lines [First, First + Removed) become lines of these lengths.
  void Replace(std::int64_t First, std::int64_t Removed, std::span<const TMemoLineRun> Runs);
  // The last line, which is empty, becomes a line of Length and an empty line follows it.
  void AppendLine(std::uint32_t Length);
  // The same when the line goes on the run before the empty last line, which takes no block:
  // false, changing nothing, when it does not.
  bool TryAppendLine(std::uint32_t Length) {
    auto& runs = FBlocks.back();
    const std::size_t size = runs.size();
    if (Length == 0 ? runs.back().Count < kMemoRunMax
                    : runs.back().Count == 1 && size >= 2 && runs[size - 2].Length == Length &&
                          runs[size - 2].Count < kMemoRunMax) {
      ++runs[Length == 0 ? size - 1 : size - 2].Count;
      Appended(1, Length);
      return true;
    }
    return false;
  }
  // How many more lines of Length (at least 1) can go on the run before the empty last line.
  std::uint32_t RoomFor(std::uint32_t Length) const {
    const auto& runs = FBlocks.back();
    const std::size_t size = runs.size();
    if (size < 2 || runs.back().Count != 1 || runs[size - 2].Length != Length) {
      return 0;
    }
    return kMemoRunMax - runs[size - 2].Count;
  }
  // Count lines of Length before the empty last line, on the run RoomFor found.
  void AppendLines(std::uint32_t Length, std::uint32_t Count) {
    auto& runs = FBlocks.back();
    runs[runs.size() - 2].Count += Count;
    Appended(Count, Length);
  }
  // One empty line.
  void Clear();

  std::size_t Bytes() const;

 private:
  using TBlock = std::vector<TMemoLineRun>;

  void Appended(std::uint32_t Count, std::uint32_t Length) {
    FLineSums.AddToLast(Count);
    FSpanSums.AddToLast(static_cast<std::int64_t>(Count) * (static_cast<std::int64_t>(Length) + 1));
  }
  void Update(std::size_t B);
  void Rebuild();

  TMemoryBudget& FRoom;
  std::vector<TBlock> FBlocks;
  TMemoBlockSums FLineSums;
  TMemoBlockSums FSpanSums;
};
