#include "application.h"

#include <cstdio>

#include "default_title.h"
#include "failure_message.h"
#include "memory.h"
#include "process_exit.h"
#include "resources.h"
#include "widgetset.h"

TApplication* Application = nullptr;

TApplication::TApplication(TComponent* AOwner) : TComponent(AOwner) {
  if (TWidgetSet* ws = WidgetSet()) {
    FOwnedPeer = ws->CreateApplication(*this);
    FPeer = FOwnedPeer.get();
  }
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
  if (const std::string_view icon = FindResource(RT_GROUP_ICON, "MAINICON"); !icon.empty()) {
    FPeer->SetIcon(ParseIconGroup(icon));
  }
}

void TApplication::Run() {
  if (!FMainForm || FTerminated) {
    return;
  }
  // With no room past start-up even for the toolkit's own painting, the window would only
  // hang there, so the program says so and ends instead.
  if (NoRoomToRun()) {
    ExitWithProblem(Utf8(Title()),
                    "too little memory is left to run; raise the limit on its memory");
  }
  FMainForm->Show();
  // Showing it may already have closed it, before the loop that a quit would end has begun.
  if (FPeer && !FTerminated) {
    FPeer->Run();
  }
}

void TApplication::Terminate() {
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
    std::fprintf(stderr, "%s\n",
                 outOfMemory ? kOutOfMemoryMessage : "A failure while reporting a failure.");
  }
  FReporting = false;
  TakeMemoryReserve();  // or at a later event, when the memory is back
}
