#pragma once

#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>

// _NET_WM_PING, as a window manager sends it to find a window that no longer answers. The
// answers go to the root window: the display must listen there for StructureNotify and
// SubstructureNotify (with SubstructureNotify alone the program's answers are not seen).

using TPingClock = std::chrono::steady_clock;

// Waits for the window's answer to ping Id until Deadline; false when it did not come. Other
// events that come meanwhile are dropped.
inline bool Ping(Display* Dpy, Window Target, long Id, TPingClock::time_point Deadline) {
  const Window root = DefaultRootWindow(Dpy);
  const Atom protocols = XInternAtom(Dpy, "WM_PROTOCOLS", False);
  const Atom ping = XInternAtom(Dpy, "_NET_WM_PING", False);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = Target;
  event.xclient.message_type = protocols;
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(ping);
  event.xclient.data.l[1] = Id;  // stands for the timestamp; only matched
  event.xclient.data.l[2] = static_cast<long>(Target);
  XSendEvent(Dpy, Target, False, NoEventMask, &event);
  XFlush(Dpy);
  while (TPingClock::now() < Deadline) {
    while (XPending(Dpy) > 0) {
      XEvent reply;
      XNextEvent(Dpy, &reply);
      if (reply.type == ClientMessage && reply.xclient.window == root &&
          reply.xclient.message_type == protocols &&
          static_cast<Atom>(reply.xclient.data.l[0]) == ping && reply.xclient.data.l[1] == Id) {
        return true;
      }
    }
    pollfd fd{ConnectionNumber(Dpy), POLLIN, 0};
    poll(&fd, 1, 10);
  }
  return false;
}

// Twice: the first answer may come before the program has taken the events sent ahead of the
// ping (they queue inside the toolkit); the second comes once the step they started has
// ended, its repaint included.
inline bool PingTwice(Display* Dpy, Window Target, long Id, TPingClock::time_point Deadline) {
  return Ping(Dpy, Target, Id, Deadline) && Ping(Dpy, Target, Id + 1, Deadline);
}

// Whether the window has the size a resize asked for: the pings after a resize go once it has.
inline bool HasSize(Display* Dpy, Window Target, int Width, int Height) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(Dpy, Target, &attributes) != 0 && attributes.width == Width &&
         attributes.height == Height;
}

// A window the steps address may go away under them (the program ended); that is told by
// the ping that goes unanswered, not by Xlib's ending the process.
inline int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}
