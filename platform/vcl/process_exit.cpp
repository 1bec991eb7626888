#include "process_exit.h"

#include <cstdio>
#include <cstdlib>

void ExitWithProblem(std::string_view Program, std::string_view Problem) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(Program.size()), Program.data(),
               static_cast<int>(Problem.size()), Problem.data());
  std::exit(1);
}
