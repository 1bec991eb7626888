// Drives the real program's window as a person would, every pointer move, click and key
// through XTest from this one process, and times each step from its first event until the
// window has answered _NET_WM_PING twice (so the repaint the step scheduled counts). Each
// fake event is followed by XSync, so the server has taken it before the ping is sent. A copy
// is timed further, until this process, as another X client, holds every byte the program put
// on CLIPBOARD, and is checked against what it should hold. A button's step starts at the
// release: the press before it is taken, and answered for, off the clock.
//
// usage:
//   xtest_driver steps WINDOW PID TIMEOUT TEXT LISTED
//     pastes TEXT (UTF-8, offered on CLIPBOARD by a child client), Button1, Button2, a key in
//     the memo (undone), two resizes, select all + copy in the memo (checked against LISTED,
//     on CLIPBOARD and PRIMARY) and in the edit box (checked against TEXT).
//   xtest_driver long-line WINDOW PID TIMEOUT LINE
//     pastes LINE into the empty memo, resizes, types a key after ctrl+Home.
//   xtest_driver clipboard-floor BYTES REPS
//     a child client owns CLIPBOARD with BYTES; this one converts it REPS times.
// Prints one line a step, "NAME SECONDS RSS_KIB PEAK_KIB" (the program's resident memory
// after the step and its peak since the steps began), "start RSS_KIB" first; a step that timed out
// prints "NAME > TIMEOUT" and ends the run with status 3, a wrong copy "NAME SECONDS ... WRONG"
// and status 4.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "ping.h"

namespace {

using TClock = TPingClock;

// What a selection's owner sends in one piece of an incremental transfer: a piece the size of
// the largest request a server without big requests takes, as clients that use Xlib's limit
// send, and as the program does.
constexpr std::size_t kPieceBytes = 256u << 10;

std::string ReadFile(const char* Path) {
  std::ifstream in(Path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "xtest_driver: cannot read %s\n", Path);
    std::exit(2);
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return std::move(bytes).str();
}

double Seconds(TClock::duration Duration) {
  return std::chrono::duration<double>(Duration).count();
}

TClock::time_point After(double SecondsFromNow) {
  return TClock::now() + std::chrono::duration_cast<TClock::duration>(
                             std::chrono::duration<double>(SecondsFromNow));
}

Display* OpenDisplay() {
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "xtest_driver: cannot open the display\n");
    std::exit(1);
  }
  XSetErrorHandler(IgnoreErrors);
  return dpy;
}

struct TAtoms {
  explicit TAtoms(Display* Dpy)
      : Clipboard(XInternAtom(Dpy, "CLIPBOARD", False)),
        Utf8(XInternAtom(Dpy, "UTF8_STRING", False)),
        PlainUtf8(XInternAtom(Dpy, "text/plain;charset=utf-8", False)),
        Targets(XInternAtom(Dpy, "TARGETS", False)),
        Incr(XInternAtom(Dpy, "INCR", False)),
        Property(XInternAtom(Dpy, "XTEST_DRIVER_SELECTION", False)),
        RequestFrameExtents(XInternAtom(Dpy, "_NET_REQUEST_FRAME_EXTENTS", False)),
        FrameExtents(XInternAtom(Dpy, "_NET_FRAME_EXTENTS", False)) {}
  Atom Clipboard, Utf8, PlainUtf8, Targets, Incr, Property, RequestFrameExtents, FrameExtents;
};

