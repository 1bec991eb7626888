/*
 * Holds lines of text as one string of units without breaks, beside a run-length list of the line
 * lengths; a line is found by adding up the lengths before it. FromLines and FromText drop the
 * constructor's single empty line and push each line's length through PushLength, while Append
 * lengthens the last line in place. FUnits, FRuns and FLines describe the same lines, so they have
 * to change in step.
 */
#include "memo_fragment.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "memory.h"

TMemoFragment::TMemoFragment() : FRuns{{0, 1}} {}

void TMemoFragment::PushLength(std::size_t Length) {
  PushLineRun(FRuns, LineLengthOf(Length), 1);
  ++FLines;
}

TMemoFragment TMemoFragment::FromLines(std::span<const UnicodeString> Lines) {
  TMemoFragment fragment;
  if (Lines.empty()) {
    return fragment;
  }
  std::size_t units = 0;
  for (const UnicodeString& line : Lines) {
    units += line.size();
  }
  ReserveBlock(fragment.FUnits, units);
  fragment.FRuns.clear();
  fragment.FLines = 0;
  for (const UnicodeString& line : Lines) {
    fragment.FUnits += line;
    fragment.PushLength(line.size());
  }
  return fragment;
}

TMemoFragment TMemoFragment::FromLine(std::u16string_view Line) {
  TMemoFragment fragment;
  fragment.Append(Line);
  return fragment;
}

TMemoFragment TMemoFragment::FromText(std::u16string_view Text) {
  TMemoFragment fragment;
  ReserveBlock(fragment.FUnits, Text.size());
  fragment.FRuns.clear();
  fragment.FLines = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    const char16_t c = Text[i];
    if (c == u'\n' || c == u'\r' || c == 0x2029) {
      fragment.FUnits.append(Text.substr(start, i - start));
      fragment.PushLength(i - start);
      // CR LF is one break: in "a\r\nb" the CR at 1 ends "a", the LF is stepped over and start
      // becomes 3, which leaves two lines of one unit.
      if (c == u'\r' && i + 1 < Text.size() && Text[i + 1] == u'\n') {
        ++i;
      }
      start = i + 1;
    }
  }
  // What follows the last break is a line even when it is empty, so "a\n" gives the lengths 1 and
  // 0.
  fragment.FUnits.append(Text.substr(start));
  fragment.PushLength(Text.size() - start);
  return fragment;
}

void TMemoFragment::AddLine(std::u16string_view Line) {
  FUnits.append(Line);
  PushLength(Line.size());
}

void TMemoFragment::Append(std::u16string_view Units) {
  if (Units.empty()) {
    return;
  }
  FUnits.append(Units);
  // One line leaves its run and comes back longer: {3, 2} with two units appended becomes {3, 1},
  // {5, 1}.
  TMemoLineRun last = FRuns.back();
  if (--FRuns.back().Count == 0) {
    FRuns.pop_back();
  }
  PushLineRun(FRuns, LineLengthOf(last.Length + Units.size()), 1);
}

void TMemoFragment::ReserveAppend(std::size_t Units) {
  // Called only for its throw, so a line that would grow too long is refused before the edit.
  LineLengthOf(FRuns.back().Length + Units);
  if (FUnits.capacity() - FUnits.size() < Units) {
    ReserveBlock(FUnits, std::max(FUnits.size() + Units, FUnits.size() + FUnits.size() / 2));
  }
  if (FRuns.capacity() == FRuns.size()) {
    ReserveExactly(FRuns, FRuns.size() + 1);
  }
}

std::u16string_view TMemoFragment::Line(TMemoPos Index) const {
  if (Index < 0 || Index >= FLines) {
    throw std::out_of_range("fragment line " + std::to_string(Index));
  }
  std::size_t start = 0;
  for (const TMemoLineRun& run : FRuns) {
    if (Index < run.Count) {
      start += static_cast<std::size_t>(Index) * run.Length;
      return std::u16string_view(FUnits).substr(start, run.Length);
    }
    start += static_cast<std::size_t>(run.Count) * run.Length;
    Index -= run.Count;
  }
  return {};
}

UnicodeString TMemoFragment::PlainText() const {
  UnicodeString text;
  ReserveBlock(text, static_cast<std::size_t>(Length()));
  std::size_t start = 0;
  bool first = true;
  for (const TMemoLineRun& run : FRuns) {
    for (std::uint32_t i = 0; i < run.Count; ++i) {
      if (!first) {
        text += u'\n';
      }
      first = false;
      text.append(FUnits, start, run.Length);
      start += run.Length;
    }
  }
  return text;
}

bool TMemoFragment::operator==(const TMemoFragment& Other) const {
  // Equal units are not enough, since "ab", "c" and "a", "bc" hold the same ones.
  return FUnits == Other.FUnits && FLines == Other.FLines &&
         std::equal(FRuns.begin(), FRuns.end(), Other.FRuns.begin(), Other.FRuns.end(),
                    [](const TMemoLineRun& a, const TMemoLineRun& b) {
                      return a.Length == b.Length && a.Count == b.Count;
                    });
}
