/*
 * Finds paragraphs and lines from partial sums kept beside the raw counts. Lookups read only the
 * tree, so each edit must leave FCounts, FTree and FTotal in step. Replace adds deltas when the
 * number of paragraphs is unchanged, cuts and appends at the end, and rebuilds otherwise.
 */
#include "line_index.h"

#include <bit>
#include <numeric>

int TLineIndex::LinesBefore(int Paragraph) const {
  int sum = 0;
  // Each turn clears the lowest set bit: 6 adds node 6 (paragraphs 4 and 5), then node 4 (0 to 3).
  for (auto i = static_cast<unsigned>(Paragraph); i > 0; i &= i - 1) {
    sum += FTree[i - 1];
  }
  return sum;
}

TLineIndex::TPlace TLineIndex::Find(int Line) const {
  const auto n = static_cast<unsigned>(FTree.size());
  unsigned position = 0;
  int rest = Line;
  for (unsigned step = n == 0 ? 0 : std::bit_floor(n); step > 0; step >>= 1) {
    if (position + step <= n && FTree[position + step - 1] <= rest) {
      position += step;
      rest -= FTree[position - 1];
    }
  }
  return {static_cast<int>(position), rest};
}

void TLineIndex::Assign(std::vector<int> Counts) {
  FCounts = std::move(Counts);
  Rebuild();
}

void TLineIndex::Replace(int First, int Removed, std::span<const int> Counts) {
  const auto first = FCounts.begin() + First;
  if (static_cast<std::size_t>(Removed) == Counts.size()) {
    for (std::size_t k = 0; k < Counts.size(); ++k) {
      const int delta = Counts[k] - first[static_cast<std::ptrdiff_t>(k)];
      if (delta == 0) {
        continue;
      }
      first[static_cast<std::ptrdiff_t>(k)] = Counts[k];
      FTotal += delta;
      // Visits just the nodes whose range covers this paragraph: index 2 of 8 updates nodes 3, 4
      // and 8.
      for (unsigned i = static_cast<unsigned>(First) + static_cast<unsigned>(k) + 1;
           i <= FTree.size(); i += i & -i) {
        FTree[i - 1] += delta;
      }
    }
    return;
  }
  if (First + Removed == Paragraphs()) {
    // At the end, where a text grows: the sums before First stay as they are.
    FTotal -= Lines() - LinesBefore(First);
    FCounts.resize(static_cast<std::size_t>(First));
    FTree.resize(static_cast<std::size_t>(First));
    for (int count : Counts) {
      Append(count);
    }
    return;
  }
  const auto at = FCounts.erase(first, first + Removed);
  FCounts.insert(at, Counts.begin(), Counts.end());
  Rebuild();
}

void TLineIndex::Append(int Count) {
  FCounts.push_back(Count);
  const auto i = static_cast<unsigned>(FCounts.size());
  // Node i sums (i - lowbit(i), i]: this count and the nodes already there below it.
  FTree.push_back(Count + LinesBefore(static_cast<int>(i - 1)) -
                  LinesBefore(static_cast<int>(i - (i & -i))));
  FTotal += Count;
}

void TLineIndex::Rebuild() {
  FTree = FCounts;
  const auto n = static_cast<unsigned>(FTree.size());
  // Ascending order makes node i complete before its parent takes it in.
  for (unsigned i = 1; i <= n; ++i) {
    const unsigned parent = i + (i & -i);
    if (parent <= n) {
      FTree[parent - 1] += FTree[i - 1];
    }
  }
  FTotal = std::accumulate(FCounts.begin(), FCounts.end(), 0);
}
