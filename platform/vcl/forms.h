#pragma once

#include <exception>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "controls.h"
#include "layout.h"

class TFormPeer;

enum TBorderIcon { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = unsigned;  // bits by TBorderIcon

enum TPosition {
  poDesigned,
  poDefault,
  poDefaultPosOnly,
  poDefaultSizeOnly,
  poScreenCenter,
  poDesktopCenter,
  poMainFormCenter,
  poOwnerFormCenter
};

// Where a window of outer size Window is centred on a screen, kept off the left and top
// edges of the desktop.
TPoint CentredPosition(TSize Screen, TSize Window, TPoint DesktopTopLeft);

class TForm : public TWinControl {
 public:
  explicit TForm(TComponent* AOwner);
  ~TForm() override;

  const UnicodeString& Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& Value);
  int ClientWidth() const { return FClientSize.Width; }
  int ClientHeight() const { return FClientSize.Height; }
  void SetClientWidth(int Value) { SetClientSize({Value, FClientSize.Height}); }
  void SetClientHeight(int Value) { SetClientSize({FClientSize.Width, Value}); }
  void SetClientSize(TSize Size);
  TSize ClientSize() const override { return FClientSize; }
  TBorderIcons BorderIcons() const { return FBorderIcons; }
  void SetBorderIcons(TBorderIcons Value);
  TPosition Position() const { return FPosition; }
  bool Scaled() const { return FScaled; }
  int PixelsPerInch() const { return FPixelsPerInch; }
  bool OldCreateOrder() const { return FOldCreateOrder; }
  TNotifyEvent OnCreate;

  // Runs OnCreate once construction is complete, unless the old order already ran it.
  void AfterConstruction();
  void Show();
  void Close();
  bool Visible() const { return FVisible; }

  // What the widget reports: the user resized or closed the window.
  void ClientResized(TSize Size);
  void Closed();
  // The window manager has framed the window: its outer size is known now.
  void FrameChanged();
  // Called with the form when it has been closed.
  std::function<void(TForm&)> OnClosed;

  bool SetProperty(std::string_view Name, const TLayoutValue& Value,
                   TLayoutBinder& Binder) override;
  void Loaded() override;

 protected:
  TFormPeer* FormPeer() const;

 private:
  void DoCreate();
  void Place();

  UnicodeString FCaption;
  TSize FClientSize{300, 200};
  TBorderIcons FBorderIcons = (1u << biSystemMenu) | (1u << biMinimize) | (1u << biMaximize);
  TPosition FPosition = poDefaultPosOnly;
  bool FScaled = true;
  int FPixelsPerInch = 96;
  bool FOldCreateOrder = false;
  bool FCreated = false;
  bool FVisible = false;
  bool FPlaced = false;
};

// The member-pointer traits behind Field below.
template <class M>
struct TFieldTraits;
template <class F, class T>
struct TFieldTraits<T * F::*> {
  using Form = F;
  using Type = T;
};

// The table that binds a form's layout to its code: component fields and handlers by name.
template <class F>
struct TFormTable {
  struct TField {
    std::string_view Name;
    // False when the component is not of the field's class.
    bool (*Bind)(F& Form, TComponent& Component);
  };
  struct THandler {
    std::string_view Name;
    void (F::*Method)(TObject* Sender);
  };
  std::vector<TField> Fields;
  std::vector<THandler> Handlers;
};

template <auto Member>
typename TFormTable<typename TFieldTraits<decltype(Member)>::Form>::TField Field(
    std::string_view Name) {
  using Traits = TFieldTraits<decltype(Member)>;
  return {Name, [](typename Traits::Form& form, TComponent& component) {
            auto* typed = dynamic_cast<typename Traits::Type*>(&component);
            form.*Member = typed;
            return typed != nullptr;
          }};
}

template <class F>
class TTableBinder final : public TLayoutBinder {
 public:
  TTableBinder(F& Form, const TFormTable<F>& Table) : FForm(Form), FTable(Table) {}

  TNotifyEvent Method(std::string_view Name) override {
    for (const auto& h : FTable.Handlers) {
      if (h.Name == Name) {
        return [form = &FForm, method = h.Method](TObject* Sender) { (form->*method)(Sender); };
      }
    }
    throw EPropertyValue("unknown handler '" + std::string(Name) + "' of " +
                         std::string(FForm.ClassName()));
  }

  void BindField(std::string_view Name, TComponent& Component) override {
    for (const auto& f : FTable.Fields) {
      if (f.Name != Name) {
        continue;
      }
      if (!f.Bind(FForm, Component)) {
        throw EPropertyValue("the field '" + std::string(Name) + "' of " +
                             std::string(FForm.ClassName()) + " cannot hold a " +
                             std::string(Component.ClassName()));
      }
      FBound.insert(std::string(Name));
      return;
    }
    throw EPropertyValue("unknown component '" + std::string(Name) +
                         "': " + std::string(FForm.ClassName()) + " has no field of that name");
  }

  std::vector<std::string> UnboundFields() const override {
    std::vector<std::string> unbound;
    for (const auto& f : FTable.Fields) {
      if (!FBound.contains(std::string(f.Name))) {
        unbound.emplace_back(f.Name);
      }
    }
    return unbound;
  }

 private:
  F& FForm;
  const TFormTable<F>& FTable;
  std::set<std::string> FBound;
};

class TApplicationPeer;

// The title a program gets when it sets none: the executable's file name without its folder,
// cut at the first full stop, every character after the first in lower case.
UnicodeString DefaultTitle(std::u16string_view ExePath);

bool IsOutOfMemory(std::exception_ptr Failure);
// The readable message of a failure.
UnicodeString FailureMessage(std::exception_ptr Failure);

class TApplication final : public TComponent {
 public:
  explicit TApplication(TComponent* AOwner);
  ~TApplication() override;
  std::string_view ClassName() const override { return "TApplication"; }

  // Reads the embedded manifest and icon: the visual style and the application's icon.
  void Initialize();
  // An X or Wayland desktop gives every top-level window its own task bar entry, so the main
  // form has one either way: the setting is kept as given and changes nothing here.
  bool MainFormOnTaskBar() const { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool Value) { FMainFormOnTaskBar = Value; }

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
  bool FMainFormOnTaskBar = false;
  bool FTerminated = false;
  bool FReporting = false;
  UnicodeString FTitle;
};

extern TApplication* Application;
