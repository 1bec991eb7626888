/*
 * Turns an executable path into a title: "/opt/HELLO.EXE" is cut to "HELLO", then "H" is kept and
 * "ello" appended, while a file name that starts with a full stop gives an empty title.
 */
#include "default_title.h"

#include "platform/user32/user32.h"

UnicodeString DefaultTitle(std::u16string_view ExePath) {
  const std::size_t slash = ExePath.find_last_of(u'/');
  UnicodeString name(slash == std::u16string_view::npos ? ExePath : ExePath.substr(slash + 1));
  name = name.substr(0, name.find(u'.'));
  if (!name.empty()) {
    const std::size_t first = name[0] >= 0xD800 && name[0] <= 0xDBFF ? 2 : 1;  // a whole pair
    UnicodeString rest = name.substr(first);
    CharLowerW(rest.data());  // the string form: every character of it
    name = name.substr(0, first) + rest;
  }
  return name;
}
