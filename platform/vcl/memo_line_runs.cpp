/*
 * Keeps the lengths of a text's lines as runs in blocks and translates between line numbers, flat
 * positions and unit offsets. A lookup first finds the block through the sums of lines or spans,
 * then walks the runs of that block. Replace rebuilds the blocks a change touches, while
 * AppendLine works on the last block alone and falls back to Replace when that block is full.
 * FLineSums and FSpanSums must match FBlocks after every change, through Appended, Update or
 * Rebuild.
 */
#include "memo_line_runs.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace {

// Lines and spans (units and breaks) of a block's runs.
std::pair<std::int64_t, std::int64_t> BlockSums(const std::vector<TMemoLineRun>& Runs) {
  std::int64_t lines = 0;
  std::int64_t spans = 0;
  for (const TMemoLineRun& run : Runs) {
    lines += run.Count;
    // The cast makes the product 64 bits wide. Length + 1 does not wrap for lengths from
    // LineLengthOf, which refuses the largest 32-bit value.
    spans += static_cast<std::int64_t>(run.Count) * (run.Length + 1);
  }
  return {lines, spans};
}

}  // namespace

TMemoLineRuns::TMemoLineRuns(TMemoryBudget& Room) : FRoom(Room) {
  Clear();
}

TMemoLineRuns::TLine TMemoLineRuns::Line(std::int64_t Index) const {
  const auto [b, linesBefore] = FLineSums.Find(Index);
  std::int64_t spans = FSpanSums.Prefix(b);
  std::int64_t rest = Index - linesBefore;
  for (const TMemoLineRun& run : FBlocks[b]) {
    if (rest < run.Count) {
      spans += rest * (run.Length + 1);
      return {spans, spans - Index, run.Length};
    }
    spans += static_cast<std::int64_t>(run.Count) * (run.Length + 1);
    rest -= run.Count;
  }
  throw std::out_of_range("memo line");  // not reached: Index < Lines()
}

std::int64_t TMemoLineRuns::LineAt(std::int64_t Position) const {
  const auto [b, spansBefore] = FSpanSums.Find(Position);
  if (b >= FBlocks.size()) {
    return Lines() - 1;
  }
  std::int64_t line = FLineSums.Prefix(b);
  std::int64_t rest = Position - spansBefore;
  for (const TMemoLineRun& run : FBlocks[b]) {
    const std::int64_t span = static_cast<std::int64_t>(run.Count) * (run.Length + 1);
    if (rest < span) {
      return line + rest / (run.Length + 1);
    }
    rest -= span;
    line += run.Count;
  }
  return Lines() - 1;
}

std::vector<TMemoLineRun> TMemoLineRuns::Runs(std::int64_t First, std::int64_t Last) const {
  std::vector<TMemoLineRun> runs;
  auto [b, before] = FLineSums.Find(First);
  std::int64_t skip = First - before;
  std::int64_t left = Last - First + 1;
  for (; left > 0 && b < FBlocks.size(); ++b) {
    for (const TMemoLineRun& run : FBlocks[b]) {
      std::int64_t n = run.Count;
      const std::int64_t skipped = std::min(skip, n);
      skip -= skipped;
      n = std::min(n - skipped, left);
      if (n > 0) {
        if (runs.size() == runs.capacity()) {
          ReserveBlock(runs, std::max<std::size_t>(16, runs.size() * 2));
        }
        PushLineRun(runs, run.Length, static_cast<std::uint32_t>(n));
        left -= n;
      }
      if (left == 0) {
        break;
      }
    }
  }
  return runs;
}

