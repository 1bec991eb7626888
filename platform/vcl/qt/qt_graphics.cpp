#include "qt_graphics.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include "qstrings.h"

namespace {

// Behind every font, fonts that set-up installs and that between them draw every assigned
// graphic character of the BMP: a broad sans; symbols, the Control Pictures among them;
// Hangul; for each script that the toolkit draws only from a font with shaping tables for
// it, such a font (the last resort has none); and the last resort, whose planes beyond the
// BMP serve the edit box.
const QStringList& CoverageFallbacks() {
  static const QStringList fallbacks{
      QStringLiteral("DejaVu Sans"),
      QStringLiteral("Symbola"),
      QStringLiteral("Bandal"),
      QStringLiteral("Noto Sans Devanagari UI"),
      QStringLiteral("Noto Sans Bengali UI"),
      QStringLiteral("Noto Sans Gurmukhi UI"),
      QStringLiteral("Noto Sans Gujarati UI"),
      QStringLiteral("Noto Sans Oriya UI"),
      QStringLiteral("Noto Sans Tamil UI"),
      QStringLiteral("Noto Sans Telugu UI"),
      QStringLiteral("Noto Sans Kannada UI"),
      QStringLiteral("Noto Sans Malayalam UI"),
      QStringLiteral("Noto Sans Sinhala UI"),
      QStringLiteral("Noto Sans Thai UI"),
      QStringLiteral("Noto Sans Lao UI"),
      QStringLiteral("Noto Sans Myanmar UI"),
      QStringLiteral("Noto Sans Khmer UI"),
      QStringLiteral("FreeSans"),  // Syriac
      QStringLiteral("Unifont"),
      QStringLiteral("Unifont Upper"),
  };
  return fallbacks;
}

// Free fonts that stand in for the Japanese fonts a layout names, then whatever else is
// installed that covers Japanese, except the last resort's variants: they go last.
const QStringList& JapaneseStandIns() {
  static const QStringList standIns = [] {
    QStringList list{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")};
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
      if (!list.contains(family) && !CoverageFallbacks().contains(family) &&
          !family.startsWith(QLatin1String("Unifont"))) {
        list.append(family);
      }
    }
    return list;
  }();
  return standIns;
}

}  // namespace

QColor ToQColor(TColor color, const QPalette& palette) {
  switch (color) {
    case clBtnFace:
      return palette.color(QPalette::Button);
    case clWindowText:
      return palette.color(QPalette::WindowText);
    case clWindow:
      return palette.color(QPalette::Base);
    case clBtnText:
      return palette.color(QPalette::ButtonText);
    default:
      return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  }
}

QFont ToQFont(const TFont& font) {
  QFont q;
  QStringList families{ToQString(font.Name())};
  if (font.Charset() == SHIFTJIS_CHARSET) {
    families += JapaneseStandIns();
  }
  families += CoverageFallbacks();
  q.setFamilies(families);
  q.setBold(font.Style() & (1u << fsBold));
  q.setItalic(font.Style() & (1u << fsItalic));
  q.setUnderline(font.Style() & (1u << fsUnderline));
  q.setStrikeOut(font.Style() & (1u << fsStrikeOut));
  if (font.Height() < 0) {
    q.setPixelSize(-font.Height());  // the em height: the character without internal leading
  } else if (font.Height() > 0) {
    // The whole cell: the largest em whose line height still fits.
    int size = font.Height();
    q.setPixelSize(size);
    while (size > 1 && QFontMetrics(q).height() > font.Height()) {
      q.setPixelSize(--size);
    }
  }
  return q;
}
