#include "memo_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "memory.h"

namespace {

constexpr std::uint32_t kRunMax = std::numeric_limits<std::uint32_t>::max();

void PushRun(std::vector<TMemoLineRun>& Runs, std::uint32_t Length, std::uint32_t Count) {
  while (Count > 0) {
    if (!Runs.empty() && Runs.back().Length == Length && Runs.back().Count < kRunMax) {
      const std::uint32_t room = kRunMax - Runs.back().Count;
      const std::uint32_t take = std::min(room, Count);
      Runs.back().Count += take;
      Count -= take;
    } else {
      const std::uint32_t take = Count;
      Runs.push_back({Length, take});
      Count -= take;
    }
  }
}

std::uint32_t LengthOf(std::size_t Length) {
  if (Length >= kRunMax) {
    throw EOutOfMemory();  // no line of 4G units fits in the positions the view uses anyway
  }
  return static_cast<std::uint32_t>(Length);
}

// Sums over a list of blocks: O(log n) to change one, to sum a prefix and to find a block.
class TFenwick final {
 public:
  void Build(const std::vector<std::int64_t>& Values) {
    FTree.assign(Values.begin(), Values.end());
    for (std::size_t i = 1; i <= FTree.size(); ++i) {
      const std::size_t parent = i + (i & (~i + 1));
      if (parent <= FTree.size()) {
        FTree[parent - 1] += FTree[i - 1];
      }
    }
  }
  std::size_t Size() const { return FTree.size(); }
  void Add(std::size_t Index, std::int64_t Delta) {
    for (std::size_t i = Index + 1; i <= FTree.size(); i += i & (~i + 1)) {
      FTree[i - 1] += Delta;
    }
  }
  // The sum of the first Count values.
  std::int64_t Prefix(std::size_t Count) const {
    std::int64_t sum = 0;
    for (std::size_t i = Count; i > 0; i -= i & (~i + 1)) {
      sum += FTree[i - 1];
    }
    return sum;
  }
  // The first block whose prefix sum passes Value, and the sum before it; Size() when none.
  std::pair<std::size_t, std::int64_t> Find(std::int64_t Value) const {
    std::size_t at = 0;
    std::int64_t before = 0;
    std::size_t step = 1;
    while (step * 2 <= FTree.size()) {
      step *= 2;
    }
    for (; step > 0; step /= 2) {
      if (at + step <= FTree.size() && before + FTree[at + step - 1] <= Value) {
        at += step;
        before += FTree[at - 1];
      }
    }
    return {at, before};
  }
  std::size_t Bytes() const { return FTree.capacity() * sizeof(std::int64_t); }

 private:
  std::vector<std::int64_t> FTree;
};

template <class V>
void ReserveExactly(V& v, std::size_t Count) {
  try {
    v.reserve(Count);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  } catch (const std::length_error&) {
    throw EOutOfMemory();
  }
}

// Every line's units one after another, in blocks of at most kBlockUnits, each taken whole, so
// a listing grows with no copy of what it holds and an edit moves at most one block's units.
class TUnitStore final {
 public:
  static constexpr std::size_t kBlockUnits = 32768;

  explicit TUnitStore(TMemoryBudget& Room) : FRoom(Room) {}

  std::int64_t Size() const { return FSize + FPending; }

  // A listing's unit, into the last block's room with its sums left for Sync: false when the
  // block is full.
  bool TryAppend(char16_t Unit) {
    if (FBlocks.empty() || FBlocks.back().size() == FBlocks.back().capacity()) {
      return false;
    }
    FBlocks.back().push_back(Unit);  // within the capacity the block was taken with
    ++FPending;
    return true;
  }
  // Brings the sums up to what the fast appends left; everything but TryAppend and Size needs
  // it done first.
  void Sync() {
    if (FPending != 0) {
      FSums.Add(FBlocks.size() - 1, FPending);
      FSize += FPending;
      FPending = 0;
    }
  }
  // The last block's free room, for units written straight into it: the block holds its
  // whole capacity until EndRoom says how many of them were written.
  bool HasRoom(std::size_t Count) const {
    return !FBlocks.empty() && FBlocks.back().capacity() - FBlocks.back().size() >= Count;
  }
  std::pair<char16_t*, char16_t*> BeginRoom() {
    auto& block = FBlocks.back();
    FRoomStart = block.size();
    block.resize(block.capacity());  // within the capacity: no block is taken
    return {block.data() + FRoomStart, block.data() + block.size()};
  }
  void EndRoom(std::size_t Written) {
    FBlocks.back().resize(FRoomStart + Written);
    FPending += static_cast<std::int64_t>(Written);
  }
  std::size_t Bytes() const {
    std::size_t bytes = FBlocks.capacity() * sizeof(FBlocks[0]) + FSums.Bytes();
    for (const auto& block : FBlocks) {
      bytes += block.capacity() * sizeof(char16_t);
    }
    return bytes;
  }

  // What Insert of Count units takes at most, to check before the step starts.
  static std::size_t BytesToInsert(std::size_t Count) {
    return BytesFor(Count / kBlockUnits + 2, kBlockUnits * sizeof(char16_t));
  }

  void Copy(std::int64_t From, std::int64_t To, char16_t* Out) const {
    ForEachPiece(From, To, [&Out](const char16_t* Units, std::size_t Count) {
      std::memcpy(Out, Units, Count * sizeof(char16_t));
      Out += Count;
    });
  }

  // Each(units, count) for the pieces of units [From, To), one per block, in order.
  template <class F>
  void ForEachPiece(std::int64_t From, std::int64_t To, F Each) const {
    if (From >= To) {
      return;
    }
    auto [b, offset] = Locate(From);
    std::int64_t left = To - From;
    while (left > 0) {
      const auto& block = FBlocks[b];
      const std::size_t take =
          std::min<std::size_t>(block.size() - offset, static_cast<std::size_t>(left));
      Each(block.data() + offset, take);
      left -= static_cast<std::int64_t>(take);
      ++b;
      offset = 0;
    }
  }

  void Append(const char16_t* Units, std::size_t Count) {
    if (FBlocks.empty() || FBlocks.back().size() + Count > FBlocks.back().capacity()) {
      Insert(FSize, Units, Count);
      return;
    }
    auto& block = FBlocks.back();
    if (Count == 1) {
      block.push_back(*Units);  // within the capacity the block was taken with
    } else {
      block.insert(block.end(), Units, Units + Count);
    }
    FSums.Add(FBlocks.size() - 1, static_cast<std::int64_t>(Count));
    FSize += static_cast<std::int64_t>(Count);
  }

