#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "memo_fragment.h"

// Writes lines of the lengths in Runs, from their units fed in pieces, with LF between them:
// a copy of a memo's text as plain text. A listing's one-unit lines are written a unit and a
// break at a time in a loop with no branch.
class TMemoBreakWriter final {
 public:
  // Out holds every unit and break of the lines.
  TMemoBreakWriter(std::span<const TMemoLineRun> Runs, char16_t* Out);

  // The next units of the lines; std::logic_error for units past the last line.
  void Feed(const char16_t* Units, std::size_t Count);
  // The breaks of the empty lines after the last unit.
  void Finish();

 private:
  bool HasNextLine() const;
  void NextLine();

  const TMemoLineRun* FRun;
  const TMemoLineRun* FEnd;
  char16_t* FOut;
  std::uint32_t FLinesLeft = 0;  // lines of the run after the one being written
  std::uint32_t FLeft = 0;       // units of the line being written still to come
};
