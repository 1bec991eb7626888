#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

// UTF-16 text, as the controls hold it: code units, positions counted from 1 where the
// class library says so, and passed by value.
using UnicodeString = std::u16string;

// A text read out of storage it shares, as a copy would be read: its units stay as they were
// read, for the storage's owner changes it only on a copy of its own while the text is held
// (copy-on-write). Reading a long text so costs no copy of its units.
class TSharedText final {
 public:
  TSharedText() = default;
  explicit TSharedText(UnicodeString Text)
      : TSharedText(std::make_shared<const UnicodeString>(std::move(Text))) {}
  // Units held alive by Keep.
  TSharedText(std::shared_ptr<const void> Keep, std::u16string_view Units)
      : FKeep(std::move(Keep)), FUnits(Units) {}

  std::u16string_view View() const { return FUnits; }
  operator std::u16string_view() const { return FUnits; }
  std::size_t size() const { return FUnits.size(); }
  friend bool operator==(const TSharedText& A, std::u16string_view B) { return A.FUnits == B; }

 private:
  explicit TSharedText(const std::shared_ptr<const UnicodeString>& Text)
      : TSharedText(Text, *Text) {}

  std::shared_ptr<const void> FKeep;
  std::u16string_view FUnits;
};

std::string Utf8(std::u16string_view Text);
UnicodeString FromUtf8(std::string_view Text);

// The running executable's path as the system names it, read once; empty when it cannot be.
const std::string& ExecutablePath();

// The root of every failure the class library raises; the message is UTF-8.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class EListError final : public Exception {
 public:
  using Exception::Exception;
};
