#pragma once

#include "classes.h"

class TMemoText;

// The lines of a memo, as a listing sees them, over its text. The list's lines are the text's
// lines less the empty line after the last break, so N lines added give Count() N and the
// text N lines each followed by a break. Inside an update bracket the lines go into the text
// at once and reach the view in one change when the outermost EndUpdate comes; a line that
// does not fit in memory throws EOutOfMemory, keeping the lines added before it. Inside the
// bracket, one-unit lines go straight into the text's last block.
class TMemoLines final : public TStrings {
 public:
  explicit TMemoLines(TMemoText& Text);
  ~TMemoLines() override;

  int Count() const override;
  UnicodeString Strings(int Index) const override;
  void Clear() override;
  UnicodeString Text() const override;

  TMemoText& MemoText() const { return FText; }

 protected:
  int AddLine(const UnicodeString& S) override;
  void SetUpdateState(bool Updating) override;

 private:
  TMemoText& FText;
};
