#pragma once

#include "user32.h"

// What CharUpperW and CharLowerW do, taking and returning their argument the same way. The
// entry points are an object of their own (entry_points.cpp), so that a test build can link
// entry points of its own over the same conversion.
LPWSTR UpperCaseOf(LPWSTR lpsz);
LPWSTR LowerCaseOf(LPWSTR lpsz);
