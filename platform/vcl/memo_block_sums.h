#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

// Sums of a value per block over a list of blocks: a Fenwick tree over every block but the
// last, whose value is kept apart. Changing, summing a prefix and finding cost O(log n); the
// last block, the one a listing grows, costs O(1) to change, so a listing needs no sums brought
// up to date later.
class TMemoBlockSums final {
 public:
  void Build(std::span<const std::int64_t> Values);

  std::size_t Size() const { return FCount; }
  std::int64_t Total() const { return FBeforeLast + FLast; }
  // Where the last block starts: the sum of every value but its own.
  std::int64_t BeforeLast() const { return FBeforeLast; }
  std::int64_t Value(std::size_t Index) const;

  void Add(std::size_t Index, std::int64_t Delta);
  void AddToLast(std::int64_t Delta) { FLast += Delta; }
  // The sum of the first Count values.
  std::int64_t Prefix(std::size_t Count) const;
  // The first block whose prefix sum passes Value, and the sum before it; Size() and Total()
  // when none does.
  std::pair<std::size_t, std::int64_t> Find(std::int64_t Value) const;

  std::size_t Bytes() const { return FTree.capacity() * sizeof(std::int64_t); }

 private:
  std::vector<std::int64_t> FTree;  // over blocks [0, Size() - 1)
  std::size_t FCount = 0;
  std::int64_t FBeforeLast = 0;
  std::int64_t FLast = 0;
};
