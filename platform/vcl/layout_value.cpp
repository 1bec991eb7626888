#include "layout_value.h"

std::string_view TLayoutValue::KindName() const {
  switch (Kind) {
    case vkInteger:
      return "an integer";
    case vkString:
      return "a string";
    case vkIdent:
      return "an identifier";
    case vkSet:
      return "a set";
  }
  return "a value";
}

int IntegerValue(const TLayoutValue& Value) {
  if (Value.Kind != TLayoutValue::vkInteger) {
    throw EPropertyValue("expected an integer, got " + std::string(Value.KindName()));
  }
  if (Value.Integer < INT32_MIN || Value.Integer > INT32_MAX) {
    throw EPropertyValue("integer out of range");
  }
  return static_cast<int>(Value.Integer);
}

UnicodeString StringValue(const TLayoutValue& Value) {
  if (Value.Kind != TLayoutValue::vkString) {
    throw EPropertyValue("expected a string, got " + std::string(Value.KindName()));
  }
  return Value.String;
}

const std::string& IdentValue(const TLayoutValue& Value) {
  if (Value.Kind != TLayoutValue::vkIdent) {
    throw EPropertyValue("expected an identifier, got " + std::string(Value.KindName()));
  }
  return Value.Ident;
}

bool BooleanValue(const TLayoutValue& Value) {
  return EnumValue(Value, TNames<bool>{{"False", false}, {"True", true}});
}

void UnknownName(std::string_view Name, std::vector<std::string_view> Known) {
  std::string message = "unknown value '" + std::string(Name) + "' (one of";
  for (std::size_t i = 0; i < Known.size(); ++i) {
    message += (i == 0 ? " " : ", ");
    message += Known[i];
  }
  throw EPropertyValue(message + ")");
}
