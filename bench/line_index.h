#pragma once

#include <span>
#include <vector>

// How many lines each paragraph of a text holds, summed in a Fenwick tree: which paragraph
// holds line i and how many lines come before paragraph p cost O(log n). A paragraph whose
// count changes costs O(log n), and so does each paragraph added or removed at the end;
// elsewhere paragraphs added or removed rebuild the sums in O(n), which for a listing is
// n / (lines per paragraph).
class TLineIndex final {
 public:
  struct TPlace {
    int Paragraph;
    int Line;  // within the paragraph
  };

  int Paragraphs() const { return static_cast<int>(FCounts.size()); }
  int Lines() const { return FTotal; }
  int LinesIn(int Paragraph) const { return FCounts[static_cast<std::size_t>(Paragraph)]; }
  // Lines in the paragraphs before Paragraph; Paragraphs() gives Lines().
  int LinesBefore(int Paragraph) const;
  // The paragraph that holds Line, 0 <= Line < Lines().
  TPlace Find(int Line) const;

  void Assign(std::vector<int> Counts);
  // Paragraphs [First, First + Removed) become paragraphs of these counts.
  void Replace(int First, int Removed, std::span<const int> Counts);

 private:
  void Append(int Count);
  void Rebuild();

  std::vector<int> FCounts;
  std::vector<int> FTree;  // FTree[i - 1] sums the counts of (i - lowbit(i), i]
  int FTotal = 0;
};
