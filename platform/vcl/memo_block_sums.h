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
  void Build(std::span<const std::int64_t> Values) {
    Build(Values.size(), [Values](std::size_t I) { return Values[I]; });
  }
  // The sums of Count values, ValueOf(i) the i-th. Takes no memory for a Count Reserve has
  // taken room for; otherwise a failure leaves the sums as they were.
  template <class F>
  void Build(std::size_t Count, F ValueOf);
  // Takes room for the sums of Count values, so a Build of them cannot fail.
  void Reserve(std::size_t Count);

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

template <class F>
void TMemoBlockSums::Build(std::size_t Count, F ValueOf) {
  Reserve(Count);
  const std::size_t tree = Count == 0 ? 0 : Count - 1;
  FTree.resize(tree);  // within the room taken
  FCount = Count;
  FLast = Count == 0 ? 0 : ValueOf(Count - 1);
  FBeforeLast = 0;
  for (std::size_t i = 0; i < tree; ++i) {
    FTree[i] = ValueOf(i);
  }
  for (std::size_t i = 1; i <= tree; ++i) {
    FBeforeLast += ValueOf(i - 1);
    const std::size_t parent = i + (i & (~i + 1));
    if (parent <= tree) {
      FTree[parent - 1] += FTree[i - 1];
    }
  }
}
