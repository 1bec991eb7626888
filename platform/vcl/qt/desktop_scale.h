#pragma once

#include <optional>
#include <string>
#include <vector>

// A program that declares no DPI awareness is scaled by the system as one picture: it lays
// itself out for 96 dots per inch and the whole window, fonts, borders and all, is enlarged
// by the desktop's factor. Here the factor is a whole number, so that the toolkit draws the
// window afresh at that size, crisply, rather than stretching it.

// The desktop's dots per inch from the value of the X resource Xft.dpi; nothing, with the
// reason in error, when the value is not a number of dots per inch (0 < dpi <= 960).
std::optional<double> ParseXftDpi(const std::string& value, std::string& error);

// The window's factor at a desktop's dots per inch: dpi / 96 rounded to the nearest whole
// number, halves up (144 dpi gives 2), and never below 1.
int WindowScaleFor(double dpi);

// Xft.dpi from an X server's resource database as the toolkit reads it: the value of the last
// line that names it; nothing when none does.
std::optional<std::string> XftDpiOf(const std::string& resources);

// QT_SCALE_FACTOR's value as a factor: nothing, with the reason in error, unless it is a
// number from 0.5 (below which the window is too small to use, and then not shown at all) to
// 10 (the factor of 960 dots per inch).
std::optional<double> ParseScaleFactor(const std::string& value, std::string& error);

// QT_SCREEN_SCALE_FACTORS's value, entries "factor" or "name=factor" split by ';', as the
// factors in it: nothing, with the reason in error, unless each is a factor as above and
// stays one when multiplied by QT_SCALE_FACTOR's globalFactor, as the toolkit multiplies them.
std::optional<std::vector<double>> ParseScreenScaleFactors(const std::string& value,
                                                           double globalFactor, std::string& error);

// Tells the toolkit, before it starts, to scale every window by WindowScaleFor(Xft.dpi) and
// to lay it out for 96 dots per inch, when it is going to draw on an X server, whose resource
// database xResources holds (nothing on other platforms). It leaves all to the toolkit when
// the user has set any of its own scaling variables (QT_SCALE_FACTOR,
// QT_ENABLE_HIGHDPI_SCALING and the like), and on other platforms. A bad Xft.dpi, or a
// QT_SCALE_FACTOR or QT_SCREEN_SCALE_FACTORS that is no factor as above (which the toolkit
// would take and then show no window, or one too small or too large to use), is reported in
// one line on standard error, prefixed by programName, and left out.
void ScaleLikeTheDesktop(const std::string& programName,
                         const std::optional<std::string>& xResources);
