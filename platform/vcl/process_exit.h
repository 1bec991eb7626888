#pragma once

#include <string_view>

// Ends the process with status 1 after one line on standard error, "program: problem": a
// start the program cannot make is said in its own words instead of ending in a crash.
[[noreturn]] void ExitWithProblem(std::string_view Program, std::string_view Problem);
