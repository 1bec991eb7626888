// The case conversion of a test build of the program: '!' makes the conversion fail, so a
// failure inside a button handler can be shown end to end. Everything else converts as usual.
#define CharUpperW RealCharUpperW
#define CharLowerW RealCharLowerW
#include "platform/user32/user32.cpp"
#undef CharUpperW
#undef CharLowerW

#include <cstdint>
#include <stdexcept>

LPWSTR CharUpperW(LPWSTR lpsz);
LPWSTR CharLowerW(LPWSTR lpsz);

namespace {
void FailOnMark(LPWSTR arg) {
  if (reinterpret_cast<std::uintptr_t>(arg) == u'!') {
    throw std::runtime_error("Injected failure: the unit '!' cannot be converted.");
  }
}
}  // namespace

LPWSTR CharUpperW(LPWSTR lpsz) {
  FailOnMark(lpsz);
  return RealCharUpperW(lpsz);
}

LPWSTR CharLowerW(LPWSTR lpsz) {
  FailOnMark(lpsz);
  return RealCharLowerW(lpsz);
}
