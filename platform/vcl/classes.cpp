#include "classes.h"

#include <string>

UnicodeString TStrings::Text() const {
  UnicodeString text;
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    text += Strings(i);
    text += u"\r\n";
  }
  return text;
}

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) {
    SetUpdateState(true);
  }
}

void TStrings::EndUpdate() {
  // An unmatched EndUpdate must not leave the counter below zero, where the next
  // BeginUpdate would no longer stop the redrawing.
  if (FUpdateCount == 0) {
    return;
  }
  if (--FUpdateCount == 0) {
    SetUpdateState(false);
  }
}

void TStrings::IndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

UnicodeString TStringList::Strings(int Index) const {
  if (Index < 0 || Index >= Count()) {
    IndexError(Index);
  }
  return FLines[static_cast<std::size_t>(Index)];
}

int TStringList::Add(const UnicodeString& S) {
  FLines.push_back(S);
  return Count() - 1;
}