  void Insert(std::int64_t At, const char16_t* Units, std::size_t Count) {
    if (Count == 0) {
      return;
    }
    if (FBlocks.empty()) {
      FBlocks.emplace_back();
      NewBlock(FBlocks.back());
    }
    auto [b, offset] = Locate(At);
    if (FBlocks[b].capacity() < kBlockUnits && FBlocks[b].size() + Count > FBlocks[b].capacity()) {
      // A block trimmed after a split grows back to a whole one: its units stay as they are.
      FRoom.Take(kBlockUnits * sizeof(char16_t));
      ReserveExactly(FBlocks[b], kBlockUnits);
    }
    if (FBlocks[b].size() + Count <= kBlockUnits) {
      auto& block = FBlocks[b];
      block.insert(block.begin() + static_cast<std::ptrdiff_t>(offset), Units, Units + Count);
      FSums.Add(b, static_cast<std::int64_t>(Count));
      FSize += static_cast<std::int64_t>(Count);
      return;
    }
    // Blocks for the units and the tail they push out, all taken before any is changed.
    if (FBlocks[b].capacity() < kBlockUnits) {
      FRoom.Take(kBlockUnits * sizeof(char16_t));
      ReserveExactly(FBlocks[b], kBlockUnits);
    }
    const std::size_t tail = FBlocks[b].size() - offset;
    const std::size_t room = kBlockUnits - offset;
    const std::size_t rest = Count > room ? Count - room : 0;
    const std::size_t lastFree =
        rest == 0 ? room - Count : (kBlockUnits - rest % kBlockUnits) % kBlockUnits;
    std::size_t fresh = (rest + kBlockUnits - 1) / kBlockUnits + (tail > lastFree ? 1 : 0);
    std::vector<std::vector<char16_t>> blocks(fresh);
    for (auto& block : blocks) {
      NewBlock(block);
    }
    ReserveExactly(FBlocks, FBlocks.size() + fresh);

    auto& first = FBlocks[b];
    std::vector<char16_t> tailUnits;
    ReserveExactly(tailUnits, tail);
    tailUnits.assign(first.begin() + static_cast<std::ptrdiff_t>(offset), first.end());
    first.resize(offset);
    std::size_t done = std::min(room, Count);
    first.insert(first.end(), Units, Units + done);
    std::size_t next = 0;
    std::vector<char16_t>* last = &first;
    while (done < Count) {
      auto& block = blocks[next++];
      const std::size_t take = std::min(kBlockUnits, Count - done);
      block.insert(block.end(), Units + done, Units + done + take);
      done += take;
      last = &block;
    }
    if (last->size() + tail > kBlockUnits) {
      last = &blocks[next++];
    }
    last->insert(last->end(), tailUnits.begin(), tailUnits.end());
    blocks.resize(next);
    FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(b) + 1,
                   std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    FSize += static_cast<std::int64_t>(Count);
    Rebuild();
    // A split leaves blocks part full: each keeps an eighth of a block of room, no more, so
    // edits all over a long listing cost little more than its units.
    for (std::size_t i = b; i <= b + next && i < FBlocks.size(); ++i) {
      Trim(FBlocks[i]);
    }
  }

  static void Trim(std::vector<char16_t>& Block) {
    const std::size_t keep = std::min(kBlockUnits, Block.size() + kBlockUnits / 8);
    if (Block.capacity() <= keep) {
      return;
    }
    try {
      std::vector<char16_t> smaller;
      smaller.reserve(keep);
      smaller.assign(Block.begin(), Block.end());
      Block.swap(smaller);
    } catch (const std::bad_alloc&) {
      // Kept as it is: the room is only waste.
    }
  }

  void Erase(std::int64_t From, std::int64_t To) {
    if (From >= To) {
      return;
    }
    auto [b1, o1] = Locate(From);
    auto [b2, o2] = Locate(To);
    if (o2 == 0 && b2 > b1) {  // ends at a block's start: the end of the one before
      --b2;
      o2 = FBlocks[b2].size();
    }
    FSize -= To - From;
    if (b1 == b2) {
      auto& block = FBlocks[b1];
      block.erase(block.begin() + static_cast<std::ptrdiff_t>(o1),
                  block.begin() + static_cast<std::ptrdiff_t>(o2));
      FSums.Add(b1, -(To - From));
      MergeSmall(b1);
      return;
    }
    FBlocks[b1].resize(o1);
    auto& last = FBlocks[b2];
    last.erase(last.begin(), last.begin() + static_cast<std::ptrdiff_t>(o2));
    FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(b1) + 1,
                  FBlocks.begin() + static_cast<std::ptrdiff_t>(b2));
    std::erase_if(FBlocks, [](const std::vector<char16_t>& block) { return block.empty(); });
    Rebuild();
    if (!FBlocks.empty()) {
      MergeSmall(std::min(b1, FBlocks.size() - 1));
    }
  }

  void Clear() {
    std::vector<std::vector<char16_t>>().swap(FBlocks);
    FSize = 0;
    Rebuild();
  }

 private:
  void NewBlock(std::vector<char16_t>& Block) {
    FRoom.Take(kBlockUnits * sizeof(char16_t));
    ReserveExactly(Block, kBlockUnits);
  }

  // The block holding unit At and the offset in it; At == Size() is the last block's end.
  std::pair<std::size_t, std::size_t> Locate(std::int64_t At) const {
    if (At >= FSize) {
      return {FBlocks.size() - 1, FBlocks.back().size()};
    }
    const auto [b, before] = FSums.Find(At);
    return {b, static_cast<std::size_t>(At - before)};
  }

