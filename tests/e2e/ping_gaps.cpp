// Pings a window over and over, as a window manager does to find one that no longer answers,
// for SECONDS, and prints the longest time in milliseconds it went without an answer: how
// long the window stopped for while something else went on. "> T" when it stopped answering.
// usage: ping_gaps WINDOW SECONDS
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "ping.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ping_gaps WINDOW SECONDS\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const auto length = std::chrono::duration_cast<TPingClock::duration>(
      std::chrono::duration<double>(std::atof(argv[2])));
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "ping_gaps: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | SubstructureNotifyMask);
  XSync(display, False);
  const auto end = TPingClock::now() + length;
  auto last = TPingClock::now();
  TPingClock::duration worst{};
  long id = static_cast<long>(getpid()) << 16;
  while (TPingClock::now() < end) {
    if (!Ping(display, window, ++id, end + std::chrono::seconds(30))) {
      std::printf("> %.0f\n", std::chrono::duration<double, std::milli>(length).count() + 30000);
      return 3;
    }
    const auto now = TPingClock::now();
    worst = std::max(worst, now - last);
    last = now;
    usleep(5000);
  }
  std::printf("%.0f\n", std::chrono::duration<double, std::milli>(worst).count());
  XCloseDisplay(display);
  return 0;
}
