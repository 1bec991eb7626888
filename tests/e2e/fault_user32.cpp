// The case conversion of a test build of the program: '!' makes the conversion fail, so a
// failure inside a button handler can be shown end to end. Everything else converts as usual.
// Linked in place of platform/user32/entry_points.cpp: this object defines both entry points,
// so the user32 library's own are never taken from its archive.
#include <cstdint>
#include <stdexcept>

#include "platform/user32/case_mapping.h"
#include "platform/user32/user32.h"

namespace {
void FailOnMark(LPWSTR arg) {
  if (reinterpret_cast<std::uintptr_t>(arg) == u'!') {
    throw std::runtime_error("Injected failure: the unit '!' cannot be converted.");
  }
}
}  // namespace

LPWSTR CharUpperW(LPWSTR lpsz) {
  FailOnMark(lpsz);
  return UpperCaseOf(lpsz);
}

LPWSTR CharLowerW(LPWSTR lpsz) {
  FailOnMark(lpsz);
  return LowerCaseOf(lpsz);
}