  // A block left small joins the one after it when both fit in one, so deletions leave no
  // trail of near-empty blocks.
  void MergeSmall(std::size_t B) {
    for (std::size_t b : {B, B > 0 ? B - 1 : B}) {
      if (b + 1 < FBlocks.size() && FBlocks[b].size() + FBlocks[b + 1].size() <= kBlockUnits &&
          (FBlocks[b].size() < kBlockUnits / 4 || FBlocks[b + 1].size() < kBlockUnits / 4)) {
        auto& block = FBlocks[b];
        if (block.capacity() < block.size() + FBlocks[b + 1].size()) {
          try {
            block.reserve(kBlockUnits);
          } catch (const std::bad_alloc&) {
            return;  // left unmerged: a removal never fails for want of memory
          }
        }
        block.insert(block.end(), FBlocks[b + 1].begin(), FBlocks[b + 1].end());
        FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(b) + 1);
        Rebuild();
        return;
      }
    }
    if (FBlocks.size() > 1 && FBlocks[B].empty()) {
      FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(B));
      Rebuild();
    }
  }

  void Rebuild() {
    std::vector<std::int64_t> sizes;
    sizes.reserve(FBlocks.size());
    for (const auto& block : FBlocks) {
      sizes.push_back(static_cast<std::int64_t>(block.size()));
    }
    FSums.Build(sizes);
  }

  TMemoryBudget& FRoom;
  std::vector<std::vector<char16_t>> FBlocks;
  TFenwick FSums;
  std::int64_t FSize = 0;
  std::int64_t FPending = 0;  // units in the last block not yet in FSums and FSize
  std::size_t FRoomStart = 0;
};

// The length of every line, as runs of equal lengths in blocks of at most kBlockRuns runs,
// with sums of lines and of spans (a line's units and its break) over the blocks. A listing of
// one-unit lines is one run however long it is.
class TLineStore final {
 public:
  static constexpr std::size_t kBlockRuns = 128;

  explicit TLineStore(TMemoryBudget& Room) : FRoom(Room) { Clear(); }

  std::int64_t Lines() const { return FLines + FPendingLines; }
  std::int64_t Units() const { return FUnits + FPendingSpans - FPendingLines; }

