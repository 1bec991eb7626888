#include "system.h"

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <filesystem>

std::string Utf8(std::u16string_view Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size();) {
    UChar32 c;
    U16_NEXT(Text.data(), i, Text.size(), c);
    if (U_IS_SURROGATE(c)) {
      c = 0xFFFD;  // a lone surrogate has no UTF-8 form
    }
    char buf[4];
    int32_t n = 0;
    U8_APPEND_UNSAFE(buf, n, c);
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

UnicodeString FromUtf8(std::string_view Text) {
  UnicodeString out;
  out.reserve(Text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(Text.data());
  const auto length = static_cast<int32_t>(Text.size());
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT_OR_FFFD(s, i, length, c);
    if (c > 0xFFFF) {
      out.push_back(U16_LEAD(c));
      out.push_back(U16_TRAIL(c));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

const std::string& ExecutablePath() {
  static const std::string path = [] {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : exe.string();
  }();
  return path;
}
