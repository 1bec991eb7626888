/*
 * Passes lines on to another list and, inside an update bracket, checks their expected cost
 * against the memory budget one step ahead.
 */
#include "budgeted_strings.h"

#include "memory.h"

#include <algorithm>

TBudgetedStrings::TBudgetedStrings(TStrings& Lines, std::size_t LineBytes)
    : FLines(Lines), FLineBytes(LineBytes) {}

int TBudgetedStrings::AddLine(const UnicodeString& S) {
  // With FAdded at 4096 the cost of 8192 lines is tested, before any of the second 4096 is added.
  if (FBudget && FAdded % kStep == 0 &&
      BytesFor(FAdded + kStep, FLineBytes) > std::max(*FBudget, kSmallStepBytes)) {
    throw EOutOfMemory();
  }
  const int index = FLines.Add(S);
  ++FAdded;
  return index;
}

void TBudgetedStrings::SetUpdateState(bool Updating) {
  if (Updating) {
    FLines.BeginUpdate();
    FBudget = RoomForSteps();
    FAdded = 0;
  } else {
    FBudget.reset();
    FLines.EndUpdate();
  }
}