  // A listing's line of Length after the empty last line when it goes on the run before it,
  // with its sums left for Sync: false when it does not.
  bool TryAppendLine(std::uint32_t Length) {
    auto& runs = FBlocks.back();
    const std::size_t size = runs.size();
    if (Length == 0 ? runs.back().Count < kRunMax
                    : runs.back().Count == 1 && size >= 2 && runs[size - 2].Length == Length &&
                          runs[size - 2].Count < kRunMax) {
      ++runs[Length == 0 ? size - 1 : size - 2].Count;
      ++FPendingLines;
      FPendingSpans += static_cast<std::int64_t>(Length) + 1;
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
    return kRunMax - runs[size - 2].Count;
  }
  // Count lines of Length after the empty last line, on the run RoomFor found, with their sums
  // left for Sync.
  void AppendLines(std::uint32_t Length, std::uint32_t Count) {
    auto& runs = FBlocks.back();
    runs[runs.size() - 2].Count += Count;
    FPendingLines += Count;
    FPendingSpans += static_cast<std::int64_t>(Count) * (static_cast<std::int64_t>(Length) + 1);
  }
  void Sync() {
    if (FPendingLines != 0) {
      FLineSums.Add(FBlocks.size() - 1, FPendingLines);
      FSpanSums.Add(FBlocks.size() - 1, FPendingSpans);
      FLines += FPendingLines;
      FUnits += FPendingSpans - FPendingLines;
      FPendingLines = 0;
      FPendingSpans = 0;
    }
  }
  std::size_t Bytes() const {
    std::size_t bytes = FBlocks.capacity() * sizeof(FBlocks[0]) + FLineSums.Bytes() * 2;
    for (const auto& block : FBlocks) {
      bytes += block.capacity() * sizeof(TMemoLineRun);
    }
    return bytes;
  }

  struct TLine {
    std::int64_t Start;  // flat
    std::int64_t UnitStart;
    std::int64_t Length;
  };

  TLine Line(std::int64_t Index) const {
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

  std::int64_t LineAt(std::int64_t Position) const {
    const auto [b, spansBefore] = FSpanSums.Find(Position);
    if (b >= FBlocks.size()) {
      return FLines - 1;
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
    return FLines - 1;
  }

  // The runs of lines [First, Last].
  std::vector<TMemoLineRun> Runs(std::int64_t First, std::int64_t Last) const {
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
          PushRun(runs, run.Length, static_cast<std::uint32_t>(n));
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
  void Replace(std::int64_t First, std::int64_t Removed, std::span<const TMemoLineRun> Runs) {
    std::size_t b1 = 0;
    std::int64_t before1 = 0;
    if (First < FLines) {
      std::tie(b1, before1) = FLineSums.Find(First);
    } else {
      b1 = FBlocks.size() - 1;
      before1 = FLines - BlockLines(b1);
    }
    std::size_t b2 = b1;
    std::int64_t before2 = before1;
    if (Removed > 0 && First + Removed - 1 >= before1 + BlockLines(b1)) {
      std::tie(b2, before2) = FLineSums.Find(First + Removed - 1);
    }
    std::vector<TMemoLineRun> runs;
    ReserveExactly(runs, FBlocks[b1].size() + FBlocks[b2].size() + Runs.size() + 2);
    std::int64_t skip = First - before1;  // the lines of b1 kept before the change
    for (const TMemoLineRun& run : FBlocks[b1]) {
      if (skip <= 0) {
        break;
      }
      const auto take = static_cast<std::uint32_t>(std::min<std::int64_t>(skip, run.Count));
      PushRun(runs, run.Length, take);
      skip -= take;
    }
    for (const TMemoLineRun& run : Runs) {
      PushRun(runs, run.Length, run.Count);
    }
    std::int64_t drop = First + Removed - before2;  // the lines of b2 before the kept ones
    for (const TMemoLineRun& run : FBlocks[b2]) {
      const auto gone = static_cast<std::uint32_t>(std::clamp<std::int64_t>(drop, 0, run.Count));
      drop -= gone;
      if (gone < run.Count) {
        PushRun(runs, run.Length, run.Count - gone);
      }
    }
    // The new blocks, all taken before the old ones are let go.
    const std::size_t count =
        runs.size() <= kBlockRuns ? 1 : (runs.size() + kBlockRuns / 2 - 1) / (kBlockRuns / 2);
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
    if (count == 1 && b1 == b2) {
      FBlocks[b1] = std::move(blocks[0]);
      Update(b1);
      return;
    }
    ReserveExactly(FBlocks, FBlocks.size() + count);
    FBlocks.erase(FBlocks.begin() + static_cast<std::ptrdiff_t>(b1),
                  FBlocks.begin() + static_cast<std::ptrdiff_t>(b2) + 1);
    FBlocks.insert(FBlocks.begin() + static_cast<std::ptrdiff_t>(b1),
                   std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end()));
    Rebuild();
  }

  // The last line, which is empty, becomes a line of Length and an empty line follows it.
  void AppendLine(std::uint32_t Length) {
    auto& runs = FBlocks.back();
    // A listing's lines mostly have the length of the one before: one more in its run.
    const std::size_t size = runs.size();
    if (Length == 0 ? runs.back().Count < kRunMax
                    : runs.back().Count == 1 && size >= 2 && runs[size - 2].Length == Length &&
                          runs[size - 2].Count < kRunMax) {
      ++runs[Length == 0 ? size - 1 : size - 2].Count;
      Appended(Length);
      return;
    }
    if (runs.size() + 2 > runs.capacity()) {
      if (runs.size() + 2 > kBlockRuns) {
        const TMemoLineRun one[] = {{Length, 1}, {0, 1}};
        Replace(FLines - 1, 1, one);
        return;
      }
      FRoom.Take(kBlockRuns * sizeof(TMemoLineRun));
      ReserveExactly(runs, kBlockRuns);
    }
    if (--runs.back().Count == 0) {
      runs.pop_back();
    }
    PushRun(runs, Length, 1);
    PushRun(runs, 0, 1);
    Appended(Length);
  }

  std::int64_t LastLength() const { return FBlocks.back().back().Length; }

  void Clear() {
    FBlocks.assign(1, {{0, 1}});
    Rebuild();
  }

 private:
  void Appended(std::uint32_t Length) {
    FLineSums.Add(FBlocks.size() - 1, 1);
    FSpanSums.Add(FBlocks.size() - 1, static_cast<std::int64_t>(Length) + 1);
    FLines += 1;
    FUnits += Length;
  }

  std::int64_t BlockLines(std::size_t B) const {
    std::int64_t lines = 0;
    for (const TMemoLineRun& run : FBlocks[B]) {
      lines += run.Count;
    }
    return lines;
  }

  std::pair<std::int64_t, std::int64_t> Sums(std::size_t B) const {
    std::int64_t lines = 0;
    std::int64_t spans = 0;
    for (const TMemoLineRun& run : FBlocks[B]) {
      lines += run.Count;
      spans += static_cast<std::int64_t>(run.Count) * (run.Length + 1);
    }
    return {lines, spans};
  }

  void Update(std::size_t B) {
    const auto [lines, spans] = Sums(B);
    const std::int64_t oldLines = FLineSums.Prefix(B + 1) - FLineSums.Prefix(B);
    const std::int64_t oldSpans = FSpanSums.Prefix(B + 1) - FSpanSums.Prefix(B);
    FLineSums.Add(B, lines - oldLines);
    FSpanSums.Add(B, spans - oldSpans);
    FLines += lines - oldLines;
    FUnits += (spans - lines) - (oldSpans - oldLines);
  }

  void Rebuild() {
    std::vector<std::int64_t> lines;
    std::vector<std::int64_t> spans;
    lines.reserve(FBlocks.size());
    spans.reserve(FBlocks.size());
    FLines = 0;
    FUnits = 0;
    for (std::size_t b = 0; b < FBlocks.size(); ++b) {
      const auto [l, s] = Sums(b);
      lines.push_back(l);
      spans.push_back(s);
      FLines += l;
      FUnits += s - l;
    }
    FLineSums.Build(lines);
    FSpanSums.Build(spans);
  }

  TMemoryBudget& FRoom;
  std::vector<std::vector<TMemoLineRun>> FBlocks;
  TFenwick FLineSums;
  TFenwick FSpanSums;
  std::int64_t FLines = 1;
  std::int64_t FUnits = 0;
  // Lines and spans in the last block not yet in the sums and totals.
  std::int64_t FPendingLines = 0;
  std::int64_t FPendingSpans = 0;
};

}  // namespace

// --- TMemoFragment ---

TMemoFragment::TMemoFragment() : FRuns{{0, 1}} {}

void TMemoFragment::PushLength(std::size_t Length) {
  PushRun(FRuns, LengthOf(Length), 1);
  ++FLines;
}

TMemoFragment TMemoFragment::FromLines(std::span<const UnicodeString> Lines) {
  TMemoFragment fragment;
  if (Lines.empty()) {
    return fragment;
  }
  std::size_t units = 0;
  for (const UnicodeString& line : Lines) {
    units += line.size();
  }
  ReserveBlock(fragment.FUnits, units);
  fragment.FRuns.clear();
  fragment.FLines = 0;
  for (const UnicodeString& line : Lines) {
    fragment.FUnits += line;
    fragment.PushLength(line.size());
  }
  return fragment;
}

TMemoFragment TMemoFragment::FromLine(std::u16string_view Line) {
  TMemoFragment fragment;
  fragment.Append(Line);
  return fragment;
}

TMemoFragment TMemoFragment::FromText(std::u16string_view Text) {
  TMemoFragment fragment;
  ReserveBlock(fragment.FUnits, Text.size());
  fragment.FRuns.clear();
  fragment.FLines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c == u'\n' || c == u'\r' || c == 0x2029) {
      fragment.FUnits.append(Text.substr(start, i - start));
      fragment.PushLength(i - start);
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') {
        ++i;
      }
      start = i + 1;
    }
  }
  fragment.FUnits.append(Text.substr(start));
  fragment.PushLength(Text.size() - start);
  return fragment;
}

void TMemoFragment::AddLine(std::u16string_view Line) {
  FUnits.append(Line);
  PushLength(Line.size());
}

void TMemoFragment::Append(std::u16string_view Units) {
  if (Units.empty()) {
    return;
  }
  FUnits.append(Units);
  TMemoLineRun last = FRuns.back();
  if (--FRuns.back().Count == 0) {
    FRuns.pop_back();
  }
  PushRun(FRuns, LengthOf(last.Length + Units.size()), 1);
}

std::u16string_view TMemoFragment::Line(TMemoPos Index) const {
  if (Index < 0 || Index >= FLines) {
    throw std::out_of_range("fragment line " + std::to_string(Index));
  }
  std::size_t start = 0;
  for (const TMemoLineRun& run : FRuns) {
    if (Index < run.Count) {
      start += static_cast<std::size_t>(Index) * run.Length;
      return std::u16string_view(FUnits).substr(start, run.Length);
    }
    start += static_cast<std::size_t>(run.Count) * run.Length;
    Index -= run.Count;
  }
  return {};
}

UnicodeString TMemoFragment::PlainText() const {
  UnicodeString text;
  ReserveBlock(text, static_cast<std::size_t>(Length()));
  std::size_t start = 0;
  bool first = true;
  for (const TMemoLineRun& run : FRuns) {
    for (std::uint32_t i = 0; i < run.Count; ++i) {
      if (!first) {
        text += u'\n';
      }
      first = false;
      text.append(FUnits, start, run.Length);
      start += run.Length;
    }
  }
  return text;
}

