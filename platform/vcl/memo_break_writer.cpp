#include "memo_break_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>

TMemoBreakWriter::TMemoBreakWriter(std::span<const TMemoLineRun> Runs, char16_t* Out)
    : FRun(Runs.data()), FEnd(Runs.data() + Runs.size()), FOut(Out) {
  while (FRun != FEnd && FRun->Count == 0) {
    ++FRun;
  }
  if (FRun != FEnd) {
    FLinesLeft = FRun->Count - 1;
    FLeft = FRun->Length;
  }
}

void TMemoBreakWriter::Feed(const char16_t* Units, std::size_t Count) {
  while (Count > 0) {
    if (FLeft == 0) {
      NextLine();
    } else if (FLeft == 1 && FRun->Length == 1 && FLinesLeft > 0) {
      // A listing's lines: each a unit after a break.
      const std::size_t lines = std::min<std::size_t>(Count - 1, FLinesLeft);
      char16_t* out = FOut;
      *out++ = *Units++;
      // A break and a unit as one 32-bit word, the break first in memory.
      constexpr int kBreakShift = std::endian::native == std::endian::little ? 0 : 16;
      const char16_t* __restrict from = Units;
      char* __restrict to = reinterpret_cast<char*>(out);
      for (std::size_t i = 0; i < lines; ++i) {
        const std::uint32_t pair =
            (std::uint32_t{u'\n'} << kBreakShift) | (std::uint32_t{from[i]} << (16 - kBreakShift));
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

void TMemoBreakWriter::Finish() {
  while (FLeft == 0 && HasNextLine()) {
    NextLine();
  }
}

bool TMemoBreakWriter::HasNextLine() const {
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

void TMemoBreakWriter::NextLine() {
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
