#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <vector>

#include "memory.h"
#include "system.h"

// A position or a count in a memo's text. Positions are flat: line i starts at LineStart(i),
// and the break between two lines counts as one position.
using TMemoPos = std::ptrdiff_t;

// Lines of one length, one after another: the unit of the compact line lists of the memo.
struct TMemoLineRun {
  std::uint32_t Length;
  std::uint32_t Count;
};

inline constexpr std::uint32_t kMemoRunMax = std::numeric_limits<std::uint32_t>::max();

// Count lines of Length after the last run, on it when it is of that length.
inline void PushLineRun(std::vector<TMemoLineRun>& Runs, std::uint32_t Length,
                        std::uint32_t Count) {
  while (Count > 0) {
    if (!Runs.empty() && Runs.back().Length == Length && Runs.back().Count < kMemoRunMax) {
      const std::uint32_t take = std::min(kMemoRunMax - Runs.back().Count, Count);
      Runs.back().Count += take;
      Count -= take;
    } else {
      Runs.push_back({Length, Count});
      Count = 0;
    }
  }
}

// A line's length as a run holds it; EOutOfMemory for a line of 4G units, which no position
// the view uses could reach anyway.
inline std::uint32_t LineLengthOf(std::size_t Length) {
  if (Length >= kMemoRunMax) {
    throw EOutOfMemory();
  }
  return static_cast<std::uint32_t>(Length);
}

// Lines to put into a memo's text: a list of line pieces, so a unit U+000A inside a line is
// never taken for a break. The empty fragment is one empty line, as "" holds no break.
class TMemoFragment final {
 public:
  TMemoFragment();

  static TMemoFragment FromLines(std::span<const UnicodeString> Lines);
  static TMemoFragment FromLine(std::u16string_view Line);
  // User text split as the stock multi-line edit splits it: CR LF, LF, CR and U+2029 end a
  // line; U+2028 does not (it is a unit of the line, as in a stock paragraph).
  static TMemoFragment FromText(std::u16string_view Text);

  // Starts a new line after the last one, holding Line.
  void AddLine(std::u16string_view Line);
  // Appends units to the last line.
  void Append(std::u16string_view Units);
  // Takes room for Append of Units units, so it cannot fail; growing by half at least, so a
  // run of appends copies each unit a few times at most.
  void ReserveAppend(std::size_t Units);

  TMemoPos LineCount() const { return FLines; }
  // Units of every line and one position per break.
  TMemoPos Length() const { return static_cast<TMemoPos>(FUnits.size()) + LineCount() - 1; }
  // Costs a walk over the line runs before it.
  std::u16string_view Line(TMemoPos Index) const;
  // Every line's units one after another, with no breaks.
  const UnicodeString& Units() const { return FUnits; }
  std::span<const TMemoLineRun> Runs() const { return FRuns; }
  // Lines with LF between them.
  UnicodeString PlainText() const;

  bool operator==(const TMemoFragment& Other) const;

 private:
  friend class TMemoText;  // builds a fragment from its own runs and units, copied once
  void PushLength(std::size_t Length);

  UnicodeString FUnits;
  std::vector<TMemoLineRun> FRuns;  // never empty
  TMemoPos FLines = 1;
};
