#pragma once

#include <functional>
#include <optional>
#include <string>

// Which of the toolkit's platforms shows the windows, settled before the toolkit starts.
//
// Under a Wayland session the windows go through the session's X server (XWayland): there the
// window manager honours the form's own placement, its border icons and its icon, which a
// native Wayland window leaves to the compositor and to the toolkit's own title bar. A platform
// the user names in QT_QPA_PLATFORM is always taken as it is.

struct TDisplayEnvironment {
  std::string Platform;        // QT_QPA_PLATFORM
  std::string X11Display;      // DISPLAY
  std::string WaylandDisplay;  // WAYLAND_DISPLAY
};

struct TDisplayChoice {
  std::string Platform;  // what to ask the toolkit for; empty keeps the user's choice
  std::string Problem;   // why no window can be shown, in one line; empty when one can
};

// Whether a server answers on the given display name.
using TDisplayProbe = std::function<bool(const std::string&)>;

TDisplayChoice ChooseDisplay(const TDisplayEnvironment& env, const TDisplayProbe& xAnswers,
                             const TDisplayProbe& waylandAnswers);

// Reads the environment and asks the servers. When no window can be shown it prints the
// problem after the program's name and ends the process with status 1, before the toolkit
// would abort; otherwise it sets the toolkit's platform. When the toolkit is to draw on an X
// server, it returns that server's resource database (the RESOURCE_MANAGER property of the
// display's screen's root window, empty when it holds none), read through the same one
// connection that checked it answers; otherwise nothing.
std::optional<std::string> PrepareDisplay(const std::string& programName);
