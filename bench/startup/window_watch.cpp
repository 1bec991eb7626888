// Times how long a program takes from being started to having its first window shown: it
// starts the program, waits on the X server for a window carrying the program's pid to be
// mapped, then ends the program. Prints one time in milliseconds per run.
// usage: window_watch RUNS program [args...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

long PidOf(Display* display, Window window, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                         &count, &after, &data) == Success &&
      data != nullptr) {
    if (format == 32 && count == 1) {
      pid = *reinterpret_cast<long*>(data);
    }
    XFree(data);
  }
  return pid;
}

// Windows may be gone before we ask about them; that is no error here.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

// Milliseconds until a window of the started program is mapped; -1 when it ends first or
// shows nothing within ten seconds.
double OneRun(Display* display, Atom pid_atom, char** command) {
  const Window root = DefaultRootWindow(display);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child == 0) {
    execvp(command[0], command);
    std::perror(command[0]);
    _exit(127);
  }
  const auto since_start = [start] {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  double elapsed = -1;
  const auto deadline = start + std::chrono::seconds(10);
  while (elapsed < 0 && Clock::now() < deadline) {
    while (elapsed < 0 && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
        // Follow each new top-level window; it may already be mapped by the time we look.
        XSelectInput(display, event.xcreatewindow.window, StructureNotifyMask);
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, event.xcreatewindow.window, &attributes) &&
            attributes.map_state != IsUnmapped &&
            PidOf(display, event.xcreatewindow.window, pid_atom) == child) {
          elapsed = since_start();
        }
      } else if (event.type == MapNotify && PidOf(display, event.xmap.window, pid_atom) == child) {
        elapsed = since_start();
      }
    }
    if (elapsed < 0) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        std::fprintf(stderr, "%s ended before showing a window (status %d)\n", command[0],
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        return -1;
      }
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 10);
    }
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  return elapsed;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: %s RUNS program [args...]\n", argv[0]);
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "%s: cannot open the X display '%s'\n", argv[0],
                 std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  for (int run = std::atoi(argv[1]); run > 0; --run) {
    const double ms = OneRun(display, pid_atom, argv + 2);
    if (ms < 0) {
      std::fprintf(stderr, "%s: no window of %s was shown\n", argv[0], argv[2]);
      return 1;
    }
    std::printf("%.1f\n", ms);
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
