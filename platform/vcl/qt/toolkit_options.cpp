/*
 * Sorts the program's arguments before the toolkit starts and holds two startup choices for later.
 * The split matches each argument against a fixed table, rewrites recognised options into a single
 * spelling for the toolkit, and copies a few of their values into fields of the result. The style
 * name and the first-window flag live in plain globals without locking, apart from the split, so a
 * caller has to pass them in through the setters before anything reads them.
 */
#include "toolkit_options.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <utility>

#include "platform/vcl/system.h"

namespace {

// TakesValue decides both whether the following argument is consumed and whether a value attached
// with '=' is accepted.
struct TToolkitOption {
  std::string_view Name;  // with one dash
  bool TakesValue;
};

// Those of Qt Gui, Qt Widgets and the X11 platform plugin, which the toolkit reads and takes
// out of the arguments it is given.
constexpr std::array<TToolkitOption, 23> kToolkitOptions{{
    {"-display", true},       {"-platform", true},
    {"-platformtheme", true}, {"-platformpluginpath", true},
    {"-plugin", true},        {"-style", true},
    {"-stylesheet", true},    {"-session", true},
    {"-name", true},          {"-qwindowgeometry", true},
    {"-geometry", true},      {"-qwindowtitle", true},
    {"-title", true},         {"-qwindowicon", true},
    {"-icon", true},          {"-visual", true},
    {"-reverse", false},      {"-widgetcount", false},
    {"-testability", false},  {"-sync", false},
    {"-nograb", false},       {"-dograb", false},
    {"-qmljsdebugger", true},
}};

// The match is exact, case included. The pointer leads into the constant table, so it stays valid
// and is not to be freed; null means no such option.
const TToolkitOption* FindOption(std::string_view name) {
  const auto found = std::find_if(kToolkitOptions.begin(), kToolkitOptions.end(),
                                  [name](const TToolkitOption& o) { return o.Name == name; });
  return found == kToolkitOptions.end() ? nullptr : &*found;
}

}  // namespace

// Argv[0] is skipped. For example, "--style=Windows" becomes the name "-style" and the value
// "Windows", is handed on as two toolkit arguments, and sets Style.
TCommandLine SplitCommandLine(int Argc, const char* const* Argv) {
  TCommandLine line;
  for (int i = 1; i < Argc; ++i) {
    const std::string_view argument = Argv[i];
    // Every option may be given with two dashes too.
    std::string_view name = argument.starts_with("--") ? argument.substr(1) : argument;
    std::string_view value;
    bool valueAttached = false;
    // Only the first '=' splits, so a value may contain more of them. An attached empty value, as
    // in "-style=", counts as given and raises no problem.
    if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
      valueAttached = true;
    }
    const TToolkitOption* option = argument.starts_with('-') ? FindOption(name) : nullptr;
    // Unknown arguments keep their original spelling, dashes and '=' included. A flag with a value
    // attached, such as "-reverse=1", lands here as well.
    if (option == nullptr || (valueAttached && !option->TakesValue)) {
      line.Own.emplace_back(argument);
      continue;
    }
    if (option->TakesValue && !valueAttached) {
      // Parsing stops here, so the result holds only what came before; check Problem before using
      // the rest.
      if (i + 1 >= Argc) {
        line.Problem = "option '" + std::string(argument) + "' needs a value";
        return line;
      }
      // The next argument is taken whatever it looks like: "-title -reverse" gives a title of
      // "-reverse" and leaves Reverse unset.
      value = Argv[++i];
    }
    // Handed on with one dash, as "-name value"; the debugger's value is read after '=' alone.
    if (name == "-qmljsdebugger") {
      line.Toolkit.push_back(std::string(name) + "=" + std::string(value));
    } else {
      line.Toolkit.emplace_back(name);
      if (option->TakesValue) {
        line.Toolkit.emplace_back(value);
      }
    }
    // When an option is repeated the last value wins in these fields, while Toolkit keeps every
    // occurrence in order.
    if (name == "-display") {
      line.Display = value;
    } else if (name == "-platform") {
      line.Platform = value;
    } else if (name == "-style") {
      line.Style = value;
    } else if (name == "-reverse") {
      line.Reverse = true;
    } else if (name == "-qwindowgeometry" || name == "-geometry") {
      // "800x600+10+20" has a place and "800x600" has none; a later geometry without a place sets
      // this back to false.
      line.Placed = value.find_first_of("+-") != std::string_view::npos;
    }
  }
  return line;
}

namespace {
std::string NamedStyle;
bool FirstWindowPlaced = false;

// Compares without regard to case; names of different lengths are unequal. The casts matter
// because tolower is undefined for negative char values.
bool SameName(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}
}  // namespace

void SetStyleNamed(std::string Name) {
  NamedStyle = std::move(Name);
}

const std::string& StyleNamed() {
  return NamedStyle;
}

void SetFirstWindowPlaced(bool Placed) {
  FirstWindowPlaced = Placed;
}

// Reading clears the flag, so a second call returns false until it is set again.
bool TakeFirstWindowPlaced() {
  return std::exchange(FirstWindowPlaced, false);
}

// With "Fusion" current, the result is true only if "fusion" in some casing was named; an empty or
// different name gives false. With "Windows" current it is true whatever was named.
bool UserChoseStyle(std::string_view Current, std::string_view Named) {
  return (!Named.empty() && SameName(Current, Named)) || !SameName(Current, "Fusion");
}

std::string ProgramName() {
  std::string name = std::filesystem::path(ExecutablePath()).filename().string();
  return name.empty() ? "caselist" : name;
}

std::string_view ToolkitOptionsHelp() {
  return "  -display NAME            the X display to show the window on, as DISPLAY\n"
         "  -platform NAME[:OPTS]    the toolkit's platform plugin, as QT_QPA_PLATFORM\n"
         "  -platformtheme NAME      the platform theme, as QT_QPA_PLATFORMTHEME\n"
         "  -platformpluginpath DIR  where to look for platform plugins\n"
         "  -plugin NAME             an input plugin to load\n"
         "  -style NAME              the widget style, as QT_STYLE_OVERRIDE (Fusion, Windows)\n"
         "  -stylesheet FILE         a style sheet for the widgets\n"
         "  -reverse                 lay the whole window out from right to left\n"
         "  -qwindowgeometry GEOM    the window's size and place, WIDTHxHEIGHT+X+Y (-geometry)\n"
         "  -qwindowtitle TITLE      the window's title (-title)\n"
         "  -qwindowicon FILE        the window's icon (-icon)\n"
         "  -name NAME               the application's name in the X resources (WM_CLASS)\n"
         "  -session ID              the session the window manager restores it into\n"
         "  -visual, -sync, -nograb, -dograb, -widgetcount, -testability, -qmljsdebugger\n"
         "                           as in every Qt program\n";
}
