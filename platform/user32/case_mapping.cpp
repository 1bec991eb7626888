#include "case_mapping.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <cstdint>

#include "single_unit_rule.h"

namespace {

using MapFn = UChar32 (*)(UChar32);

// One unit per code unit in each direction, made at build time by the rule the string mode
// applies: a listing asks once per unit, and a lookup in a constant table is made in the
// caller's loop with no check and no call. 128 KiB each, read-only pages of the executable.
using TUnitTable = std::array<WCHAR, 0x10000>;

constexpr TUnitTable kUpperTable = {
#include "case_upper.inc"
};
constexpr TUnitTable kLowerTable = {
#include "case_lower.inc"
};

void MapString(LPWSTR s, MapFn map) {
  // A pair converts as the character it encodes, and stays a pair of the same length.
  for (std::size_t i = 0; s[i] != 0;) {
    const bool pair = U16_IS_LEAD(s[i]) && U16_IS_TRAIL(s[i + 1]);
    if (!pair) {
      s[i] = SingleUnitCase(s[i], map);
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

// Out of line, so that the single-character call stays a leaf with nothing to save.
[[gnu::noinline]] LPWSTR ConvertString(LPWSTR s, MapFn map) {
  MapString(s, map);
  return s;
}

LPWSTR Convert(LPWSTR arg, const TUnitTable& table, MapFn map) {
  const auto value = reinterpret_cast<std::uintptr_t>(arg);
  if ((value >> 16) != 0) [[unlikely]] {
    return ConvertString(arg, map);
  }
  return reinterpret_cast<LPWSTR>(static_cast<std::uintptr_t>(table[value]));
}

}  // namespace

LPWSTR UpperCaseOf(LPWSTR lpsz) {
  return Convert(lpsz, kUpperTable, u_toupper);
}
LPWSTR LowerCaseOf(LPWSTR lpsz) {
  return Convert(lpsz, kLowerTable, u_tolower);
}
