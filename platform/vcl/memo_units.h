#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "memo_block_sums.h"
#include "memory.h"

// Every line's units of a memo's text one after another, with no breaks, in blocks of at most
// kBlockUnits, each taken whole, so a listing grows with no copy of what it holds and an edit
// moves at most one block's units. Every block is counted against the budget before it is
// taken: a step that does not fit throws EOutOfMemory before anything changes.
class TMemoUnits final {
 public:
  static constexpr std::size_t kBlockUnits = 32768;

  explicit TMemoUnits(TMemoryBudget& Room) : FRoom(Room) {}

  std::int64_t Size() const { return FSums.Total(); }

  // A listing's unit, into the last block's room: false when the block is full.
  bool TryAppend(char16_t Unit) {
    if (FBlocks.empty() || FBlocks.back().size() == FBlocks.back().capacity()) {
      return false;
    }
    FBlocks.back().push_back(Unit);  // within the capacity the block was taken with
    FSums.AddToLast(1);
    return true;
  }
  // Count units after the last one, into the last block when they fit, else into new blocks.
  void Append(const char16_t* Units, std::size_t Count);
  void Insert(std::int64_t At, const char16_t* Units, std::size_t Count);
  void Erase(std::int64_t From, std::int64_t To);
  // Keeps the whole blocks as spares, so the listing that follows a Clear writes into pages the
  // system has already given: a spare is the memo's own memory, taken again with no check.
  void Clear();
  // Gives the spares a Clear kept back to the heap.
  void DropSpares() { std::vector<TBlock>().swap(FSpares); }

  // The last block's free room, for units written straight into it: between BeginRoom and
  // EndRoom the block holds its whole capacity, and units [Size(), Size() + written) can be
  // read as the others; EndRoom says how many were written.
  bool HasRoom(std::size_t Count) const {
    return !FBlocks.empty() && FBlocks.back().capacity() - FBlocks.back().size() >= Count;
  }
  std::pair<char16_t*, char16_t*> BeginRoom();
  void EndRoom(std::size_t Written);

  void Copy(std::int64_t From, std::int64_t To, char16_t* Out) const;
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

  // What Insert of Count units takes at most, to check before the step starts.
  static std::size_t BytesToInsert(std::size_t Count) {
    return BytesFor(Count / kBlockUnits + 2, kBlockUnits * sizeof(char16_t));
  }
  std::size_t Bytes() const;
  std::size_t Blocks() const { return FBlocks.size(); }

 private:
  // Grows within its capacity with its units left as they are: a listing's room is written
  // unit by unit, so zeroing it first would write each unit twice.
  template <class T>
  struct TUnzeroedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
      using other = TUnzeroedAllocator<U>;
    };
    TUnzeroedAllocator() = default;
    template <class U>
    explicit TUnzeroedAllocator(const TUnzeroedAllocator<U>&) noexcept {}
    template <class U, class... A>
    void construct(U* At, A&&... Args) {
      ::new (static_cast<void*>(At)) U(std::forward<A>(Args)...);
    }
    template <class U>
    void construct(U* At) noexcept {
      ::new (static_cast<void*>(At)) U;
    }
  };
  using TBlock = std::vector<char16_t, TUnzeroedAllocator<char16_t>>;

  void NewBlock(TBlock& Block);
  static void Trim(TBlock& Block);
  // The block holding unit At and the offset in it; from the last block's start on, the last
  // block, so an open room's units are found too.
  std::pair<std::size_t, std::size_t> Locate(std::int64_t At) const {
    if (At >= FSums.BeforeLast()) {
      return {FBlocks.size() - 1, static_cast<std::size_t>(At - FSums.BeforeLast())};
    }
    const auto [b, before] = FSums.Find(At);
    return {b, static_cast<std::size_t>(At - before)};
  }
  void MergeSmall(std::size_t B);
  void Rebuild();

  TMemoryBudget& FRoom;
  std::vector<TBlock> FBlocks;
  TMemoBlockSums FSums;
  std::size_t FRoomStart = 0;
  std::vector<TBlock> FSpares;  // whole and empty
};
