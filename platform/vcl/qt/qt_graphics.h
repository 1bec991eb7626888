#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

#include "platform/vcl/graphics.h"

// The class library's colours and fonts as the toolkit's. A font carries, behind the family
// it names, the fonts that stand in for it and those that draw what it lacks.
QColor ToQColor(TColor Color, const QPalette& Palette);
QFont ToQFont(const TFont& Font);
