#pragma once

#include <unicode/uchar.h>

#include "user32.h"

// Unicode's simple case mapping of one unit on its own: one code point to one, the same in
// every locale. A lone surrogate maps to itself; anything that would need two units stays as
// it was. The tables the single-character calls answer from are made by this rule at build
// time (make_case_tables.cpp), and the string mode applies it to every unit not in a pair.
inline WCHAR SingleUnitCase(WCHAR Unit, UChar32 (*Map)(UChar32)) {
  const UChar32 mapped = Map(Unit);
  return mapped <= 0xFFFF ? static_cast<WCHAR>(mapped) : Unit;
}
