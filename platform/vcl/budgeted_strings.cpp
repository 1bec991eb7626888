#include "budgeted_strings.h"

TBudgetedStrings::TBudgetedStrings(TStrings& Lines, std::size_t LineBytes)
    : FLines(Lines), FLineBytes(LineBytes) {}

int TBudgetedStrings::AddLine(const UnicodeString& S) {
  if (FBudget.Counting() && FAdded % kBatchLines == 0) {
    FBudget.Check(BytesFor(FAdded + kBatchLines, FLineBytes));
  }
  const int index = FLines.Add(S);
  ++FAdded;
  return index;
}

void TBudgetedStrings::SetUpdateState(bool Updating) {
  if (Updating) {
    FLines.BeginUpdate();
    FBudget.Open();
    FAdded = 0;
  } else {
    FBudget.Close();
    FLines.EndUpdate();
  }
}
