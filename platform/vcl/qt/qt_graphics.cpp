#include "qt_graphics.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>
#include <optional>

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

// Free fonts that stand in for the Japanese fonts a layout names. Whatever else is installed
// that covers Japanese follows them (see OtherJapaneseFonts).
const QStringList& FreeJapaneseStandIns() {
  static const QStringList standIns{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")};
  return standIns;
}

// Known once the font database has been read: reading it only for this would make a window
// wait for it before it is mapped, where the first text drawn reads it anyway.
std::optional<QStringList> OtherJapanese;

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

const QStringList& OtherJapaneseFonts() {
  if (!OtherJapanese) {
    QStringList others;
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
      // The last resort's variants go last, with the other coverage fonts.
      if (!FreeJapaneseStandIns().contains(family) && !CoverageFallbacks().contains(family) &&
          !family.startsWith(QLatin1String("Unifont"))) {
        others.append(family);
      }
    }
    OtherJapanese = std::move(others);
  }
  return *OtherJapanese;
}

QFont WithOtherJapaneseFonts(QFont font, const QStringList& others) {
  QStringList families = font.families();
  const qsizetype at = families.indexOf(FreeJapaneseStandIns().back());
  if (at < 0 || others.isEmpty() || families.mid(at + 1, others.size()) == others) {
    return font;
  }
  for (qsizetype i = 0; i < others.size(); ++i) {
    families.insert(at + 1 + i, others[i]);
  }
  font.setFamilies(families);
  return font;
}

void CompleteJapaneseStandIns(QWidget* window, const QStringList& others) {
  if (others.isEmpty()) {
    return;
  }
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* widget : widgets) {
    // Fonts inherited follow their parent's.
    if (widget == window || widget->testAttribute(Qt::WA_SetFont)) {
      const QFont font = widget->font();
      const QFont completed = WithOtherJapaneseFonts(font, others);
      if (completed.families() != font.families()) {
        widget->setFont(completed);
      }
    }
  }
}

QFont ToQFont(const TFont& font) {
  QFont q;
  QStringList families{ToQString(font.Name())};
  if (font.Charset() == SHIFTJIS_CHARSET) {
    families += FreeJapaneseStandIns();
    if (OtherJapanese) {
      families += *OtherJapanese;
    }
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
