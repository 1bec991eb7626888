/*
 * Puts windows and the program's run on top of a widget set that may be absent: forms and the
 * application keep their own state and pass changes to a peer when there is one. The peer reports
 * back through ClientResized, Closed and FrameChanged. OnCreate runs once, from Loaded or from
 * AfterConstruction as FOldCreateOrder says. TApplication shows the main form, runs the peer's
 * loop and reports failures one at a time, with a memory reserve kept for that.
 */
#include "forms.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "memory.h"
#include "platform/user32/user32.h"
#include "resources.h"
#include "stdctrls.h"

#include "widgetset.h"

TPoint CentredPosition(TSize Screen, TSize Window, TPoint DesktopTopLeft) {
  // Floor division, as a negative half must round down too.
  const auto half = [](int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); };
  // On a screen 1024 wide, a window 300 wide lands at 362. One 1101 wide gives half(-77) = -39,
  // which a desktop edge at 0 raises to 0, so the title bar's start stays in reach.
  return {std::max(half(Screen.Width - Window.Width), DesktopTopLeft.X),
          std::max(half(Screen.Height - Window.Height), DesktopTopLeft.Y)};
}

TForm::TForm(TComponent* AOwner) : TWinControl(AOwner) {
  RegisterStandardControls();  // before any layout of a form is read
  SetColor(clBtnFace);
  if (TWidgetSet* ws = WidgetSet()) {
    SetPeer(ws->CreateForm(*this));
    FormPeer()->SetClientSize(FClientSize);
    FormPeer()->SetBorderIcons(FBorderIcons);
  }
}

// The controls and their widgets go before the window that holds them.
TForm::~TForm() {
  DestroyComponents();
  DestroyPeer();
}

// The cast is unchecked, so a form's peer must be a TFormPeer, as the constructor's is. Without a
// peer this gives null, which callers test for.
TFormPeer* TForm::FormPeer() const {
  return static_cast<TFormPeer*>(Peer());
}

void TForm::SetCaption(const UnicodeString& Value) {
  FCaption = Value;
  if (FormPeer()) {
    FormPeer()->SetCaption(Value);
  }
}

// Negative sizes become 0. The children are aligned even without a widget, since the layout
// depends on FClientSize alone.
void TForm::SetClientSize(TSize Size) {
  FClientSize = {std::max(Size.Width, 0), std::max(Size.Height, 0)};
  if (FormPeer()) {
    FormPeer()->SetClientSize(FClientSize);
  }
  AlignControls();
}

// SetClientSize stores the size before it calls the peer, so a report of that same size ends here
// instead of aligning the children again. A new size is not sent back to the peer.
void TForm::ClientResized(TSize Size) {
  if (Size == FClientSize) {
    return;
  }
  FClientSize = Size;
  AlignControls();
}

void TForm::SetBorderIcons(TBorderIcons Value) {
  FBorderIcons = Value;
  if (FormPeer()) {
    FormPeer()->SetBorderIcons(Value);
  }
}

// Must follow the reading of the layout, which can still change FOldCreateOrder.
void TForm::AfterConstruction() {
  if (!FOldCreateOrder) {
    DoCreate();
  }
}

void TForm::Loaded() {
  TWinControl::Loaded();
  if (FOldCreateOrder) {
    DoCreate();
  }
}

void TForm::DoCreate() {
  if (FCreated) {
    return;
  }
  // Set before the handler runs, so a handler that leads back here does not start OnCreate a
  // second time.
  FCreated = true;
  if (OnCreate) {
    OnCreate(this);
  }
}

void TForm::Show() {
  FVisible = true;
  if (FormPeer()) {
    // Placed before it is shown, with the frame size known so far; FrameChanged corrects this once
    // the real frame exists.
    Place();
    FormPeer()->Show();
  }
}

void TForm::FrameChanged() {
  // Placed once more with the real frame; after that, where the user moves it is his.
  if (FVisible && !FPlaced) {
    // Set ahead of the move, so a frame report caused by the move itself does not place the window
    // again.
    FPlaced = true;
    Place();
  }
}

// The four centring positions share one calculation on the screen, and the others leave the window
// where it is. Centring uses the peer unchecked, so callers need one.
void TForm::Place() {
  switch (FPosition) {
    case poScreenCenter:
    case poDesktopCenter:
    case poMainFormCenter:
    case poOwnerFormCenter:
      FormPeer()->MoveFrameTo(CentredPosition(FormPeer()->ScreenSize(), FormPeer()->FrameSize(),
                                              FormPeer()->DesktopTopLeft()));
      break;
    default:
      break;
  }
}

// FVisible stays true until Closed runs, which with a widget may be later than this call.
void TForm::Close() {
  if (FormPeer()) {
    FormPeer()->Close();  // the widget reports back through Closed
  } else {
    Closed();
  }
}

void TForm::Closed() {
  FVisible = false;
  if (OnClosed) {
    OnClosed(*this);
  }
}

