#pragma once

#include <cstdint>
#include <string_view>

#include "platform/user32/user32.h"
#include "platform/vcl/classes.h"

enum class TCaseDirection { cdUpper, cdLower };
using enum TCaseDirection;

// One code unit converted on its own by the system's single-character case conversion.
// Inline: a listing makes this call once per unit, and the call itself is a table lookup.
inline char16_t ConvertCodeUnit(char16_t Unit, TCaseDirection Direction) {
  // Zero-extended into the pointer, so the high-order word is zero: single-character mode.
  auto* const arg = reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(Unit));
  LPWSTR const result = Direction == cdUpper ? CharUpperW(arg) : CharLowerW(arg);
  return static_cast<char16_t>(reinterpret_cast<std::uintptr_t>(result) & 0xFFFF);
}

// Replaces the contents of Lines with one line per code unit of Text, each unit converted
// on its own; the control showing Lines repaints once. Text is read only, and must not be
// Lines' own storage.
void FillCaseLines(std::u16string_view Text, TCaseDirection Direction, TStrings& Lines);