bool TMemoFragment::operator==(const TMemoFragment& Other) const {
  return FUnits == Other.FUnits && FLines == Other.FLines &&
         std::equal(FRuns.begin(), FRuns.end(), Other.FRuns.begin(), Other.FRuns.end(),
                    [](const TMemoLineRun& a, const TMemoLineRun& b) {
                      return a.Length == b.Length && a.Count == b.Count;
                    });
}

// --- TMemoText ---

namespace {

struct TRecord {
  TMemoPos Position;
  TMemoFragment Removed;
  TMemoFragment Added;
  TMemoEdit Kind;
  std::optional<TMemoPos> UndoneCaret;  // where an undo puts the caret, when not at the end
  bool CaretAtStart = false;            // of the text removed, before the edit
};

// Two changes told as one: C's lines and positions are in the text after Held.
TMemoChange Combine(const TMemoChange& Held, const TMemoChange& C) {
  TMemoChange result;
  const auto one = [](TMemoPos f1, TMemoPos r1, TMemoPos a1, TMemoPos f2, TMemoPos r2, TMemoPos a2,
                      TMemoPos& f, TMemoPos& r, TMemoPos& a) {
    f = std::min(f1, f2);
    const TMemoPos end = std::max(f1 + a1, f2 + r2);  // in the text between the two
    r = end - a1 + r1 - f;
    a = end + a2 - r2 - f;
  };
  one(Held.FirstLine, Held.LinesRemoved, Held.LinesAdded, C.FirstLine, C.LinesRemoved, C.LinesAdded,
      result.FirstLine, result.LinesRemoved, result.LinesAdded);
  one(Held.Position, Held.Removed, Held.Added, C.Position, C.Removed, C.Added, result.Position,
      result.Removed, result.Added);
  return result;
}

}  // namespace

// Writes lines of the lengths in Runs, from their units fed in pieces, with LF between them.
class TBreakWriter final {
 public:
  TBreakWriter(std::span<const TMemoLineRun> Runs, char16_t* Out)
      : FRun(Runs.data()), FEnd(Runs.data() + Runs.size()), FOut(Out) {
    while (FRun != FEnd && FRun->Count == 0) {
      ++FRun;
    }
    if (FRun != FEnd) {
      FLinesLeft = FRun->Count - 1;
      FLeft = FRun->Length;
    }
  }

  void Feed(const char16_t* Units, std::size_t Count) {
    while (Count > 0) {
      if (FLeft == 0) {
        NextLine();
      } else if (FLeft == 1 && FRun->Length == 1 && FLinesLeft > 0) {
        // A listing's lines: each a unit after a break, in a loop with no branch.
        const std::size_t lines = std::min<std::size_t>(Count - 1, FLinesLeft);
        char16_t* out = FOut;
        *out++ = *Units++;
        // A break and a unit as one 32-bit word, the break first in memory.
        constexpr int kBreakShift = std::endian::native == std::endian::little ? 0 : 16;
        const char16_t* __restrict from = Units;
        char* __restrict to = reinterpret_cast<char*>(out);
        for (std::size_t i = 0; i < lines; ++i) {
          const std::uint32_t pair = (std::uint32_t{u'\n'} << kBreakShift) |
                                     (std::uint32_t{from[i]} << (16 - kBreakShift));
          std::memcpy(to + 4 * i, &pair, sizeof pair);
        }
        FOut = out + 2 * lines;
        Units += lines;
        Count -= lines + 1;
        FLinesLeft -= static_cast<std::uint32_t>(lines);
        FLeft = 0;
      } else {
        const std::size_t take = std::min<std::size_t>(FLeft, Count);
        std::memcpy(FOut, Units, take * sizeof(char16_t));
        FOut += take;
        Units += take;
        Count -= take;
        FLeft -= static_cast<std::uint32_t>(take);
      }
    }
  }
  // The breaks of the empty lines after the last unit.
  void Finish() {
    while (FLeft == 0 && HasNextLine()) {
      NextLine();
    }
  }

 private:
  bool HasNextLine() const {
    if (FRun == FEnd) {
      return false;
    }
    if (FLinesLeft > 0) {
      return true;
    }
    for (const TMemoLineRun* run = FRun + 1; run != FEnd; ++run) {
      if (run->Count > 0) {
        return true;
      }
    }
    return false;
  }
  void NextLine() {
    if (!HasNextLine()) {
      throw std::logic_error("memo units past the last line");
    }
    *FOut++ = u'\n';
    if (FLinesLeft > 0) {
      --FLinesLeft;
    } else {
      do {
        ++FRun;
      } while (FRun->Count == 0);
      FLinesLeft = FRun->Count - 1;
    }
    FLeft = FRun->Length;
  }

  const TMemoLineRun* FRun;
  const TMemoLineRun* FEnd;
  char16_t* FOut;
  std::uint32_t FLinesLeft = 0;  // lines of the run after the one being written
  std::uint32_t FLeft = 0;       // units of the line being written still to come
};

struct TMemoText::TData {
  TMemoryBudget Room;
  TUnitStore Units{Room};
  TLineStore Lines{Room};
  std::vector<TRecord> History;
  std::size_t Done = 0;  // records before this one are done; the rest are undone
  bool MergeOpen = false;
  TObserver Observer;
  int HoldDepth = 0;
  std::optional<TMemoChange> Held;

  std::function<int()> RoomClose;  // while a listing's room is open

  // What every entry but a listing's next line does first.
  void Flush() {
    CloseRoom();
    Units.Sync();
    Lines.Sync();
  }

  // Takes the lines written into a listing's room, as many AppendListed would have made.
  void CloseRoom() {
    if (!RoomClose) {
      return;
    }
    const std::function<int()> close = std::exchange(RoomClose, nullptr);
    const int lines = close();
    Units.EndRoom(static_cast<std::size_t>(lines));
    if (lines == 0) {
      return;
    }
    const TMemoPos line = Lines.Lines() - 1;  // the empty last line
    const TMemoPos at = Lines.Units() + line;
    Lines.AppendLines(1, static_cast<std::uint32_t>(lines));
    Tell(TMemoChange{line, 1, lines + 1, at, 0, 2 * static_cast<TMemoPos>(lines)});
  }