// Lines [First, First + Removed) become lines of these lengths.
void TMemoLineRuns::Replace(std::int64_t First, std::int64_t Removed,
                            std::span<const TMemoLineRun> Runs) {
  std::size_t b1 = 0;
  std::int64_t before1 = 0;
  // First may equal Lines(), which adds after the last line; the change then goes into the last
  // block, with all its lines kept.
  if (First < Lines()) {
    std::tie(b1, before1) = FLineSums.Find(First);
  } else {
    b1 = FBlocks.size() - 1;
    before1 = FLineSums.BeforeLast();
  }
  std::size_t b2 = b1;
  std::int64_t before2 = before1;
  // A second lookup is needed only when the last line removed lies beyond b1.
  if (Removed > 0 && First + Removed - 1 >= before1 + FLineSums.Value(b1)) {
    std::tie(b2, before2) = FLineSums.Find(First + Removed - 1);
  }
  std::vector<TMemoLineRun> runs;
  // When b1 and b2 are the same block its runs are counted twice, which leaves room for both
  // halves of a run the change splits.
  ReserveExactly(runs, FBlocks[b1].size() + FBlocks[b2].size() + Runs.size() + 2);
  std::int64_t skip = First - before1;  // the lines of b1 kept before the change
  for (const TMemoLineRun& run : FBlocks[b1]) {
    if (skip <= 0) {
      break;
    }
    const auto take = static_cast<std::uint32_t>(std::min<std::int64_t>(skip, run.Count));
    PushLineRun(runs, run.Length, take);
    skip -= take;
  }
  for (const TMemoLineRun& run : Runs) {
    PushLineRun(runs, run.Length, run.Count);
  }
  // If b2 is b1, this also covers the lines before First, which were already pushed above. With
  // before2 = 0, First = 4 and Removed = 2, six lines are passed over and the rest follow the new
  // runs.
  std::int64_t drop = First + Removed - before2;  // the lines of b2 before the kept ones
  for (const TMemoLineRun& run : FBlocks[b2]) {
    const auto gone = static_cast<std::uint32_t>(std::clamp<std::int64_t>(drop, 0, run.Count));
    drop -= gone;
    if (gone < run.Count) {
      PushLineRun(runs, run.Length, run.Count - gone);
    }
  }
  // The new blocks, all taken before the old ones are let go.
  const std::size_t count =
      runs.size() <= kBlockRuns ? 1 : (runs.size() + kBlockRuns / 2 - 1) / (kBlockRuns / 2);
  // Past kBlockRuns the runs are spread over blocks about half full, so later changes find room
  // before the next split: 200 runs make (200 + 63) / 64 = 4 blocks of 50.
  std::vector<std::vector<TMemoLineRun>> blocks(count);
  const std::size_t each = (runs.size() + count - 1) / count;
  FRoom.Take(BytesFor(runs.size(), sizeof(TMemoLineRun)));
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = i * each;
    const std::size_t to = std::min(runs.size(), from + each);
    ReserveExactly(blocks[i], to - from);
    blocks[i].assign(runs.begin() + static_cast<std::ptrdiff_t>(from),
                     runs.begin() + static_cast<std::ptrdiff_t>(to));
  }
  // One block for one block moves no other block, so its own sums are corrected instead of all
  // being rebuilt.
  if (count == 1 && b1 == b2) {
    FBlocks[b1] = std::move(blocks[0]);
    Update(b1);
    return;
  }
  // Room in all three containers comes before the erase, so the old blocks are still in place if
  // it cannot be had.
  ReserveExactly(FBlocks, FBlocks.size() + count);
  FLineSums.Reserve(FBlocks.size() + count);
  FSpanSums.Reserve(FBlocks.size() + count);
  FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(b1),
                FBlocks.begin() + static_cast<std::ptrdiff_t>(b2) + 1);
  FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(b1),
                 std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
  Rebuild();
}

// The last line, which is empty, becomes a line of Length and an empty line follows it.
void TMemoLineRuns::AppendLine(std::uint32_t Length) {
  // A listing's lines mostly have the length of the one before: one more in its run.
  if (TryAppendLine(Length)) {
    return;
  }
  auto& runs = FBlocks.back();
  // Two more runs is the worst case: {0, 3} with a line of 5 appended becomes {0, 2}, {5, 1}, {0,
  // 1}.
  if (runs.size() + 2 > runs.capacity()) {
    if (runs.size() + 2 > kBlockRuns) {
      const TMemoLineRun one[] = {{Length, 1}, {0, 1}};
      Replace(Lines() - 1, 1, one);
      return;
    }
    FRoom.Take(kBlockRuns * sizeof(TMemoLineRun));
    ReserveExactly(runs, kBlockRuns);
  }
  if (--runs.back().Count == 0) {
    runs.pop_back();
  }
  PushLineRun(runs, Length, 1);
  PushLineRun(runs, 0, 1);
  // The empty last line was already counted, so the sums grow by one line and Length + 1 spans.
  Appended(1, Length);
}

// The new block and the room for the sums are taken before the swap, so a failure keeps the old
// lines. The single empty line keeps LastLength and AppendLine supplied with a last run.
void TMemoLineRuns::Clear() {
  std::vector<TBlock> blocks(1, TBlock{{0, 1}});
  FLineSums.Reserve(1);
  FSpanSums.Reserve(1);
  FBlocks.swap(blocks);
  Rebuild();
}

std::size_t TMemoLineRuns::Bytes() const {
  std::size_t bytes = FBlocks.capacity() * sizeof(FBlocks[0]) + FLineSums.Bytes() * 2;
  for (const auto& block : FBlocks) {
    bytes += block.capacity() * sizeof(TMemoLineRun);
  }
  return bytes;
}

// Add takes a difference, hence the old value of the block is subtracted from its fresh sum.
void TMemoLineRuns::Update(std::size_t B) {
  const auto [lines, spans] = BlockSums(FBlocks[B]);
  FLineSums.Add(B, lines - FLineSums.Value(B));
  FSpanSums.Add(B, spans - FSpanSums.Value(B));
}

void TMemoLineRuns::Rebuild() {
  FLineSums.Build(FBlocks.size(), [this](std::size_t B) { return BlockSums(FBlocks[B]).first; });
  FSpanSums.Build(FBlocks.size(), [this](std::size_t B) { return BlockSums(FBlocks[B]).second; });
}
