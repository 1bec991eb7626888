#include "case_listing.h"

void FillCaseLines(UnicodeString Text, TCaseDirection Direction, TStrings& Lines) {
  Lines.Clear();
  Lines.BeginUpdate();
  try {
    const std::size_t n = Text.size();
    UnicodeString line(1, u'\0');
    for (std::size_t i = 0; i < n; ++i) {
      line[0] = ConvertCodeUnit(Text[i], Direction);
      Lines.Add(line);
    }
  } catch (...) {
    // Not handled here: the bracket is closed so the memo shows what was added and redraws,
    // and the failure goes on to the message loop.
    Lines.EndUpdate();
    throw;
  }
  Lines.EndUpdate();
}
