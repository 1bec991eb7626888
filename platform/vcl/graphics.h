#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "system.h"

class TLayoutValue;

// A colour: 0x00BBGGRR, or one of the system's colours (high byte 0xFF, low byte its index).
using TColor = std::int32_t;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;
constexpr TColor clWindow = clSystemColor | 5;
constexpr TColor clBtnText = clSystemColor | 18;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;
constexpr TFontCharset SHIFTJIS_CHARSET = 128;

enum TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = unsigned;  // bits by TFontStyle

TColor ColorValue(const TLayoutValue& Value);

class TFont final {
 public:
  TFontCharset Charset() const { return FCharset; }
  TColor Color() const { return FColor; }
  // Negative: the character height in pixels without internal leading.
  int Height() const { return FHeight; }
  const UnicodeString& Name() const { return FName; }
  TFontStyles Style() const { return FStyle; }

  void SetCharset(TFontCharset Value) { Set(FCharset, Value); }
  void SetColor(TColor Value) { Set(FColor, Value); }
  void SetHeight(int Value) { Set(FHeight, Value); }
  void SetName(const UnicodeString& Value) { Set(FName, Value); }
  void SetStyle(TFontStyles Value) { Set(FStyle, Value); }
  // Copies every attribute and reports one change.
  void Assign(const TFont& Source);

  bool operator==(const TFont& Other) const;

  // Applies a stored "Font.X" property, X given here.
  bool SetProperty(std::string_view Name, const TLayoutValue& Value);

  std::function<void()> OnChange;

 private:
  template <class T>
  void Set(T& Field, const T& Value) {
    if (!(Field == Value)) {
      Field = Value;
      if (OnChange) {
        OnChange();
      }
    }
  }

  TFontCharset FCharset = DEFAULT_CHARSET;
  TColor FColor = clWindowText;
  int FHeight = -11;
  UnicodeString FName = u"Tahoma";
  TFontStyles FStyle = 0;
};
