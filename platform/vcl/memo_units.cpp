#include "memo_units.h"

#include <cstring>
#include <iterator>
#include <new>

void TMemoUnits::Append(const char16_t* Units, std::size_t Count) {
  if (FBlocks.empty() || FBlocks.back().size() + Count > FBlocks.back().capacity()) {
    Insert(Size(), Units, Count);
    return;
  }
  auto& block = FBlocks.back();
  if (Count == 1) {
    block.push_back(*Units);  // within the capacity the block was taken with
  } else {
    block.insert(block.end(), Units, Units + Count);
  }
  FSums.AddToLast(static_cast<std::int64_t>(Count));
}

void TMemoUnits::Insert(std::int64_t At, const char16_t* Units, std::size_t Count) {
  if (Count == 0) {
    return;
  }
  if (FBlocks.empty()) {
    TBlock block;
    NewBlock(block);
    FSums.Reserve(1);
    FBlocks.reserve(1);
    FBlocks.push_back(std::move(block));
    Rebuild();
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
  std::vector<TBlock> blocks(fresh);
  for (auto& block : blocks) {
    NewBlock(block);
  }
  ReserveExactly(FBlocks, FBlocks.size() + fresh);
  FSums.Reserve(FBlocks.size() + fresh);

  auto& first = FBlocks[b];
  std::vector<char16_t> tailUnits;
  ReserveExactly(tailUnits, tail);
  tailUnits.assign(first.begin() + static_cast<std::ptrdiff_t>(offset), first.end());
  first.resize(offset);
  std::size_t done = std::min(room, Count);
  first.insert(first.end(), Units, Units + done);
  std::size_t next = 0;
  TBlock* last = &first;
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
  Rebuild();
  // A split leaves blocks part full: each keeps an eighth of a block of room, no more, so
  // edits all over a long listing cost little more than its units.
  for (std::size_t i = b; i <= b + next && i < FBlocks.size(); ++i) {
    Trim(FBlocks[i]);
  }
}

void TMemoUnits::Trim(TBlock& Block) {
  const std::size_t keep = std::min(kBlockUnits, Block.size() + kBlockUnits / 8);
  if (Block.capacity() <= keep) {
    return;
  }
  try {
    TBlock smaller;
    smaller.reserve(keep);
    smaller.assign(Block.begin(), Block.end());
    Block.swap(smaller);
  } catch (const std::bad_alloc&) {
    // Kept as it is: the room is only waste.
  }
}

void TMemoUnits::Erase(std::int64_t From, std::int64_t To) {
  if (From >= To) {
    return;
  }
  auto [b1, o1] = Locate(From);
  auto [b2, o2] = Locate(To);
  if (o2 == 0 && b2 > b1) {  // ends at a block's start: the end of the one before
    --b2;
    o2 = FBlocks[b2].size();
  }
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
  std::erase_if(FBlocks, [](const TBlock& block) { return block.empty(); });
  Rebuild();
  if (!FBlocks.empty()) {
    MergeSmall(std::min(b1, FBlocks.size() - 1));
  }
}

void TMemoUnits::Clear() {
  try {
    FSpares.reserve(FSpares.size() + FBlocks.size());
    for (TBlock& block : FBlocks) {
      if (block.capacity() == kBlockUnits) {
        block.clear();
        FSpares.push_back(std::move(block));
      }
    }
  } catch (const std::bad_alloc&) {
    // None kept: the next listing takes fresh blocks.
  }
  std::vector<TBlock>().swap(FBlocks);
  Rebuild();
}

void TMemoUnits::NewBlock(TBlock& Block) {
  if (!FSpares.empty()) {
    Block.swap(FSpares.back());
    FSpares.pop_back();
    return;
  }
  FRoom.Take(kBlockUnits * sizeof(char16_t));
  ReserveExactly(Block, kBlockUnits);
}

// A block left small joins the one after it when both fit in one, so deletions leave no
// trail of near-empty blocks.
void TMemoUnits::MergeSmall(std::size_t B) {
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

void TMemoUnits::Rebuild() {
  FSums.Build(FBlocks.size(),
              [this](std::size_t B) { return static_cast<std::int64_t>(FBlocks[B].size()); });
}

std::pair<char16_t*, char16_t*> TMemoUnits::BeginRoom() {
  auto& block = FBlocks.back();
  FRoomStart = block.size();
  block.resize(block.capacity());  // within the capacity: no block is taken
  return {block.data() + FRoomStart, block.data() + block.size()};
}

void TMemoUnits::EndRoom(std::size_t Written) {
  FBlocks.back().resize(FRoomStart + Written);
  FSums.AddToLast(static_cast<std::int64_t>(Written));
}

void TMemoUnits::Copy(std::int64_t From, std::int64_t To, char16_t* Out) const {
  ForEachPiece(From, To, [&Out](const char16_t* Units, std::size_t Count) {
    std::memcpy(Out, Units, Count * sizeof(char16_t));
    Out += Count;
  });
}

std::size_t TMemoUnits::Bytes() const {
  std::size_t bytes = FBlocks.capacity() * sizeof(FBlocks[0]) + FSums.Bytes() +
                      FSpares.capacity() * sizeof(TBlock) +
                      FSpares.size() * kBlockUnits * sizeof(char16_t);
  for (const auto& block : FBlocks) {
    bytes += block.capacity() * sizeof(char16_t);
  }
  return bytes;
}