bool TForm::SetProperty(std::string_view Name, const TLayoutValue& Value, TLayoutBinder& Binder) {
  if (Name == "Caption") {
    SetCaption(StringValue(Value));
  } else if (Name == "ClientWidth") {
    SetClientWidth(IntegerValue(Value));
  } else if (Name == "ClientHeight") {
    SetClientHeight(IntegerValue(Value));
  } else if (Name == "BorderIcons") {
    SetBorderIcons(SetValue(Value, TNames<TBorderIcon>{{"biSystemMenu", biSystemMenu},
                                                       {"biMinimize", biMinimize},
                                                       {"biMaximize", biMaximize},
                                                       {"biHelp", biHelp}}));
  } else if (Name == "Position") {
    FPosition = EnumValue(Value, TNames<TPosition>{{"poDesigned", poDesigned},
                                                   {"poDefault", poDefault},
                                                   {"poDefaultPosOnly", poDefaultPosOnly},
                                                   {"poDefaultSizeOnly", poDefaultSizeOnly},
                                                   {"poScreenCenter", poScreenCenter},
                                                   {"poDesktopCenter", poDesktopCenter},
                                                   {"poMainFormCenter", poMainFormCenter},
                                                   {"poOwnerFormCenter", poOwnerFormCenter}});
  } else if (Name == "Scaled") {
    FScaled = BooleanValue(Value);
  } else if (Name == "PixelsPerInch") {
    FPixelsPerInch = IntegerValue(Value);
    if (FPixelsPerInch <= 0) {
      // ReadLayout's builder catches this and reports it with the position of the value in the
      // layout.
      throw EPropertyValue("pixels per inch must be positive");
    }
  } else if (Name == "OldCreateOrder") {
    FOldCreateOrder = BooleanValue(Value);
  } else if (Name == "OnCreate") {
    OnCreate = Binder.Method(IdentValue(Value));
  } else {
    return TWinControl::SetProperty(Name, Value, Binder);
  }
  return true;
}

TApplication* Application = nullptr;

UnicodeString DefaultTitle(std::u16string_view ExePath) {
  const std::size_t slash = ExePath.find_last_of(u'/');
  UnicodeString name(slash == std::u16string_view::npos ? ExePath : ExePath.substr(slash + 1));
  // Without a full stop, find gives npos and the whole name stays; "setup.v2.exe" becomes "setup".
  name = name.substr(0, name.find(u'.'));
  if (!name.empty()) {
    const std::size_t first = name[0] >= 0xD800 && name[0] <= 0xDBFF ? 2 : 1;  // a whole pair
    UnicodeString rest = name.substr(first);
    CharLowerW(rest.data());  // the string form: every character of it
    name = name.substr(0, first) + rest;
  }
  return name;
}

bool IsOutOfMemory(std::exception_ptr Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

UnicodeString FailureMessage(std::exception_ptr Failure) {
  try {
    // Rethrowing is how the type behind the pointer is found, so the pointer must not be null.
    std::rethrow_exception(Failure);
  } catch (const std::bad_alloc&) {
    return FromUtf8(kOutOfMemoryMessage);
  } catch (const std::exception& e) {
    return FromUtf8(e.what());
  } catch (...) {
    return u"An unknown failure.";
  }
}

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  if (TWidgetSet* ws = WidgetSet()) {
    FOwnedPeer = ws->CreateApplication(*this);
    FPeer = FOwnedPeer.get();
  }
  // The handler holds this object's address, so the destructor removes it before anything else is
  // taken down.
  SetExceptionHandler([this](std::exception_ptr failure) { HandleException(failure); });
  TakeMemoryReserve();
}

TApplication::~TApplication() {
  SetExceptionHandler(nullptr);
  DestroyComponents();  // the forms go before the toolkit's application
  FOwnedPeer.reset();
}

void TApplication::Initialize() {
  if (!FPeer) {
    return;
  }
  FPeer->SetVisualStyle(ManifestSelectsVisualStyle(FindResource(RT_MANIFEST, "1")));
  // A program without this icon resource leaves the peer's icon as it is.
  if (const std::string_view icon = FindResource(RT_GROUP_ICON, "MAINICON"); !icon.empty()) {
    FPeer->SetIcon(ParseIconGroup(icon));
  }
}

// Does nothing without a main form or after an early Terminate. Without a peer it returns as soon
// as the form is marked visible.
void TApplication::Run() {
  if (!FMainForm || FTerminated) {
    return;
  }
  // With no room past start-up even for the toolkit's own painting, the window would only
  // hang there, so the program says so and ends instead.
  if (NoRoomToRun()) {
    std::fprintf(stderr, "%s: too little memory is left to run; raise the limit on its memory\n",
                 Utf8(Title()).c_str());
    std::exit(1);
  }
  FMainForm->Show();
  // Showing it may already have closed it, before the loop that a quit would end has begun.
  if (FPeer && !FTerminated) {
    FPeer->Run();
  }
}

void TApplication::Terminate() {
  // The flag outlasts the call, so a Terminate that comes before the loop has started still keeps
  // Run from entering it.
  FTerminated = true;
  if (FPeer) {
    FPeer->Terminate();
  }
}

UnicodeString TApplication::ExeName() const {
  return FromUtf8(ExecutablePath());
}

UnicodeString TApplication::Title() const {
  return FTitle.empty() ? DefaultTitle(ExeName()) : FTitle;
}

void TApplication::HandleException(std::exception_ptr Failure) {
  // Sorted out first, because building the message and the box needs memory that the reserve has
  // to give back. This also holds for a nested failure, which is otherwise dropped.
  const bool outOfMemory = IsOutOfMemory(Failure);
  if (outOfMemory) {
    ReleaseMemoryReserve();  // what the box itself needs
  }
  if (FReporting) {
    return;  // a failure while the box is up belongs to the step it reports
  }
  FReporting = true;
  try {
    const UnicodeString message = FailureMessage(Failure);
    if (FPeer) {
      FPeer->ShowError(Title(), message);
    } else {
      std::fprintf(stderr, "%s: %s\n", Utf8(Title()).c_str(), Utf8(message).c_str());
    }
  } catch (...) {
    // Prints fixed texts and builds no strings, as the failure caught here may be a lack of
    // memory.
    std::fprintf(stderr, "%s\n",
                 outOfMemory ? kOutOfMemoryMessage : "A failure while reporting a failure.");
  }
  // Reached after a failed report too, since the handler above swallows it; otherwise later
  // failures would go unreported.
  FReporting = false;
  TakeMemoryReserve();  // or at a later event, when the memory is back
}
