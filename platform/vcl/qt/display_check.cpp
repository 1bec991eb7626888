// Says, as the program would at its start, whether a window can be shown here: one line after
// the name given and status 1 when it cannot, status 0 when it can. scripts/run asks it before
// it builds the program.
#include <cstdio>

#include "qt_display.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: display_check program-name\n", stderr);
    return 2;
  }
  PrepareDisplay(argv[1]);
  return 0;
}
