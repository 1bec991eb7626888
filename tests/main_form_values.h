#pragma once
// The main form's stored layout as it is meant to be: the values the class library's test and
// the widget test both check the built form against, written down once.
#include "platform/vcl/geometry.h"

namespace MainFormValues {

inline constexpr char16_t kCaption[] = u"Form1";
inline constexpr TSize kClient{208, 259};
inline constexpr TBounds kEdit{8, 3, 192, 26};
inline constexpr TBounds kButton1{6, 31, 75, 25};
inline constexpr TBounds kButton2{83, 31, 75, 25};
inline constexpr TBounds kMemo{0, 60, 208, 199};
// The form's font, which the buttons share: full-width M and S, a space, full-width P, then four
// katakana; and the edit box's and memo's own.
inline constexpr char16_t kFormFont[] = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";
inline constexpr char16_t kControlFont[] = u"\u30E1\u30A4\u30EA\u30AA";
inline constexpr int kFormFontHeight = -12;
inline constexpr int kEditFontHeight = -13;
inline constexpr int kMemoFontHeight = -12;

}  // namespace MainFormValues
