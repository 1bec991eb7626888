#pragma once

#include <array>
#include <string_view>

// Where the stock text widgets' word steps stop, as the toolkit's text engine decides: a word is
// a run of units that are neither spaces nor separators, a run of separators is a word of its
// own, and the spaces after either are stepped over with it. Toolkit-free, so that the memo's
// text and the edit box's read the same rules; inline, as word steps read every unit of a word.

// What a unit is to a word step.
enum class TWordClass : unsigned char { wcWord, wcSpace, wcSeparator };

namespace WordRulesDetail {

constexpr std::array<TWordClass, 128> AsciiClasses(bool ControlsAreSpaces) {
  std::array<TWordClass, 128> classes{};
  classes.fill(TWordClass::wcWord);
  for (char c = 0; c < 0x20; ++c) {
    if (ControlsAreSpaces) {
      classes[static_cast<unsigned char>(c)] = TWordClass::wcSpace;
    }
  }
  for (const char c : std::string_view(" \t\n\v\f\r")) {
    classes[static_cast<unsigned char>(c)] = TWordClass::wcSpace;
  }
  for (const char c : std::string_view(".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\")) {
    classes[static_cast<unsigned char>(c)] = TWordClass::wcSeparator;
  }
  return classes;
}

constexpr std::array<TWordClass, 128> kAsciiClasses = AsciiClasses(false);
constexpr std::array<TWordClass, 128> kShownAsciiClasses = AsciiClasses(true);

}  // namespace WordRulesDetail

// The units that end a word besides spaces: every ASCII punctuation mark but the underscore.
constexpr bool IsWordSeparator(char16_t Unit) {
  return Unit < 0x80 && WordRulesDetail::kAsciiClasses[Unit] == TWordClass::wcSeparator;
}

// The units the text engine counts as spaces: tab, LF, VT, FF, CR, space, U+0085, U+00A0 and
// Unicode's space, line and paragraph separators (Zs, Zl, Zp).
constexpr bool IsSpaceUnit(char16_t Unit) {
  if (Unit < 0x80) [[likely]] {
    return WordRulesDetail::kAsciiClasses[Unit] == TWordClass::wcSpace;
  }
  return Unit < 0x1680 ? Unit == 0x85 || Unit == 0xA0
                       : Unit == 0x1680 || (Unit >= 0x2000 && Unit <= 0x200A) || Unit == 0x2028 ||
                             Unit == 0x2029 || Unit == 0x202F || Unit == 0x205F || Unit == 0x3000;
}

// ControlsAreSpaces: for a widget that shows every control below U+0020 as a space (the edit
// box), whose word steps then step over them as spaces.
constexpr TWordClass WordClassOf(char16_t Unit, bool ControlsAreSpaces) {
  if (Unit < 0x80) [[likely]] {
    return (ControlsAreSpaces ? WordRulesDetail::kShownAsciiClasses
                              : WordRulesDetail::kAsciiClasses)[Unit];
  }
  return IsSpaceUnit(Unit) ? TWordClass::wcSpace : TWordClass::wcWord;
}
