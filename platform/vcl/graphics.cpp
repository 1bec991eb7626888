/*
 * Reads colours and font attributes from layout values and copies fonts. SetProperty picks the
 * attribute by name, converts the value and goes through the setters, which call OnChange when the
 * value really differs. Assign writes the fields directly instead, so that several differences
 * cause a single call.
 */
#include "graphics.h"

#include "layout_value.h"

// A colour may be a number or one of the listed names; $0000FF is pure red, as red is the low
// byte.
TColor ColorValue(const TLayoutValue& Value) {
  if (Value.Kind == TLayoutValue::vkInteger) {
    return static_cast<TColor>(IntegerValue(Value));
  }
  return EnumValue(Value, TNames<TColor>{{"clWindowText", clWindowText},
                                         {"clBtnFace", clBtnFace},
                                         {"clWindow", clWindow},
                                         {"clBtnText", clBtnText},
                                         {"clBlack", clBlack},
                                         {"clWhite", clWhite}});
}

void TFont::Assign(const TFont& Source) {
  // Equal fonts cause no notification. OnChange is neither compared nor copied, so each font keeps
  // its own listener.
  if (*this == Source) {
    return;
  }
  FCharset = Source.FCharset;
  FColor = Source.FColor;
  FHeight = Source.FHeight;
  FName = Source.FName;
  FStyle = Source.FStyle;
  if (OnChange) {
    OnChange();
  }
}

bool TFont::operator==(const TFont& Other) const {
  return FCharset == Other.FCharset && FColor == Other.FColor && FHeight == Other.FHeight &&
         FName == Other.FName && FStyle == Other.FStyle;
}

bool TFont::SetProperty(std::string_view Name, const TLayoutValue& Value) {
  if (Name == "Charset") {
    if (Value.Kind == TLayoutValue::vkInteger) {
      const int charset = IntegerValue(Value);
      // Checked before the cast to eight bits, where 256 would wrap to 0 and pass for
      // ANSI_CHARSET.
      if (charset < 0 || charset > 255) {
        throw EPropertyValue("a character set is 0 to 255");
      }
      SetCharset(static_cast<TFontCharset>(charset));
    } else {
      SetCharset(EnumValue(Value, TNames<TFontCharset>{{"ANSI_CHARSET", ANSI_CHARSET},
                                                       {"DEFAULT_CHARSET", DEFAULT_CHARSET},
                                                       {"SHIFTJIS_CHARSET", SHIFTJIS_CHARSET}}));
    }
  } else if (Name == "Color") {
    SetColor(ColorValue(Value));
  } else if (Name == "Height") {
    SetHeight(IntegerValue(Value));
  } else if (Name == "Name") {
    SetName(StringValue(Value));
  } else if (Name == "Style") {
    SetStyle(SetValue(Value, TNames<TFontStyle>{{"fsBold", fsBold},
                                                {"fsItalic", fsItalic},
                                                {"fsUnderline", fsUnderline},
                                                {"fsStrikeOut", fsStrikeOut}}));
  } else {
    // An unknown name is left for the caller to report, whereas a bad value throws.
    return false;
  }
  return true;
}
