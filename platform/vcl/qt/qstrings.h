#pragma once

#include <QString>
#include <memory>

#include "platform/vcl/system.h"

// The class library's texts and Qt's share one representation: UTF-16 code units.
inline QString ToQString(const UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

// Shares the string's units: the string detaches from them before it is changed.
inline TSharedText SharedFromQString(const QString& s) {
  auto held = std::make_shared<const QString>(s);
  const std::u16string_view units(reinterpret_cast<const char16_t*>(held->utf16()),
                                  static_cast<std::size_t>(held->size()));
  return TSharedText(std::move(held), units);
}

inline UnicodeString FromQString(const QString& s) {
  return UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()),
                       static_cast<std::size_t>(s.size()));
}
