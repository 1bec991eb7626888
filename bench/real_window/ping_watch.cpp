// Times one step a person takes in a window: runs the command that makes it (an xdotool
// click or key press), then sends the window _NET_WM_PING, as a window manager does to find a
// window that no longer answers, and waits for the answer; then once more, so that the repaint
// the step scheduled is part of it. Prints the seconds from the command's start to the second
// answer, or "> T" when the window has not answered within T seconds.
// usage: ping_watch WINDOW TIMEOUT_SECONDS [--size WIDTHxHEIGHT] command [args...]
//   --size: the step resizes the window; the pings go once the window has that size.
#include <X11/Xlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ping.h"

namespace {

using Clock = TPingClock;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: ping_watch WINDOW TIMEOUT_SECONDS [--size WIDTHxHEIGHT] command...\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const double timeout = std::atof(argv[2]);
  int first = 3;
  int width = -1;
  int height = -1;
  if (std::strcmp(argv[first], "--size") == 0 && argc > first + 2) {
    if (std::sscanf(argv[first + 1], "%dx%d", &width, &height) != 2) {
      std::fprintf(stderr, "ping_watch: --size wants WIDTHxHEIGHT, not '%s'\n", argv[first + 1]);
      return 2;
    }
    first += 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "ping_watch: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  // Answers go to the root window, to those that listen for its changes or its children's.
  XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | SubstructureNotifyMask);
  XSync(display, False);

  const auto start = Clock::now();
  const auto deadline =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(timeout));
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[first], argv + first);
    std::perror(argv[first]);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "ping_watch: %s failed\n", argv[first]);
    return 1;
  }
  while (width >= 0 && !HasSize(display, window, width, height) && Clock::now() < deadline) {
    usleep(1000);
  }
  const long id = static_cast<long>(getpid()) << 8;
  if (!PingTwice(display, window, id, deadline)) {
    std::printf("> %g\n", timeout);
    XCloseDisplay(display);
    return 3;
  }
  std::printf("%.3f\n", std::chrono::duration<double>(Clock::now() - start).count());
  XCloseDisplay(display);
  return 0;
}
