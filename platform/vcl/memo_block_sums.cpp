#include "memo_block_sums.h"

namespace {

std::size_t LowBit(std::size_t I) {
  return I & (~I + 1);
}

}  // namespace

void TMemoBlockSums::Reserve(std::size_t Count) {
  if (Count > FTree.capacity() + 1) {
    std::vector<std::int64_t> tree;
    tree.reserve(Count - 1);
    tree.assign(FTree.begin(), FTree.end());
    FTree.swap(tree);
  }
}

std::int64_t TMemoBlockSums::Value(std::size_t Index) const {
  return Index + 1 == FCount ? FLast : Prefix(Index + 1) - Prefix(Index);
}

void TMemoBlockSums::Add(std::size_t Index, std::int64_t Delta) {
  if (Index + 1 == FCount) {
    FLast += Delta;
    return;
  }
  FBeforeLast += Delta;
  for (std::size_t i = Index + 1; i <= FTree.size(); i += LowBit(i)) {
    FTree[i - 1] += Delta;
  }
}

std::int64_t TMemoBlockSums::Prefix(std::size_t Count) const {
  if (Count >= FTree.size()) {
    return Count > FTree.size() ? Total() : FBeforeLast;
  }
  std::int64_t sum = 0;
  for (std::size_t i = Count; i > 0; i -= LowBit(i)) {
    sum += FTree[i - 1];
  }
  return sum;
}

std::pair<std::size_t, std::int64_t> TMemoBlockSums::Find(std::int64_t Value) const {
  if (Value >= FBeforeLast) {
    return FCount > 0 && Value < Total() ? std::pair{FCount - 1, FBeforeLast}
                                         : std::pair{FCount, Total()};
  }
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
