#pragma once

// The two case-conversion entry points of the system's user-interface library, as the program
// calls them. A pointer argument whose high-order bits (above the low 16) are all zero is not a
// pointer: its low-order word is one code unit, converted on its own, and the result is returned
// the same way. Any other argument is a zero-terminated string, converted in place and returned.

using WCHAR = char16_t;
using LPWSTR = WCHAR*;

LPWSTR CharUpperW(LPWSTR lpsz);
LPWSTR CharLowerW(LPWSTR lpsz);
