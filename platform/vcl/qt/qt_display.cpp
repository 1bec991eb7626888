#include "qt_display.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/vcl/process_exit.h"

namespace {

// The platform's own name, without its options ("xcb:nograb" is xcb).
std::string PlatformName(const std::string& platform) {
  return platform.substr(0, platform.find(':'));
}

std::string NoX11(const TDisplayEnvironment& env) {
  const std::string native =
      env.WaylandDisplay.empty() ? "" : ", or QT_QPA_PLATFORM=wayland to draw on Wayland itself";
  if (env.X11Display.empty()) {
    if (!env.WaylandDisplay.empty()) {
      return "no X server to show the window on: DISPLAY is not set (this Wayland session "
             "offers none); set DISPLAY to the session's X display" +
             native;
    }
    return "no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set; "
           "set DISPLAY to a running X server, for example DISPLAY=:0";
  }
  return "no X server answers on DISPLAY=" + env.X11Display +
         "; start one there or set DISPLAY to a running X server" + native;
}

// A server that refuses a connection sends its reason, which xcb writes to standard error;
// the problem is said once, in the program's own line.
xcb_connection_t* ConnectQuietly(const std::string& display, int& screenNumber) {
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (saved >= 0 && null >= 0) {
    dup2(null, STDERR_FILENO);
  }
  xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
  if (saved >= 0 && null >= 0) {
    dup2(saved, STDERR_FILENO);
  }
  if (null >= 0) {
    close(null);
  }
  if (saved >= 0) {
    close(saved);
  }
  return connection;
}

// The screen's root window's RESOURCE_MANAGER, read in pieces of 32 KiB, as long as it is.
std::string ResourceDatabase(xcb_connection_t* connection, xcb_window_t root) {
  std::string resources;
  for (;;) {
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING,
                         static_cast<uint32_t>(resources.size() / 4), 8192);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply) {
      break;
    }
    const int length = xcb_get_property_value_length(reply);
    resources.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
    const bool more = reply->bytes_after > 0 && length > 0;
    std::free(reply);
    if (!more) {
      break;
    }
  }
  return resources;
}

// The one probe of the X server before the toolkit's own connection: whether it answers, on
// the screen the display names, and its resources. A screen the server does not have is no
// display to show the window on; noSuchScreen says that was why.
std::optional<std::string> X11Resources(const std::string& display, bool& noSuchScreen) {
  int screenNumber = 0;
  xcb_connection_t* connection = ConnectQuietly(display, screenNumber);
  std::optional<std::string> resources;
  const int error = xcb_connection_has_error(connection);
  noSuchScreen = error == XCB_CONN_CLOSED_INVALID_SCREEN;
  if (error == 0) {
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && it.rem > 0; ++i) {
      xcb_screen_next(&it);
    }
    noSuchScreen = screenNumber < 0 || it.rem <= 0;
    if (!noSuchScreen) {
      resources = ResourceDatabase(connection, it.data->root);
    }
  }
  xcb_disconnect(connection);
  return resources;
}

// Real authority files hold a few entries of some dozens of bytes each.
constexpr off_t MaxAuthoritySize = 16 << 20;

