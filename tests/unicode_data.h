#pragma once
// The simple case mappings as the Unicode Character Database states them (Debian's
// unicode-data), read apart from the library the code under test calls, so that a wrong
// mapping there cannot also be the expected one here.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "case_listing/case_listing.h"

class TUnicodeData {
 public:
  // Aborts with the file's name when it cannot be read: every check needs it.
  static const TUnicodeData& Get() {
    static const TUnicodeData data(CASELIST_UNICODE_DATA);
    return data;
  }

  // The unit a single unit maps to: itself where the database gives no mapping of one unit.
  char16_t Map(char16_t unit, TCaseDirection direction) const {
    return (direction == cdUpper ? FUpper : FLower)[unit];
  }

 private:
  explicit TUnicodeData(const char* path) {
    for (std::size_t i = 0; i < FUpper.size(); ++i) {
      FUpper[i] = FLower[i] = static_cast<char16_t>(i);
    }
    std::ifstream in(path);
    if (!in) {
      std::fprintf(stderr, "%s: cannot be read; install unicode-data\n", path);
      std::abort();
    }
    std::string line;
    while (std::getline(in, line)) {
      // code;name;category;...;simple upper (12);simple lower (13);simple title (14)
      std::array<std::string, 15> field;
      std::istringstream fields(line);
      for (std::string& f : field) {
        std::getline(fields, f, ';');
      }
      const unsigned long code = std::stoul(field[0], nullptr, 16);
      if (code > 0xFFFF) {
        continue;
      }
      Set(FUpper, code, field[12]);
      Set(FLower, code, field[13]);
    }
  }

  static void Set(std::array<char16_t, 0x10000>& table, unsigned long code, const std::string& to) {
    if (!to.empty()) {
      const unsigned long mapped = std::stoul(to, nullptr, 16);
      if (mapped <= 0xFFFF) {
        table[code] = static_cast<char16_t>(mapped);
      }
    }
  }

  std::array<char16_t, 0x10000> FUpper{};
  std::array<char16_t, 0x10000> FLower{};
};
