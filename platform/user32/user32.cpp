#include "user32.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <cstdint>

namespace {

using MapFn = UChar32 (*)(UChar32);

// Unicode's simple case mapping: one code point to one, the same in every locale.
WCHAR MapUnit(WCHAR unit, MapFn map) {
  const UChar32 mapped = map(unit);
  // A lone surrogate maps to itself; anything that would need two units stays as it was.
  return mapped <= 0xFFFF ? static_cast<WCHAR>(mapped) : unit;
}

void MapString(LPWSTR s, MapFn map) {
  // A pair converts as the character it encodes, and stays a pair of the same length.
  for (std::size_t i = 0; s[i] != 0;) {
    const bool pair = U16_IS_LEAD(s[i]) && U16_IS_TRAIL(s[i + 1]);
    if (!pair) {
      s[i] = MapUnit(s[i], map);
      ++i;
      continue;
    }
    const UChar32 mapped = map(U16_GET_SUPPLEMENTARY(s[i], s[i + 1]));
    if (mapped > 0xFFFF) {
      s[i] = U16_LEAD(mapped);
      s[i + 1] = U16_TRAIL(mapped);
    }
    i += 2;
  }
}

LPWSTR Convert(LPWSTR arg, MapFn map) {
  const auto value = reinterpret_cast<std::uintptr_t>(arg);
  if ((value >> 16) == 0) {
    const auto unit = static_cast<WCHAR>(value & 0xFFFF);
    return reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(MapUnit(unit, map)));
  }
  MapString(arg, map);
  return arg;
}

}  // namespace

LPWSTR CharUpperW(LPWSTR lpsz) {
  return Convert(lpsz, u_toupper);
}
LPWSTR CharLowerW(LPWSTR lpsz) {
  return Convert(lpsz, u_tolower);
}
