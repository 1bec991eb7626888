#pragma once

#include <QString>

#include "platform/vcl/system.h"

// The class library's texts and Qt's share one representation: UTF-16 code units.
inline QString ToQString(const UnicodeString& s) {
  return QString(reinterpret_cast<const QChar*>(s.data()), static_cast<qsizetype>(s.size()));
}

inline UnicodeString FromQString(const QString& s) {
  return UnicodeString(reinterpret_cast<const char16_t*>(s.utf16()),
                       static_cast<std::size_t>(s.size()));
}
