// Writes the single-character calls' tables, one unit per code unit in each direction, as the
// initialisers case_mapping.cpp includes. Run at build time against the ICU the program links.
// usage: make_case_tables UPPER_FILE LOWER_FILE
#include <cstdint>
#include <cstdio>

#include "single_unit_rule.h"

namespace {

bool Write(const char* Path, UChar32 (*Map)(UChar32)) {
  std::FILE* out = std::fopen(Path, "w");
  if (out == nullptr) {
    std::perror(Path);
    return false;
  }
  for (std::uint32_t i = 0; i <= 0xFFFF; ++i) {
    std::fprintf(out, "0x%04X,%c",
                 static_cast<unsigned>(SingleUnitCase(static_cast<WCHAR>(i), Map)),
                 i % 16 == 15 ? '\n' : ' ');
  }
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::fprintf(stderr, "make_case_tables: %s could not be written\n", Path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_case_tables UPPER_FILE LOWER_FILE\n");
    return 2;
  }
  return Write(argv[1], u_toupper) && Write(argv[2], u_tolower) ? 0 : 1;
}
