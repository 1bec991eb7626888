#pragma once

#include <cstddef>
#include <optional>

#include "classes.h"

// The lines of a control whose widget takes about LineBytes of memory for each line added
// inside an update bracket, all at once when the bracket closes, and cannot fail cleanly
// part-way. The bracket's lines are counted against the memory left when it opened, a few
// thousand at a time; the Add that would go beyond it throws EOutOfMemory before adding, so
// the lines added before it reach the widget and are shown.
class TBudgetedStrings final : public TStrings {
 public:
  TBudgetedStrings(TStrings& Lines, std::size_t LineBytes);

  int Count() const override { return FLines.Count(); }
  UnicodeString Strings(int Index) const override { return FLines.Strings(Index); }
  UnicodeString Text() const override { return FLines.Text(); }
  void Clear() override { FLines.Clear(); }

  // How many lines are checked at once.
  static constexpr std::size_t kStep = 4096;

 protected:
  int AddLine(const UnicodeString& S) override;
  void SetUpdateState(bool Updating) override;

 private:
  TStrings& FLines;
  std::size_t FLineBytes;
  std::optional<std::size_t> FBudget;  // inside a bracket, when the headroom is known
  std::size_t FAdded = 0;
};