  void Tell(const TMemoChange& Change) {
    if (HoldDepth > 0) {
      if (!Held) {
        Held = Change;
      } else if (Change.LinesRemoved == 1 && Change.Removed == 0 &&
                 Change.FirstLine == Held->FirstLine + Held->LinesAdded - 1 &&
                 Change.Position == Held->Position + Held->Added) {
        // A listing's next line after the last one held: the held change grows by it.
        Held->LinesAdded += Change.LinesAdded - 1;
        Held->Added += Change.Added;
      } else {
        Held = Combine(*Held, Change);
      }
      return;
    }
    if (Observer) {
      Flush();  // the view reads what it was told
      Observer(Change);
    }
  }

  // The step itself, with no history.
  TMemoChange Apply(TMemoPos From, TMemoPos To, const TMemoFragment& Pieces) {
    const TMemoPos firstLine = Lines.LineAt(From);
    const TMemoPos lastLine = Lines.LineAt(To);
    const TLineStore::TLine first = Lines.Line(firstLine);
    const TLineStore::TLine last = lastLine == firstLine ? first : Lines.Line(lastLine);
    const std::int64_t head = From - first.Start;
    const std::int64_t tail = last.Start + last.Length - To;
    const std::int64_t unitFrom = first.UnitStart + head;
    const std::int64_t unitTo = last.UnitStart + (To - last.Start);

    // The new lines' lengths: the first piece joins the kept head, the last the kept tail.
    std::vector<TMemoLineRun> runs;
    ReserveExactly(runs, Pieces.FRuns.size() + 2);
    const std::span<const TMemoLineRun> pieces = Pieces.FRuns;
    const TMemoPos count = Pieces.LineCount();
    std::uint32_t firstPiece = pieces.front().Length;
    std::uint32_t lastPiece = pieces.back().Length;
    if (count == 1) {
      PushRun(runs, LengthOf(head + firstPiece + tail), 1);
    } else {
      PushRun(runs, LengthOf(head + firstPiece), 1);
      // The pieces between the first and the last, as they are.
      std::int64_t skipFirst = 1;
      std::int64_t left = count - 2;
      for (const TMemoLineRun& run : pieces) {
        std::int64_t n = run.Count;
        const std::int64_t skipped = std::min(skipFirst, n);
        skipFirst -= skipped;
        n -= skipped;
        n = std::min(n, left);
        if (n > 0) {
          PushRun(runs, run.Length, static_cast<std::uint32_t>(n));
          left -= n;
        }
      }
      PushRun(runs, LengthOf(lastPiece + tail), 1);
    }
    // Everything that may fail comes before the first change.
    // The new units go in after the old ones, which go once the index has taken the change.
    Room.Check(TUnitStore::BytesToInsert(Pieces.FUnits.size()));
    const auto added = static_cast<std::int64_t>(Pieces.FUnits.size());
    Units.Insert(unitTo, Pieces.FUnits.data(), Pieces.FUnits.size());
    try {
      Lines.Replace(firstLine, lastLine - firstLine + 1, runs);
    } catch (...) {
      Units.Erase(unitTo, unitTo + added);
      throw;
    }
    Units.Erase(unitFrom, unitTo);
    return TMemoChange{firstLine, lastLine - firstLine + 1, count, From,
                       To - From, Pieces.Length()};
  }

  // The stock document's rules: a key's own edit (typing with no selection, Backspace or
  // Delete of one character) merges into the step before it by where it falls, whatever moved
  // the caret in between; any other edit (a paste, a cut, a selection's removal, an input
  // method's commit) is a step of its own. Typing merges when it goes on where the step before
  // it, of either sort, put text that did not end with a break; a removal merges into a key's
  // removal before it that it touches on either side (so Backspace and Delete join one run).
  // A break typed or removed is a step of its own.
  enum class TMerge { mgNone, mgAppendAdded, mgAppendRemoved, mgPrependRemoved };

  static bool KeyInserts(const TRecord& R) {
    return R.Kind == TMemoEdit::meTyping && R.Removed.Length() == 0 && R.Added.LineCount() == 1 &&
           R.Added.Length() > 0;
  }
  static bool KeyRemoves(const TRecord& R) {
    return (R.Kind == TMemoEdit::meBackspace || R.Kind == TMemoEdit::meDelete) &&
           R.Added.Length() == 0 && R.Removed.LineCount() == 1 && R.Removed.Length() > 0;
  }

  TMerge Merges(const TRecord& Last, const TRecord& Next) const {
    if (!MergeOpen) {
      return TMerge::mgNone;
    }
    if (KeyInserts(Next)) {
      const bool open = !Last.Added.Units().empty() && Last.Added.Runs().back().Length > 0;
      return open && Next.Position == Last.Position + Last.Added.Length() ? TMerge::mgAppendAdded
                                                                          : TMerge::mgNone;
    }
    if (KeyRemoves(Next) && KeyRemoves(Last)) {
      if (Next.Position == Last.Position) {
        return TMerge::mgAppendRemoved;
      }
      if (Next.Position + Next.Removed.Length() == Last.Position) {
        return TMerge::mgPrependRemoved;
      }
    }
    return TMerge::mgNone;
  }

  void Record(TRecord Next) {
    History.resize(Done);
    const TMerge merge = History.empty() ? TMerge::mgNone : Merges(History.back(), Next);
    if (merge == TMerge::mgNone) {
      History.push_back(std::move(Next));
      Done = History.size();
      MergeOpen = true;
      return;
    }
    TRecord& last = History.back();
    switch (merge) {
      case TMerge::mgAppendAdded:
        last.Added.Append(Next.Added.FUnits);
        return;
      case TMerge::mgAppendRemoved:
        last.Removed.Append(Next.Removed.FUnits);
        return;
      case TMerge::mgPrependRemoved:
        Next.Removed.Append(last.Removed.FUnits);
        last.Removed = std::move(Next.Removed);
        last.Position = Next.Position;
        return;
      case TMerge::mgNone:
        break;
    }
  }
};

TMemoText::TMemoText() : FData(std::make_unique<TData>()) {}
TMemoText::~TMemoText() = default;

TMemoPos TMemoText::LineCount() const {
  FData->CloseRoom();
  return FData->Lines.Lines();
}
TMemoPos TMemoText::Length() const {
  FData->CloseRoom();
  return FData->Lines.Units() + FData->Lines.Lines() - 1;
}
TMemoPos TMemoText::Units() const {
  FData->CloseRoom();
  return FData->Lines.Units();
}

