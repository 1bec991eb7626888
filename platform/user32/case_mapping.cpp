#include "case_mapping.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

namespace {

using MapFn = UChar32 (*)(UChar32);

// Unicode's simple case mapping: one code point to one, the same in every locale.
WCHAR MapUnit(WCHAR unit, MapFn map) {
  const UChar32 mapped = map(unit);
  // A lone surrogate maps to itself; anything that would need two units stays as it was.
  return mapped <= 0xFFFF ? static_cast<WCHAR>(mapped) : unit;
}

// One unit per code unit in each direction, made on the first single-character call: asking
// the library costs a few nanoseconds a unit, and a listing asks once per unit. 128 KiB each,
// made in well under a millisecond, and never made by a program that lists nothing. They are
// static, not taken from the heap, so making one can never run out of memory part-way through
// a listing; their pages are the system's only once they are written.
using TUnitTable = std::array<WCHAR, 0x10000>;

TUnitTable UpperTable;  // zero until made, so in no page of the executable's file
TUnitTable LowerTable;

struct TLazyTable {
  MapFn Map;
  TUnitTable& Table;
  std::atomic<const TUnitTable*> Made{nullptr};
};

TLazyTable Upper{u_toupper, UpperTable};
TLazyTable Lower{u_tolower, LowerTable};

// Out of line and reached by a tail call, so that the lookup saves no registers.
[[gnu::noinline]] WCHAR FirstUnit(TLazyTable& lazy, WCHAR unit) {
  static std::mutex making;
  const std::lock_guard lock(making);
  if (lazy.Made.load(std::memory_order_relaxed) == nullptr) {
    for (std::uint32_t i = 0; i < lazy.Table.size(); ++i) {
      lazy.Table[i] = MapUnit(static_cast<WCHAR>(i), lazy.Map);
    }
    lazy.Made.store(&lazy.Table, std::memory_order_release);
  }
  return (*lazy.Made.load(std::memory_order_relaxed))[unit];
}

WCHAR MapSingle(TLazyTable& lazy, WCHAR unit) {
  const TUnitTable* table = lazy.Made.load(std::memory_order_acquire);
  if (table == nullptr) [[unlikely]] {
    return FirstUnit(lazy, unit);
  }
  return (*table)[unit];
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

// Out of line, so that the single-character call stays a leaf with nothing to save.
[[gnu::noinline]] LPWSTR ConvertString(LPWSTR s, MapFn map) {
  MapString(s, map);
  return s;
}

LPWSTR Convert(LPWSTR arg, TLazyTable& lazy) {
  const auto value = reinterpret_cast<std::uintptr_t>(arg);
  if ((value >> 16) != 0) {
    return ConvertString(arg, lazy.Map);
  }
  return reinterpret_cast<LPWSTR>(
      static_cast<std::uintptr_t>(MapSingle(lazy, static_cast<WCHAR>(value))));
}

}  // namespace

LPWSTR UpperCaseOf(LPWSTR lpsz) {
  return Convert(lpsz, Upper);
}
LPWSTR LowerCaseOf(LPWSTR lpsz) {
  return Convert(lpsz, Lower);
}
