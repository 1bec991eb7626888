#include "case_listing.h"

#include <algorithm>

namespace {

// A loop for each direction, with the text's place held outside it where no line added can
// change it: the loop then reads only the unit, the table and the list's room.
template <TCaseDirection Direction>
void AddConverted(std::u16string_view Text, TStrings& Lines) {
  const char16_t* const units = Text.data();
  const std::size_t n = Text.size();
  UnicodeString line(1, u'\0');
  for (std::size_t i = 0; i < n; ++i) {
    // The units the list's room takes, each added with no call, then one Add that may make
    // the next room.
    const std::size_t room =
        std::min<std::size_t>(n - i, static_cast<std::size_t>(std::max(Lines.OneUnitRoom(), 0)));
    for (const std::size_t end = i + room; i < end; ++i) {
      Lines.AddToRoom(ConvertCodeUnit(units[i], Direction));
    }
    if (i == n) {
      break;
    }
    line[0] = ConvertCodeUnit(units[i], Direction);
    Lines.Add(line);
  }
}

}  // namespace

void FillCaseLines(std::u16string_view Text, TCaseDirection Direction, TStrings& Lines) {
  Lines.Clear();
  Lines.BeginUpdate();
  try {
    if (Direction == cdUpper) {
      AddConverted<cdUpper>(Text, Lines);
    } else {
      AddConverted<cdLower>(Text, Lines);
    }
  } catch (...) {
    // Not handled here: the bracket is closed so the memo shows what was added and redraws,
    // and the failure goes on to the message loop.
    Lines.EndUpdate();
    throw;
  }
  Lines.EndUpdate();
}
