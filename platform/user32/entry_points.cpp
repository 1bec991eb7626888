/*
 * Forwards both entry points to the shared conversion and returns its result unchanged.
 */
#include "case_mapping.h"
#include "user32.h"

LPWSTR CharUpperW(LPWSTR lpsz) {
  return UpperCaseOf(lpsz);
}
LPWSTR CharLowerW(LPWSTR lpsz) {
  return LowerCaseOf(lpsz);
}
