// Sends a window events no server made (XSendEvent), with random fields from a fixed seed, as
// a hostile client may: key, button and motion events, or client messages.
// usage: synthetic_events WINDOW SEED COUNT input|messages
//   messages never name _QT_CLOSE_CONNECTION: the toolkit's event reader stops for good at
//   one from any client, in every program of the toolkit, before the program can see it.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace {

int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;  // the window may go away under the events
}

void RandomInput(Display* Dpy, Window Target, std::mt19937& Random, XEvent& Event) {
  constexpr int Types[] = {KeyPress, KeyRelease, ButtonPress, ButtonRelease, MotionNotify};
  const auto any = [&Random](long Bound) {
    return static_cast<long>(Random() % static_cast<unsigned long>(Bound));
  };
  // Positions mostly inside the window, so that the controls are hit.
  const int x = static_cast<int>(any(300)) - 40;
  const int y = static_cast<int>(any(340)) - 40;
  XKeyEvent& key = Event.xkey;  // key, button and motion events share these fields' places
  key.type = Types[any(5)];
  key.display = Dpy;
  key.window = Target;
  key.root = any(4) == 0 ? any(1L << 29) : DefaultRootWindow(Dpy);
  key.subwindow = any(4) == 0 ? any(1L << 29) : None;
  key.time = any(4) == 0 ? CurrentTime : static_cast<Time>(Random());
  key.x = x;
  key.y = y;
  key.x_root = any(4) == 0 ? static_cast<int>(any(70000)) - 35000 : x;
  key.y_root = any(4) == 0 ? static_cast<int>(any(70000)) - 35000 : y;
  key.state = static_cast<unsigned>(Random() & 0xffff);
  key.same_screen = static_cast<Bool>(any(2));
  if (key.type == KeyPress || key.type == KeyRelease) {
    key.keycode = static_cast<unsigned>(any(256));
  } else if (key.type == MotionNotify) {
    Event.xmotion.is_hint = static_cast<char>(any(2));
  } else {
    Event.xbutton.button = static_cast<unsigned>(any(4) == 0 ? any(256) : 1 + any(5));
  }
}

void RandomMessage(Display* Dpy, Window Target, std::mt19937& Random, XEvent& Event,
                   const Atom (&Known)[6], Atom CloseConnection) {
  const auto any = [&Random](long Bound) {
    return static_cast<long>(Random() % static_cast<unsigned long>(Bound));
  };
  XClientMessageEvent& message = Event.xclient;
  message.type = ClientMessage;
  message.display = Dpy;
  message.window = Target;
  message.message_type = any(2) == 0 ? Known[any(6)] : any(1000);
  if (message.message_type == CloseConnection) {
    message.message_type = Known[0];
  }
  message.format = any(4) == 0 ? static_cast<int>(8 << any(3)) : 32;
  for (long& word : message.data.l) {
    word = any(2) == 0 ? Known[any(6)] : static_cast<long>(Random());
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[4], "input") != 0 && std::strcmp(argv[4], "messages") != 0)) {
    std::fprintf(stderr, "usage: synthetic_events WINDOW SEED COUNT input|messages\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "synthetic_events: cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(IgnoreErrors);
  const Window target = std::strtoul(argv[1], nullptr, 0);
  std::mt19937 random(static_cast<std::mt19937::result_type>(std::strtoul(argv[2], nullptr, 0)));
  const long count = std::strtol(argv[3], nullptr, 0);
  const bool input = std::strcmp(argv[4], "input") == 0;
  const Atom known[6] = {
      XInternAtom(display, "WM_PROTOCOLS", False),  XInternAtom(display, "_NET_WM_PING", False),
      XInternAtom(display, "WM_TAKE_FOCUS", False), XInternAtom(display, "_XEMBED", False),
      XInternAtom(display, "_NET_WM_STATE", False), XInternAtom(display, "WM_CHANGE_STATE", False)};
  const Atom closeConnection = XInternAtom(display, "_QT_CLOSE_CONNECTION", False);
  for (long i = 0; i < count; ++i) {
    XEvent event{};
    if (input) {
      RandomInput(display, target, random, event);
    } else {
      RandomMessage(display, target, random, event, known, closeConnection);
    }
    XSendEvent(display, target, False, NoEventMask, &event);
  }
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
