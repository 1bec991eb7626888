#pragma once

#include <exception>
#include <memory>
#include <string_view>

#include "forms.h"

class TApplicationPeer;

class TApplication final : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;
  std::string_view ClassName() const override { return "TApplication"; }

  // Reads the embedded manifest and icon: the visual style and the application's icon.
  void Initialize();
  // An X or Wayland desktop gives every top-level window its own task bar entry, so the main
  // form has one either way: the setting changes nothing here, and is not kept.
  void SetMainFormOnTaskBar(bool) {}

  // Creates a form owned by the application; the first one created is the main form.
  template <class T>
  void CreateForm(T*& Reference) {
    auto* form = new T(this);
    Reference = form;
    if (!FMainForm) {
      FMainForm = form;
      form->OnClosed = [this](TForm&) { Terminate(); };
    }
    form->AfterConstruction();
  }
  TForm* MainForm() const { return FMainForm; }

  // Shows the main form and dispatches until it is closed.
  void Run();
  void Terminate();

  UnicodeString Title() const;
  void SetTitle(const UnicodeString& Value) { FTitle = Value; }
  // The executable's path, as the system names it.
  UnicodeString ExeName() const;

  // Reports a failure that escaped an event handler, and carries on: one box per failure.
  // Running out of memory first gives up the memory reserve, so the box can be built.
  void HandleException(std::exception_ptr Failure);

 private:
  TApplicationPeer* FPeer = nullptr;
  std::unique_ptr<TApplicationPeer> FOwnedPeer;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
  bool FReporting = false;
  UnicodeString FTitle;
};

extern TApplication* Application;
