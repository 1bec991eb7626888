#include "platform/user32/user32.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <string>

namespace {

char16_t Single(LPWSTR (*fn)(LPWSTR), char16_t unit) {
  const auto result = reinterpret_cast<std::uintptr_t>(fn(reinterpret_cast<LPWSTR>(unit + 0ULL)));
  EXPECT_EQ(result >> 16, 0u) << "single-character mode returns a bare code unit";
  return static_cast<char16_t>(result);
}

TEST(User32, SingleCharacterModeConvertsOneUnit) {
  EXPECT_EQ(Single(CharUpperW, u'a'), u'A');
  EXPECT_EQ(Single(CharLowerW, u'Q'), u'q');
  EXPECT_EQ(Single(CharUpperW, u'\0'), u'\0');
  EXPECT_EQ(Single(CharLowerW, 0xFFFF), 0xFFFF);
}

// The single-character call answers from a table of its own; it must give what the library's
// simple mapping gives, for every unit, in both directions.
TEST(User32, SingleCharacterModeMatchesTheLibraryForEveryUnit) {
  const auto library = [](UChar32 (*map)(UChar32), char16_t unit) {
    const UChar32 mapped = map(unit);
    return mapped <= 0xFFFF ? static_cast<char16_t>(mapped) : unit;
  };
  int differ = 0;
  for (std::uint32_t i = 0; i <= 0xFFFF && differ < 10; ++i) {
    const auto unit = static_cast<char16_t>(i);
    const char16_t upper = Single(CharUpperW, unit);
    const char16_t lower = Single(CharLowerW, unit);
    if (upper != library(u_toupper, unit) || lower != library(u_tolower, unit)) {
      ADD_FAILURE() << "U+" << std::hex << i << ": upper " << +upper << ", lower " << +lower;
      ++differ;
    }
  }
}

TEST(User32, StringModeConvertsInPlaceUpToTheZero) {
  std::u16string text = u"Mixed Case \u00DF\u03A3 \U00010400!";
  text.push_back(u'\0');
  text += u"TAIL";
  LPWSTR result = CharLowerW(text.data());
  EXPECT_EQ(result, text.data());
  EXPECT_EQ(text, std::u16string(u"mixed case \u00DF\u03C3 \U00010428!") + u'\0' + u"TAIL");
  CharUpperW(text.data());
  EXPECT_EQ(text.substr(0, 16), u"MIXED CASE \u00DF\u03A3 \U00010400");
}

TEST(User32, StringModeLeavesLoneSurrogatesAlone) {
  std::u16string text{u'a', 0xD801, u'b', 0xDC28, u'\0'};
  CharUpperW(text.data());
  EXPECT_EQ(text, (std::u16string{u'A', 0xD801, u'B', 0xDC28, u'\0'}));
}

}  // namespace