TMemoPos TMemoText::LineStart(TMemoPos Line) const {
  FData->Flush();
  if (Line < 0 || Line >= LineCount()) {
    throw std::out_of_range("memo line " + std::to_string(Line));
  }
  return FData->Lines.Line(Line).Start;
}

TMemoPos TMemoText::LineLength(TMemoPos Line) const {
  FData->Flush();
  if (Line == LineCount() - 1) {
    return FData->Lines.LastLength();  // what a listing asks before each line
  }
  if (Line < 0 || Line >= LineCount()) {
    throw std::out_of_range("memo line " + std::to_string(Line));
  }
  return FData->Lines.Line(Line).Length;
}

TMemoPos TMemoText::LineAt(TMemoPos Position) const {
  FData->Flush();
  return FData->Lines.LineAt(std::clamp<TMemoPos>(Position, 0, Length()));
}

void TMemoText::CopyUnits(TMemoPos From, TMemoPos To, char16_t* Out) const {
  FData->Flush();
  if (From >= To) {
    return;
  }
  const TMemoPos line = LineAt(From);
  const TLineStore::TLine place = FData->Lines.Line(line);
  if (From < place.Start || To > place.Start + place.Length) {
    throw std::out_of_range("memo units " + std::to_string(From) + ".." + std::to_string(To) +
                            " are not within one line");
  }
  FData->Units.Copy(place.UnitStart + (From - place.Start), place.UnitStart + (To - place.Start),
                    Out);
}

UnicodeString TMemoText::UnitsOf(TMemoPos From, TMemoPos To) const {
  UnicodeString units;
  if (From < To) {
    ReserveBlock(units, static_cast<std::size_t>(To - From));
    units.resize(static_cast<std::size_t>(To - From));
    CopyUnits(From, To, units.data());
  }
  return units;
}

UnicodeString TMemoText::Line(TMemoPos Line) const {
  const TMemoPos start = LineStart(Line);
  return UnitsOf(start, start + LineLength(Line));
}

std::vector<TMemoLineRun> TMemoText::RunsOf(TMemoPos From, TMemoPos To) const {
  FData->Flush();
  const TMemoPos firstLine = LineAt(From);
  const TMemoPos lastLine = LineAt(To);
  std::vector<TMemoLineRun> runs = FData->Lines.Runs(firstLine, lastLine);
  // The first and last lines are cut at From and To.
  const auto cut = [&runs](bool front, std::uint32_t length) {
    TMemoLineRun& run = front ? runs.front() : runs.back();
    if (run.Count == 1) {
      run.Length = length;
      return;
    }
    --run.Count;
    const TMemoLineRun one{length, 1};
    runs.insert(front ? runs.begin() : runs.end(), one);
  };
  const TLineStore::TLine first = FData->Lines.Line(firstLine);
  const TLineStore::TLine last = FData->Lines.Line(lastLine);
  if (firstLine == lastLine) {
    runs.assign(1, TMemoLineRun{static_cast<std::uint32_t>(To - From), 1});
  } else {
    cut(true, static_cast<std::uint32_t>(first.Start + first.Length - From));
    cut(false, static_cast<std::uint32_t>(To - last.Start));
  }
  return runs;
}

TMemoFragment TMemoText::Fragment(TMemoPos From, TMemoPos To) const {
  FData->Flush();
  From = std::clamp<TMemoPos>(From, 0, Length());
  To = std::clamp<TMemoPos>(To, From, Length());
  TMemoFragment fragment;
  const TLineStore::TLine first = FData->Lines.Line(LineAt(From));
  const TLineStore::TLine last = FData->Lines.Line(LineAt(To));
  const std::int64_t unitFrom = first.UnitStart + (From - first.Start);
  const std::int64_t unitTo = last.UnitStart + (To - last.Start);
  ReserveBlock(fragment.FUnits, static_cast<std::size_t>(unitTo - unitFrom));
  fragment.FUnits.resize(static_cast<std::size_t>(unitTo - unitFrom));
  FData->Units.Copy(unitFrom, unitTo, fragment.FUnits.data());
  fragment.FRuns = RunsOf(From, To);
  fragment.FLines = LineAt(To) - LineAt(From) + 1;
  return fragment;
}

UnicodeString TMemoText::Text(TMemoPos From, TMemoPos To) const {
  From = std::clamp<TMemoPos>(From, 0, Length());
  To = std::clamp<TMemoPos>(To, From, Length());
  UnicodeString text;
  ReserveBlock(text, static_cast<std::size_t>(To - From));
  text.resize(static_cast<std::size_t>(To - From));
  CopyText(From, To, text.data());
  return text;
}

void TMemoText::CopyText(TMemoPos From, TMemoPos To, char16_t* Out) const {
  FData->Flush();
  if (From < 0 || From > To || To > Length()) {
    throw std::out_of_range("memo range " + std::to_string(From) + ".." + std::to_string(To) +
                            " outside 0.." + std::to_string(Length()));
  }
  const std::vector<TMemoLineRun> runs = RunsOf(From, To);
  const TLineStore::TLine first = FData->Lines.Line(LineAt(From));
  const TLineStore::TLine last = FData->Lines.Line(LineAt(To));
  const std::int64_t unitFrom = first.UnitStart + (From - first.Start);
  const std::int64_t unitTo = last.UnitStart + (To - last.Start);
  TBreakWriter writer(runs, Out);
  FData->Units.ForEachPiece(unitFrom, unitTo, [&](const char16_t* units, std::size_t count) {
    writer.Feed(units, count);
  });
  writer.Finish();
}

void TMemoText::Replace(TMemoPos From, TMemoPos To, const TMemoFragment& Pieces, TMemoEdit Kind,
                        std::optional<TMemoPos> Caret, std::optional<TMemoPos> /*Anchor*/) {
  FData->Flush();
  if (From < 0 || From > To || To > Length()) {
    throw std::out_of_range("memo range " + std::to_string(From) + ".." + std::to_string(To) +
                            " outside 0.." + std::to_string(Length()));
  }
  if (From == To && Pieces.Length() == 0) {
    return;  // nothing to change, tell or undo
  }
  if (Kind == TMemoEdit::meProgram) {
    const TMemoChange change = FData->Apply(From, To, Pieces);
    ClearHistory();
    FData->Tell(change);
    return;
  }
  // The step's record keeps its own copy of the pieces, checked as the rest.
  FData->Room.Check(BytesFor(Pieces.Units().size(), sizeof(char16_t)) +
                    BytesFor(Pieces.Runs().size(), sizeof(TMemoLineRun)));
  TRecord record{From, Fragment(From, To), Pieces, Kind, std::nullopt};
  record.CaretAtStart = From < To && Caret && *Caret == From;
  if (Kind == TMemoEdit::meInputMethod && Caret && *Caret != From) {
    record.UndoneCaret = *Caret;
  } else if (Kind == TMemoEdit::mePaste && To == 0) {
    // The undo restores this very text, so the place is known now.
    record.UndoneCaret = std::min(LineLength(0) + 1, Length());
  }
  if (FData->Done + 1 > FData->History.capacity()) {
    ReserveExactly(FData->History, std::max<std::size_t>(16, FData->History.capacity() * 2));
  }
  const TMemoChange change = FData->Apply(From, To, Pieces);
  FData->Record(std::move(record));
  FData->Tell(change);
}

