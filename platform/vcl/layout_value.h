#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes.h"

// The values a stored layout gives to properties, and what binds them to a form: the words a
// component needs to take its properties, with no knowledge of how a layout is read.

// One value of a stored layout, with the place it was written.
class TLayoutValue {
 public:
  enum TKind { vkInteger, vkString, vkIdent, vkSet };
  TKind Kind = vkInteger;
  std::int64_t Integer = 0;
  UnicodeString String;
  std::string Ident;
  std::vector<std::string> Set;
  int Line = 0;
  int Column = 0;

  std::string_view KindName() const;
};

// A stored value that does not suit the property it is given to; the reader adds the place.
class EPropertyValue final : public Exception {
 public:
  using Exception::Exception;
};

// What a layout is bound to: the form that declares the component fields and handlers.
class TLayoutBinder {
 public:
  virtual ~TLayoutBinder() = default;
  // The handler of that name; throws EPropertyValue for an unknown name.
  virtual TNotifyEvent Method(std::string_view Name) = 0;
  // Stores Component in the field of that name; throws EPropertyValue when there is none or
  // its class does not fit.
  virtual void BindField(std::string_view Name, TComponent& Component) = 0;
  // The names of fields no component was bound to.
  virtual std::vector<std::string> UnboundFields() const = 0;
};

// Conversions for SetProperty implementations; each throws EPropertyValue on a mismatch.
int IntegerValue(const TLayoutValue& Value);
UnicodeString StringValue(const TLayoutValue& Value);
bool BooleanValue(const TLayoutValue& Value);
const std::string& IdentValue(const TLayoutValue& Value);

template <class E>
using TNames = std::initializer_list<std::pair<std::string_view, E>>;

[[noreturn]] void UnknownName(std::string_view Name, std::vector<std::string_view> Known);

template <class E>
E EnumValue(const TLayoutValue& Value, TNames<E> Names) {
  const std::string& ident = IdentValue(Value);
  std::vector<std::string_view> known;
  for (const auto& [name, value] : Names) {
    if (name == ident) {
      return value;
    }
    known.push_back(name);
  }
  UnknownName(ident, known);
}

// A set as a bit mask of its elements' ordinal values.
template <class E>
unsigned SetValue(const TLayoutValue& Value, TNames<E> Names) {
  if (Value.Kind != TLayoutValue::vkSet) {
    throw EPropertyValue("expected a set, got " + std::string(Value.KindName()));
  }
  unsigned bits = 0;
  for (const std::string& element : Value.Set) {
    TLayoutValue one;
    one.Kind = TLayoutValue::vkIdent;
    one.Ident = element;
    bits |= 1u << static_cast<unsigned>(EnumValue(one, Names));
  }
  return bits;
}
