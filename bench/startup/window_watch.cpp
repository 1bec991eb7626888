// Times how long a program takes from being started to having its first window shown: it
// starts the program, waits on the X server for a window carrying the program's pid to be
// mapped, then ends the program. Prints one time in milliseconds per run. With --frames it
// also waits for the first frame drawn into that window and prints "mapped first-frame cpu"
// per run, cpu being the milliseconds the program's threads had run on a processor by its
// first frame: on a busy machine the wall-clock times wait for the processor too, and this one
// does not. The first frame is the first damage the server reports after which the window
// holds more than one colour: a window may be damaged as it is mapped, before the program has
// drawn anything in it. A window that never shows more than one colour (an empty one) is
// timed at its first damage.
// usage: window_watch [--frames] RUNS program [args...]
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

struct TTimes {
  double Mapped = -1;
  double FirstFrame = -1;
  double Cpu = -1;
};

// Milliseconds all the process's threads have run, from the scheduler's own account.
double CpuMs(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  double ns = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream stat(task.path() / "schedstat");
    double onCpu = 0;
    if (stat >> onCpu) {
      ns += onCpu;
    }
  }
  return ns / 1e6;
}

int DamageEvent = -1;  // the damage extension's first event code; -1 when not asked for

// Whether the window shows more than one colour: drawn, not just cleared. False when it
// cannot be read (not viewable yet).
bool Drawn(Display* display, Window window) {
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    return false;
  }
  XImage* image =
      XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) {
    return false;
  }
  const unsigned long first = XGetPixel(image, 0, 0);
  bool drawn = false;
  for (int y = 0; y < image->height && !drawn; ++y) {
    for (int x = 0; x < image->width && !drawn; ++x) {
      drawn = XGetPixel(image, x, y) != first;
    }
  }
  XDestroyImage(image);
  return drawn;
}

// How long after its first damage a window that stays one colour is taken as drawn.
constexpr auto OneColourWait = std::chrono::milliseconds(1000);

// Milliseconds until a window of the started program is mapped (and, when asked, first drawn
// into); -1 when it ends first or shows nothing within ten seconds.
TTimes OneRun(Display* display, Atom pid_atom, char** command) {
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
  TTimes times;
  std::vector<Damage> damages;
  const auto done = [&times] {
    return times.Mapped >= 0 && (DamageEvent < 0 || times.FirstFrame >= 0);
  };
  const auto deadline = start + std::chrono::seconds(10);
  Window shown = 0;
  TTimes firstDamage;  // the first damage's times, for a window that stays one colour
  Clock::time_point firstDamageAt;
  while (!done() && Clock::now() < deadline) {
    if (DamageEvent >= 0 && firstDamage.FirstFrame >= 0 && times.FirstFrame < 0 &&
        Clock::now() - firstDamageAt > OneColourWait) {
      times.FirstFrame = firstDamage.FirstFrame;
      times.Cpu = firstDamage.Cpu;
    }
    while (!done() && XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
        // Follow each new top-level window; it may already be mapped by the time we look.
        const Window window = event.xcreatewindow.window;
        XSelectInput(display, window, StructureNotifyMask);
        if (DamageEvent >= 0) {
          damages.push_back(XDamageCreate(display, window, XDamageReportNonEmpty));
        }
        XWindowAttributes attributes;
        if (times.Mapped < 0 && XGetWindowAttributes(display, window, &attributes) &&
            attributes.map_state != IsUnmapped && PidOf(display, window, pid_atom) == child) {
          times.Mapped = since_start();
          shown = window;
        }
      } else if (event.type == MapNotify && times.Mapped < 0 &&
                 PidOf(display, event.xmap.window, pid_atom) == child) {
        times.Mapped = since_start();
        shown = event.xmap.window;
      } else if (DamageEvent >= 0 && event.type == DamageEvent + XDamageNotify) {
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
        XDamageSubtract(display, damage.damage, None, None);
        if (times.Mapped >= 0 && damage.drawable == shown && times.FirstFrame < 0) {
          const double at = since_start();
          const double cpu = CpuMs(child);
          if (firstDamage.FirstFrame < 0) {
            firstDamage.FirstFrame = at;
            firstDamage.Cpu = cpu;
            firstDamageAt = Clock::now();
          }
          if (Drawn(display, shown)) {
            times.FirstFrame = at;
            times.Cpu = cpu;
          }
        }
      }
    }
    if (!done()) {
      int status = 0;
      if (waitpid(child, &status, WNOHANG) == child) {
        std::fprintf(stderr, "%s ended before showing a window (status %d)\n", command[0],
                     WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
        return {};
      }
      pollfd fd{ConnectionNumber(display), POLLIN, 0};
      poll(&fd, 1, 10);
    }
  }
  for (const Damage damage : damages) {
    XDamageDestroy(display, damage);  // fails quietly for windows already gone
  }
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  return done() ? times : TTimes{};
}

}  // namespace

int main(int argc, char** argv) {
  const bool frames = argc > 1 && std::strcmp(argv[1], "--frames") == 0;
  if (frames) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  if (argc < 3 || std::atoi(argv[1]) <= 0) {
    std::fprintf(stderr, "usage: %s [--frames] RUNS program [args...]\n", argv[0]);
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
  int damageError = 0;
  if (frames && !XDamageQueryExtension(display, &DamageEvent, &damageError)) {
    std::fprintf(stderr, "%s: the X server has no damage extension\n", argv[0]);
    return 1;
  }
  for (int run = std::atoi(argv[1]); run > 0; --run) {
    const TTimes times = OneRun(display, pid_atom, argv + 2);
    if (times.Mapped < 0) {
      std::fprintf(stderr, "%s: no window of %s was shown\n", argv[0], argv[2]);
      return 1;
    }
    if (frames) {
      std::printf("%.1f %.1f %.1f\n", times.Mapped, times.FirstFrame, times.Cpu);
    } else {
      std::printf("%.1f\n", times.Mapped);
    }
    std::fflush(stdout);
  }
  XCloseDisplay(display);
  return 0;
}