void TMemoText::Clear() {
  FData->Flush();
  const TMemoChange change{0, LineCount(), 1, 0, Length(), 0};
  FData->Units.Clear();
  FData->Lines.Clear();
  ClearHistory();
  FData->Tell(change);
}

void TMemoText::AppendLine(std::u16string_view Line) {
  if (FData->Lines.LastLength() != 0) {
    throw std::logic_error("AppendLine after a line that is not empty");
  }
  AppendListed(Line);
}

TMemoPos TMemoText::AppendListed(std::u16string_view Line) {
  TData& d = *FData;
  d.CloseRoom();
  if (d.Lines.LastLength() != 0) {
    // The user's last line has no break after it yet.
    TMemoFragment pieces;
    pieces.AddLine(Line);
    pieces.AddLine(u"");
    Replace(Length(), Length(), pieces, TMemoEdit::meProgram);
    return LineCount() - 2;
  }
  const TMemoPos line = d.Lines.Lines() - 1;
  const TMemoPos at = d.Lines.Units() + line;
  if (Line.size() == 1 && d.Lines.TryAppendLine(1)) {
    if (!d.Units.TryAppend(Line[0])) {
      d.Flush();
      try {
        d.Units.Append(Line.data(), 1);
      } catch (...) {
        d.Lines.Sync();
        d.Lines.Replace(line, 2, std::array{TMemoLineRun{0, 1}});  // the line goes again
        throw;
      }
    }
    if (!d.History.empty()) {
      ClearHistory();
    }
    d.Tell(TMemoChange{line, 1, 2, at, 0, 2});
    return line;
  }
  d.Flush();
  const std::uint32_t length = LengthOf(Line.size());
  d.Units.Append(Line.data(), Line.size());
  try {
    d.Lines.AppendLine(length);
  } catch (...) {
    d.Units.Erase(d.Units.Size() - length, d.Units.Size());
    throw;
  }
  if (!d.History.empty()) {
    ClearHistory();
  }
  d.Tell(TMemoChange{line, 1, 2, at, 0, static_cast<TMemoPos>(length) + 1});
  return line;
}

std::optional<TMemoText::TListingRoom> TMemoText::OpenListingRoom(std::function<int()> Close) {
  TData& d = *FData;
  d.CloseRoom();
  if (d.HoldDepth == 0 || !d.History.empty()) {
    return std::nullopt;
  }
  const std::uint32_t lines = d.Lines.RoomFor(1);
  if (lines == 0 || !d.Units.HasRoom(1)) {
    return std::nullopt;
  }
  auto [next, end] = d.Units.BeginRoom();
  if (static_cast<std::size_t>(end - next) > lines) {
    end = next + lines;
  }
  d.RoomClose = std::move(Close);
  return TListingRoom{next, end};
}

void TMemoText::CloseListingRoom() {
  FData->CloseRoom();
}

void TMemoText::BreakMerge() {
  FData->MergeOpen = false;
}

std::optional<TMemoStep> TMemoText::Undo() {
  FData->Flush();
  if (FData->Done == 0) {
    return std::nullopt;
  }
  const TRecord& record = FData->History[FData->Done - 1];
  const TMemoChange change =
      FData->Apply(record.Position, record.Position + record.Added.Length(), record.Removed);
  --FData->Done;
  FData->MergeOpen = false;
  FData->Tell(change);
  const TMemoPos end = record.Position + record.Removed.Length();
  const TMemoPos caret = std::min(record.UndoneCaret.value_or(end), Length());
  return TMemoStep{record.Position, end, caret, caret, record.CaretAtStart};
}

std::optional<TMemoStep> TMemoText::Redo() {
  FData->Flush();
  if (FData->Done == FData->History.size()) {
    return std::nullopt;
  }
  const TRecord& record = FData->History[FData->Done];
  const TMemoChange change =
      FData->Apply(record.Position, record.Position + record.Removed.Length(), record.Added);
  ++FData->Done;
  FData->MergeOpen = false;
  FData->Tell(change);
  const TMemoPos end = record.Position + record.Added.Length();
  return TMemoStep{record.Position, end, end, end, false};
}

bool TMemoText::IsUndoAvailable() const {
  return FData->Done > 0;
}
bool TMemoText::IsRedoAvailable() const {
  return FData->Done < FData->History.size();
}

void TMemoText::ClearHistory() {
  std::vector<TRecord>().swap(FData->History);
  FData->Done = 0;
  FData->MergeOpen = false;
}

void TMemoText::SetObserver(TObserver Observer) {
  FData->Observer = std::move(Observer);
}

void TMemoText::HoldChanges() {
  if (FData->HoldDepth++ == 0) {
    FData->Room.Open();
  }
}

void TMemoText::ReleaseChanges() {
  FData->Flush();
  if (FData->HoldDepth == 0 || --FData->HoldDepth > 0) {
    return;
  }
  FData->Room.Close();
  if (std::optional<TMemoChange> held = std::exchange(FData->Held, std::nullopt)) {
    FData->Tell(*held);
  }
}

bool TMemoText::ChangesHeld() const {
  return FData->HoldDepth > 0;
}

std::size_t TMemoText::BytesUsed() const {
  FData->Flush();
  std::size_t bytes =
      FData->Units.Bytes() + FData->Lines.Bytes() + FData->History.capacity() * sizeof(TRecord);
  for (const TRecord& record : FData->History) {
    bytes +=
        (record.Removed.Units().capacity() + record.Added.Units().capacity()) * sizeof(char16_t) +
        (record.Removed.Runs().size() + record.Added.Runs().size()) * sizeof(TMemoLineRun);
  }
  return bytes;
}
