#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// UTF-16 text, as the controls hold it: code units, positions counted from 1 where the
// class library says so, and passed by value.
using UnicodeString = std::u16string;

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