// What is wrong with the X authority file every connection reads before it asks the server,
// or nothing. The X library reads entries until one does not come whole: from a device that
// never ends it reads for ever, and from a FIFO with no writer it never returns. A file that
// is not there holds no entries, which a server that asks for none accepts.
std::optional<std::string> AuthorityProblem() {
  std::string name;
  std::string from = "XAUTHORITY";
  if (const char* authority = std::getenv("XAUTHORITY")) {
    name = authority;
  } else if (const char* home = std::getenv("HOME")) {
    name = std::string(home) + "/.Xauthority";
    from = "HOME/.Xauthority, XAUTHORITY being unset";
  } else {
    return std::nullopt;
  }
  const std::string file = "the X authority file " + name + " (" + from + ")";
  const std::string remedy = "; set XAUTHORITY to the X server's authority file";
  // Opened without waiting, so that a FIFO is seen for what it is.
  const int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) {
      return std::nullopt;
    }
    return file + " cannot be read: " + std::strerror(errno) + remedy;
  }
  struct stat status {};
  const bool statted = fstat(fd, &status) == 0;
  close(fd);
  if (!statted) {
    return file + " cannot be read: " + std::strerror(errno) + remedy;
  }
  if (S_ISDIR(status.st_mode)) {
    return file + " is a directory" + remedy;
  }
  if (!S_ISREG(status.st_mode)) {
    const char* kind = S_ISFIFO(status.st_mode)   ? "a FIFO"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                                                  : "a device";
    return file + " is " + kind + ", not a file" + remedy;
  }
  if (status.st_size > MaxAuthoritySize) {
    return file + " holds " + std::to_string(status.st_size) +
           " bytes, more than any X authority file (16 MiB at most)" + remedy;
  }
  return std::nullopt;
}

bool WaylandAnswers(const std::string& display) {
  std::string path = display.empty() ? "wayland-0" : display;
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
      return false;
    }
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) {
    return false;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    return false;
  }
  const bool answers =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answers;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

TDisplayChoice ChooseDisplay(const TDisplayEnvironment& env, const TDisplayProbe& xAnswers,
                             const TDisplayProbe& waylandAnswers) {
  const std::string userPlatform = PlatformName(env.Platform);
  if (userPlatform.rfind("wayland", 0) == 0) {  // wayland, wayland-egl and the like
    if (waylandAnswers(env.WaylandDisplay)) {
      return {};
    }
    const std::string display = env.WaylandDisplay.empty() ? "wayland-0" : env.WaylandDisplay;
    return {"", "no Wayland compositor answers on WAYLAND_DISPLAY=" + display +
                    " (asked for by QT_QPA_PLATFORM=" + env.Platform +
                    "); start one there, or unset QT_QPA_PLATFORM"};
  }
  if (!userPlatform.empty() && userPlatform != "xcb") {
    return {};  // offscreen, vnc and the like need no server of ours
  }
  if (env.X11Display.empty() || !xAnswers(env.X11Display)) {
    return {"", NoX11(env)};
  }
  return {userPlatform.empty() ? "xcb" : "", ""};
}

std::optional<std::string> PrepareDisplay(const std::string& programName) {
  const TDisplayEnvironment env{Variable("QT_QPA_PLATFORM"), Variable("DISPLAY"),
                                Variable("WAYLAND_DISPLAY")};
  // A compositor that started the program may hand it a connected socket instead of a name.
  const auto waylandAnswers = [](const std::string& display) {
    return !Variable("WAYLAND_SOCKET").empty() || WaylandAnswers(display);
  };
  std::optional<std::string> resources;
  bool noSuchScreen = false;
  std::optional<std::string> authorityProblem;
  const auto xAnswers = [&](const std::string& display) {
    authorityProblem = AuthorityProblem();
    if (authorityProblem) {
      return false;
    }
    resources = X11Resources(display, noSuchScreen);
    return resources.has_value();
  };
  TDisplayChoice choice = ChooseDisplay(env, xAnswers, waylandAnswers);
  if (!choice.Problem.empty() && authorityProblem) {
    choice.Problem = *authorityProblem;
  } else if (!choice.Problem.empty() && noSuchScreen) {
    // The server answered, but the screen after the dot in the name is not one of its own.
    const std::string server = env.X11Display.substr(0, env.X11Display.rfind('.'));
    choice.Problem = "the X server on DISPLAY=" + env.X11Display +
                     " has no such screen; set DISPLAY to one of its screens, for example " +
                     "DISPLAY=" + server + ".0";
  }
  if (!choice.Problem.empty()) {
    ExitWithProblem(programName, choice.Problem);
  }
  if (!choice.Platform.empty()) {
    setenv("QT_QPA_PLATFORM", choice.Platform.c_str(), 1);
  }
  return resources;  // asked only when the toolkit is to draw on X
}
