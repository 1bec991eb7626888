#pragma once

#include <vector>

#include "platform/vcl/memo_fragment.h"

// Lines as plain strings, for comparing a memo's text and its fragments with a plain model.
using TLines = std::vector<UnicodeString>;

inline TLines LinesOf(const TMemoFragment& Fragment) {
  TLines lines;
  for (TMemoPos i = 0; i < Fragment.LineCount(); ++i) {
    lines.emplace_back(Fragment.Line(i));
  }
  return lines;
}

// The text of lines as the memo gives it for a copy: LF between lines.
inline UnicodeString Joined(const TLines& Lines) {
  UnicodeString text;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    text += (i > 0 ? u"\n" : u"") + Lines[i];
  }
  return text;
}
