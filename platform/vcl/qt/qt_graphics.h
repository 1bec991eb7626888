#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QStringList>

class QWidget;

#include "platform/vcl/graphics.h"

// The class library's colours and fonts as the toolkit's. A font carries, behind the family
// it names, the fonts that stand in for it and those that draw what it lacks.
QColor ToQColor(TColor Color, const QPalette& Palette);
QFont ToQFont(const TFont& Font);

// The installed fonts that cover Japanese beside the free stand-ins, read from the font
// database (which this fills when nothing has yet). Until then a Japanese font's stand-ins are
// the free ones alone: a window completes its fonts with the others as it is first exposed.
const QStringList& OtherJapaneseFonts();
// Font with others after its free Japanese stand-ins, unless it has none or has them already.
QFont WithOtherJapaneseFonts(QFont Font, const QStringList& Others);
// Completes the fonts window and the widgets in it were given with others.
void CompleteJapaneseStandIns(QWidget* Window, const QStringList& Others);