// A window of this client's own, for converting selections into.
Window OwnWindow(Display* Dpy) {
  const Window own = XCreateSimpleWindow(Dpy, DefaultRootWindow(Dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(Dpy, own, PropertyChangeMask);
  return own;
}

// Another X client, in a child process, owning CLIPBOARD with Bytes as UTF-8 text and serving
// it as clients do: in one property up to a piece, incrementally above. Ends with this process.
class TClipboardOwner final {
 public:
  explicit TClipboardOwner(const std::string& Bytes) {
    int ready[2];
    if (pipe(ready) != 0) {
      std::perror("xtest_driver: pipe");
      std::exit(1);
    }
    FChild = fork();
    if (FChild == 0) {
      close(ready[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      Serve(Bytes, ready[1]);
    }
    close(ready[1]);
    char answer = 0;
    if (read(ready[0], &answer, 1) != 1) {
      std::fprintf(stderr, "xtest_driver: the clipboard's owner did not start\n");
      std::exit(1);
    }
    close(ready[0]);
  }
  ~TClipboardOwner() {
    kill(FChild, SIGTERM);
    waitpid(FChild, nullptr, 0);
  }
  TClipboardOwner(const TClipboardOwner&) = delete;
  TClipboardOwner& operator=(const TClipboardOwner&) = delete;

 private:
  [[noreturn]] static void Serve(const std::string& Bytes, int Ready) {
    Display* dpy = OpenDisplay();
    const TAtoms atoms(dpy);
    const Window own = OwnWindow(dpy);
    XSetSelectionOwner(dpy, atoms.Clipboard, own, CurrentTime);
    if (XGetSelectionOwner(dpy, atoms.Clipboard) != own) {
      _exit(1);
    }
    (void)!write(Ready, "1", 1);
    close(Ready);
    std::map<std::pair<Window, Atom>, std::size_t> sent;  // incremental transfers under way
    for (;;) {
      XEvent event;
      XNextEvent(dpy, &event);
      if (event.type == SelectionRequest) {
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XSelectionEvent notify{.type = SelectionNotify,
                               .serial = 0,
                               .send_event = True,
                               .display = dpy,
                               .requestor = request.requestor,
                               .selection = request.selection,
                               .target = request.target,
                               .property = None,
                               .time = request.time};
        const Atom property = request.property == None ? request.target : request.property;
        if (request.target == atoms.Targets) {
          const Atom targets[] = {atoms.Targets, atoms.Utf8, atoms.PlainUtf8};
          XChangeProperty(dpy, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(targets), 3);
          notify.property = property;
        } else if (request.target == atoms.Utf8 || request.target == atoms.PlainUtf8) {
          if (Bytes.size() <= kPieceBytes) {
            XChangeProperty(dpy, request.requestor, property, atoms.Utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(Bytes.data()),
                            static_cast<int>(Bytes.size()));
          } else {
            XSelectInput(dpy, request.requestor, PropertyChangeMask);
            const long size = static_cast<long>(std::min<std::size_t>(Bytes.size(), UINT32_MAX));
            XChangeProperty(dpy, request.requestor, property, atoms.Incr, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&size), 1);
            sent[{request.requestor, property}] = 0;
          }
          notify.property = property;
        }
        XSendEvent(dpy, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
        XFlush(dpy);
      } else if (event.type == PropertyNotify && event.xproperty.state == PropertyDelete) {
        const auto transfer = sent.find({event.xproperty.window, event.xproperty.atom});
        if (transfer == sent.end()) {
          continue;
        }
        const std::size_t piece = std::min(Bytes.size() - transfer->second, kPieceBytes);
        XChangeProperty(dpy, event.xproperty.window, event.xproperty.atom, atoms.Utf8, 8,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char*>(Bytes.data() + transfer->second),
                        static_cast<int>(piece));
        XFlush(dpy);
        transfer->second += piece;
        if (piece == 0) {  // the empty piece that ends it has gone
          sent.erase(transfer);
        }
      }
    }
  }

  pid_t FChild = -1;
};

// Takes the next event for which Wanted holds, until Deadline; others are dropped.
template <class TWanted>
bool NextEvent(Display* Dpy, TClock::time_point Deadline, XEvent& Event, TWanted Wanted) {
  while (TClock::now() < Deadline) {
    while (XPending(Dpy) > 0) {
      XNextEvent(Dpy, &Event);
      if (Wanted(Event)) {
        return true;
      }
    }
    pollfd fd{ConnectionNumber(Dpy), POLLIN, 0};
    poll(&fd, 1, 10);
  }
  return false;
}

// Property of Own, taken and deleted: false when it is not there.
bool TakeProperty(Display* Dpy, Window Own, Atom Property, Atom& Type, std::string& Into) {
  Atom type = None;
  int format = 0;
  unsigned long items = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(Dpy, Own, Property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                         &items, &after, &data) != Success) {
    return false;
  }
  Type = type;
  if (data != nullptr) {
    Into.append(reinterpret_cast<const char*>(data), items * static_cast<std::size_t>(format / 8));
    XFree(data);
  }
  return type != None;
}

// Converts Selection to UTF-8 text as a client does, incrementally when the owner sends it so;
// absent when the owner refused or did not finish by Deadline.
std::optional<std::string> Convert(Display* Dpy, const TAtoms& Atoms, Window Own, Atom Selection,
                                   std::size_t Expected, TClock::time_point Deadline) {
  XDeleteProperty(Dpy, Own, Atoms.Property);
  XConvertSelection(Dpy, Selection, Atoms.Utf8, Atoms.Property, Own, CurrentTime);
  XFlush(Dpy);
  // What comes before the answer (an incremental transfer's first mark) is stale after it.
  XEvent event;
  if (!NextEvent(Dpy, Deadline, event,
                 [&](const XEvent& e) {
                   return e.type == SelectionNotify && e.xselection.requestor == Own;
                 }) ||
      event.xselection.property == None) {
    return std::nullopt;
  }
  std::string text;
  text.reserve(Expected);
  Atom type = None;
  if (!TakeProperty(Dpy, Own, Atoms.Property, type, text)) {
    return std::nullopt;
  }
  if (type != Atoms.Incr) {
    return text;
  }
  text.clear();  // the mark's lower bound of the size
  for (;;) {
    if (!NextEvent(Dpy, Deadline, event, [&](const XEvent& e) {
          return e.type == PropertyNotify && e.xproperty.window == Own &&
                 e.xproperty.atom == Atoms.Property && e.xproperty.state == PropertyNewValue;
        })) {
      return std::nullopt;
    }
    const std::size_t before = text.size();
    if (TakeProperty(Dpy, Own, Atoms.Property, type, text) && text.size() == before) {
      return text;  // the empty piece ends it
    }
  }
}

struct TMemory {
  long Rss = -1;
  long Peak = -1;
};

TMemory ReadMemory(pid_t Pid) {
  TMemory memory;
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) {
      memory.Rss = std::stol(line.substr(6));
    } else if (line.starts_with("VmHWM:")) {
      memory.Peak = std::stol(line.substr(6));
    }
  }
  return memory;
}

// The program's window and the steps taken in it.
class TSession final {
 public:
  TSession(Window Target, pid_t Pid, double Timeout)
      : FDpy(OpenDisplay()),
        FAtoms(FDpy),
        FOwn(OwnWindow(FDpy)),
        FTarget(Target),
        FPid(Pid),
        FTimeout(Timeout) {
    int event = 0;
    int error = 0;
    int major = 0;
    int minor = 0;
    if (!XTestQueryExtension(FDpy, &event, &error, &major, &minor)) {
      std::fprintf(stderr, "xtest_driver: the X server has no XTest\n");
      std::exit(1);
    }
    XSelectInput(FDpy, DefaultRootWindow(FDpy), StructureNotifyMask | SubstructureNotifyMask);
    XSync(FDpy, False);
  }
  ~TSession() { XCloseDisplay(FDpy); }
  TSession(const TSession&) = delete;
  TSession& operator=(const TSession&) = delete;

  // The peak from here on, where the system lets it be reset: the start-up's own peak is not
  // the steps'.
  void StartMemory() {
    std::ofstream("/proc/" + std::to_string(FPid) + "/clear_refs") << "5";
    std::printf("start %ld\n", ReadMemory(FPid).Rss);
    std::fflush(stdout);
  }

  // Pointer moves to a point of the window's own (its place is read again each time).
  void MoveTo(int X, int Y) {
    int x = 0;
    int y = 0;
    Window child = None;
    XTranslateCoordinates(FDpy, FTarget, DefaultRootWindow(FDpy), X, Y, &x, &y, &child);
    XTestFakeMotionEvent(FDpy, -1, x, y, CurrentTime);
    XSync(FDpy, False);
  }
  // A click is a press the window has taken, then the release, where a button acts. The
  // window manager holds the pointer from the press until it has focused the window and sent
  // the press on; a release that comes before that is the manager's, and the button never sees
  // it. So a round trip through the manager comes first, then the pings.
  bool Press() {
    XTestFakeButtonEvent(FDpy, 1, True, CurrentTime);
    XSync(FDpy, False);
    return ManagerRoundTrip() && Settle();
  }
  void Release() {
    XTestFakeButtonEvent(FDpy, 1, False, CurrentTime);
    XSync(FDpy, False);
  }
  void Key(KeySym Symbol, bool Control = false) {
    const KeyCode control = XKeysymToKeycode(FDpy, XK_Control_L);
    const KeyCode code = XKeysymToKeycode(FDpy, Symbol);
    if (Control) {
      FakeKey(control, true);
    }
    FakeKey(code, true);
    FakeKey(code, false);
    if (Control) {
      FakeKey(control, false);
    }
  }
  void Resize(int Width, int Height) {
    XResizeWindow(FDpy, FTarget, Width, Height);
    XSync(FDpy, False);
    while (!HasSize(FDpy, FTarget, Width, Height) && TClock::now() < FDeadline) {
      usleep(1000);
    }
  }
  // Until the window has answered for what came before: false when it did not.
  bool Settle() { return PingTwice(FDpy, FTarget, NextPing(), After(FTimeout)); }
  // Clicks at a point and waits for the window to have taken it.
  bool ClickAt(int X, int Y) {
    MoveTo(X, Y);
    if (!Press()) {
      return false;
    }
    Release();
    return Settle();
  }

  // The run goes on while every step has ended in time: Then runs an untimed preparation,
  // Step a timed step, CopyStep a select all + copy checked against Expected.
  template <class TAct>
  void Then(TAct Act) {
    FGoing = FGoing && Act();
  }
  template <class TAct>
  void Step(const char* Name, TAct Act) {
    if (FGoing) {
      Begin(Name);
      Act();
      FGoing = Done(Name);
    }
  }
  void CopyStep(const char* Name, const std::string& Expected, bool AlsoPrimary) {
    if (FGoing) {
      Begin(Name);
      Key(XK_a, true);
      Key(XK_c, true);
      FGoing = Copied(Name, Expected, AlsoPrimary);
    }
  }
  // 0, 3 when a step did not end in time, 4 when a copy was wrong.
  int ExitCode() const { return !FGoing ? 3 : FWrong ? 4 : 0; }

 private:
  // Starts a step's clock; Done stops it once the window has answered twice.
  void Begin(const char* Name) {
    StartProfile(Name);
    FStart = TClock::now();
    FDeadline = FStart + std::chrono::duration_cast<TClock::duration>(
                             std::chrono::duration<double>(FTimeout));
  }
  bool Done(const char* Name) {
    if (!PingTwice(FDpy, FTarget, NextPing(), FDeadline)) {
      return TimedOut(Name);
    }
    Report(Name, "");
    return true;
  }
  // The copy just made, on CLIPBOARD, until this client holds all of it and it is Expected.
  bool Copied(const char* Name, const std::string& Expected, bool AlsoPrimary) {
    if (!PingTwice(FDpy, FTarget, NextPing(), FDeadline)) {
      return TimedOut(Name);
    }
    const std::optional<std::string> copied =
        Convert(FDpy, FAtoms, FOwn, FAtoms.Clipboard, Expected.size(), FDeadline);
    if (!copied) {
      return TimedOut(Name);
    }
    const TClock::time_point end = TClock::now();
    StopProfile();
    bool right = *copied == Expected;
    if (AlsoPrimary) {
      const std::optional<std::string> primary =
          Convert(FDpy, FAtoms, FOwn, XA_PRIMARY, Expected.size(), After(FTimeout));
      right = right && primary == Expected;
    }
    Report(Name, right ? "" : " WRONG", end);
    if (!right) {
      Keep(Name, *copied);
    }
    FWrong = FWrong || !right;
    return true;
  }
  // The window manager answers a request for frame extents by setting them on the window
  // asked about, an unmapped one of this client's own, once it has dealt with what came before.
  bool ManagerRoundTrip() {
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = FOwn;
    request.xclient.message_type = FAtoms.RequestFrameExtents;
    request.xclient.format = 32;
    XSendEvent(FDpy, DefaultRootWindow(FDpy), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(FDpy);
    XEvent event;
    return NextEvent(FDpy, After(FTimeout), event, [&](const XEvent& e) {
      return e.type == PropertyNotify && e.xproperty.window == FOwn &&
             e.xproperty.atom == FAtoms.FrameExtents;
    });
  }
  void FakeKey(KeyCode Code, bool Press) {
    XTestFakeKeyEvent(FDpy, Code, Press ? True : False, CurrentTime);
    XSync(FDpy, False);
  }
  // A wrong copy is kept where REAL_WINDOW_KEEP says, to be compared.
  static void Keep(const char* Name, const std::string& Copied) {
    if (const char* keep = std::getenv("REAL_WINDOW_KEEP")) {
      std::ofstream(std::string(keep) + "/" + Name, std::ios::binary) << Copied;
    }
  }
  long NextPing() { return (static_cast<long>(getpid()) << 12) + 2 * FPings++; }
  // REAL_WINDOW_PERF=STEP:FILE records the program with perf over that step into FILE; the
  // recorder is started before the step's clock and stopped after it.
  void StartProfile(const char* Name) {
    const char* wanted = std::getenv("REAL_WINDOW_PERF");
    const std::string prefix = std::string(Name) + ":";
    if (wanted == nullptr || !std::string_view(wanted).starts_with(prefix)) {
      return;
    }
    const std::string file = wanted + prefix.size();
    const std::string pid = std::to_string(FPid);
    FProfiler = fork();
    if (FProfiler == 0) {
      execlp("perf", "perf", "record", "-q", "-F", "25000", "--call-graph", "dwarf", "-p",
             pid.c_str(), "-o", file.c_str(), static_cast<char*>(nullptr));
      std::perror("xtest_driver: perf");
      _exit(127);
    }
    sleep(1);  // perf has attached
  }
  void StopProfile() {
    if (FProfiler > 0) {
      kill(FProfiler, SIGINT);
      waitpid(FProfiler, nullptr, 0);
      FProfiler = -1;
    }
  }
  bool TimedOut(const char* Name) {
    StopProfile();
    std::printf("%s > %g\n", Name, FTimeout);
    std::fflush(stdout);
    return false;
  }
  void Report(const char* Name, const char* Note, TClock::time_point End = TClock::now()) {
    StopProfile();
    const TMemory memory = ReadMemory(FPid);
    std::printf("%s %.6f %ld %ld%s\n", Name, Seconds(End - FStart), memory.Rss, memory.Peak, Note);
    std::fflush(stdout);
  }

  Display* FDpy;
  TAtoms FAtoms;
  Window FOwn;
  Window FTarget;
  pid_t FPid;
  double FTimeout;
  long FPings = 0;
  TClock::time_point FStart;
  TClock::time_point FDeadline;
  bool FWrong = false;
  bool FGoing = true;
  pid_t FProfiler = -1;
};

// Points in the main form, in its own coordinates.
constexpr int kEditX = 104, kEditY = 16;
constexpr int kButton1X = 43, kButton1Y = 43;
constexpr int kButton2X = 120, kButton2Y = 43;
constexpr int kMemoX = 100, kMemoY = 160;

int Steps(TSession& Session, const std::string& Text, const std::string& Listed) {
  const TClipboardOwner owner(Text);
  Session.StartMemory();
  Session.Then([&] { return Session.ClickAt(kEditX, kEditY); });
  Session.Then([&] {
    Session.Key(XK_a, true);
    return Session.Settle();
  });
  Session.Step("paste", [&] { Session.Key(XK_v, true); });
  Session.MoveTo(kButton1X, kButton1Y);
  Session.Then([&] { return Session.Press(); });
  Session.Step("Button1", [&] { Session.Release(); });
  Session.MoveTo(kButton2X, kButton2Y);
  Session.Then([&] { return Session.Press(); });
  Session.Step("Button2", [&] { Session.Release(); });
  Session.Then([&] { return Session.ClickAt(kMemoX, kMemoY); });
  Session.Step("memo_key", [&] { Session.Key(XK_x); });
  Session.Then([&] {
    Session.Key(XK_z, true);
    return Session.Settle();
  });
  Session.Step("resize_1", [&] { Session.Resize(420, 520); });
  Session.Step("resize_2", [&] { Session.Resize(320, 600); });
  Session.Then([&] { return Session.ClickAt(kMemoX, kMemoY); });
  Session.CopyStep("memo_copy", Listed, true);
  Session.Then([&] { return Session.ClickAt(kEditX, kEditY); });
  Session.CopyStep("edit_copy", Text, false);
  return Session.ExitCode();
}

int LongLine(TSession& Session, const std::string& Line) {
  const TClipboardOwner owner(Line);
  Session.StartMemory();
  Session.Then([&] { return Session.ClickAt(kMemoX, kMemoY); });
  Session.Step("long_line_paste", [&] { Session.Key(XK_v, true); });
  Session.Step("long_line_resize", [&] { Session.Resize(420, 520); });
  Session.Step("long_line_key", [&] {
    Session.Key(XK_Home, true);
    Session.Key(XK_x);
  });
  return Session.ExitCode();
}

// The same bytes from one client to another: the floor of a copy.
int ClipboardFloor(const std::string& Bytes, int Reps) {
  const TClipboardOwner owner(Bytes);
  Display* dpy = OpenDisplay();
  const TAtoms atoms(dpy);
  const Window own = OwnWindow(dpy);
  for (int i = 0; i < Reps; ++i) {
    const TClock::time_point start = TClock::now();
    const std::optional<std::string> copied =
        Convert(dpy, atoms, own, atoms.Clipboard, Bytes.size(), After(120));
    const TClock::time_point end = TClock::now();
    if (!copied || *copied != Bytes) {
      std::printf("client_to_client %.6f WRONG\n", Seconds(end - start));
      return 4;
    }
    std::printf("client_to_client %.6f\n", Seconds(end - start));
    std::fflush(stdout);
  }
  XCloseDisplay(dpy);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: xtest_driver steps WINDOW PID TIMEOUT TEXT LISTED\n"
               "       xtest_driver long-line WINDOW PID TIMEOUT LINE\n"
               "       xtest_driver clipboard-floor BYTES REPS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    return Usage();
  }
  const std::string mode = argv[1];
  if (mode == "clipboard-floor" && argc == 4) {
    return ClipboardFloor(ReadFile(argv[2]), std::atoi(argv[3]));
  }
  const bool steps = mode == "steps" && argc == 7;
  if (!steps && !(mode == "long-line" && argc == 6)) {
    return Usage();
  }
  TSession session(std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]), std::atof(argv[4]));
  if (steps) {
    return Steps(session, ReadFile(argv[5]), ReadFile(argv[6]));
  }
  return LongLine(session, ReadFile(argv[5]));
}
