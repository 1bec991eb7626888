#include "case_listing.h"

#include <cstdint>

#include "platform/user32/user32.h"

char16_t ConvertCodeUnit(char16_t Unit, TCaseDirection Direction) {
  // Zero-extended into the pointer, so the high-order word is zero: single-character mode.
  auto* const arg = reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(Unit));
  LPWSTR const result = Direction == cdUpper ? CharUpperW(arg) : CharLowerW(arg);
  return static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(result) & 0xFFFF);
}

void FillCaseLines(UnicodeString Text, TCaseDirection Direction, TStrings& Lines) {
  Lines.Clear();
  Lines.BeginUpdate();
  try {
    const std::size_t n = Text.size();
    UnicodeString line(1, u'\0');
    for (std::size_t i = 0; i < n; ++i) {
      line[0] = ConvertCodeUnit(Text[i], Direction);
      Lines.Add(line);
    }
  } catch (...) {
    // Not handled here: the bracket is closed so the memo shows what was added and redraws,
    // and the failure goes on to the message loop.
    Lines.EndUpdate();
    throw;
  }
  Lines.EndUpdate();
}
