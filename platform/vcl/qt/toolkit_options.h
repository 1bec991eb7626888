#pragma once

#include <string>
#include <string_view>
#include <vector>

// The command line split between the toolkit's standard options, which every Qt program takes
// (with one dash or two, a value as the next argument or after '='), and the rest, which is the
// program's own. Read before the toolkit starts, so that the program's own options need no
// display and the display the toolkit is told of is the one checked before it starts.
struct TCommandLine {
  std::vector<std::string> Toolkit;  // the toolkit's options and their values, in order
  std::vector<std::string> Own;      // everything else, in order
  std::string Display;               // -display's value, empty when not given
  std::string Platform;              // -platform's value, empty when not given
  std::string Style;                 // -style's value, empty when not given
  bool Reverse = false;              // -reverse: the whole window laid out right to left
  bool Placed = false;               // -qwindowgeometry (-geometry) names a place: +X+Y
  std::string Problem;               // a toolkit option given no value; empty when none
};

TCommandLine SplitCommandLine(int Argc, const char* const* Argv);

// The name the program's messages start with: its executable's file name, or "caselist".
std::string ProgramName();

// The style the user named (-style, else QT_STYLE_OVERRIDE), empty when none: set as the
// toolkit starts, read when the application asks for its own style.
void SetStyleNamed(std::string Name);
const std::string& StyleNamed();

// Whether the user named the first window's place, which the toolkit gives it: then the form
// does not centre itself. True once, for the first window that asks.
void SetFirstWindowPlaced(bool Placed);
bool TakeFirstWindowPlaced();

// Whether the style the toolkit has taken is the user's choice and stays: the one named
// (by -style or QT_STYLE_OVERRIDE; the toolkit ignores a name it has no style for) or the
// platform theme's, which is anything but the toolkit's own fallback, Fusion.
bool UserChoseStyle(std::string_view Current, std::string_view Named);

// Lines for a help text: each toolkit option, its value and what it does.
std::string_view ToolkitOptionsHelp();
