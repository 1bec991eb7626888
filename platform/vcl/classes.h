#pragma once

#include <vector>

#include "system.h"

// An ordered list of lines. BeginUpdate/EndUpdate nest through a counter; only the outermost
// pair reaches the control that shows the list, which stops redrawing and then repaints once.
class TStrings {
 public:
  TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;
  virtual ~TStrings() = default;

  virtual int Count() const = 0;
  // Throws EListError when Index is not a line.
  virtual UnicodeString Strings(int Index) const = 0;
  UnicodeString operator[](int Index) const { return Strings(Index); }

  virtual void Clear() = 0;
  // Appends one line and returns its index.
  virtual int Add(const UnicodeString& S) = 0;

  // Every line, each followed by CR LF.
  virtual UnicodeString Text() const;

  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

 protected:
  // Called when the counter leaves 0 (true) and when it comes back to 0 (false).
  virtual void SetUpdateState(bool /*Updating*/) {}
  [[noreturn]] static void IndexError(int Index);

 private:
  int FUpdateCount = 0;
};

// Lines kept in memory.
class TStringList final : public TStrings {
 public:
  int Count() const override { return static_cast<int>(FLines.size()); }
  UnicodeString Strings(int Index) const override;
  void Clear() override { FLines.clear(); }
  int Add(const UnicodeString& S) override;

 private:
  std::vector<UnicodeString> FLines;
};
