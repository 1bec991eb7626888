#pragma once

#include <memory>

#include "classes.h"
#include "controls.h"

class TEditPeer;
class TButtonPeer;
class TMemoPeer;

// A single-line edit box.
class TEdit final : public TWinControl {
 public:
  explicit TEdit(TComponent* AOwner);
  std::string_view ClassName() const override { return "TEdit"; }

  // The box's text as it is now, shared with the box rather than copied.
  TSharedText Text() const;
  void SetText(const UnicodeString& Value);

  bool SetProperty(std::string_view Name, const TLayoutValue& Value,
                   TLayoutBinder& Binder) override;

 private:
  TEditPeer* EditPeer() const;
  UnicodeString FText;  // while there is no widget
};

// A push button; never a default or cancel button, so Enter elsewhere does not press it.
class TButton final : public TWinControl {
 public:
  explicit TButton(TComponent* AOwner);
  std::string_view ClassName() const override { return "TButton"; }

  const UnicodeString& Caption() const { return FCaption; }
  void SetCaption(const UnicodeString& Value);
  TNotifyEvent OnClick;
  // What a press of the button does.
  void Click();

  bool SetProperty(std::string_view Name, const TLayoutValue& Value,
                   TLayoutBinder& Binder) override;

 private:
  UnicodeString FCaption;
};

enum TScrollStyle : int { ssNone, ssHorizontal, ssVertical, ssBoth };

// A multi-line edit box: editable, word-wrapping, and Tab moves the focus on.
class TMemo final : public TWinControl {
 public:
  explicit TMemo(TComponent* AOwner);
  ~TMemo() override;
  std::string_view ClassName() const override { return "TMemo"; }

  TStrings& Lines();
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);

  bool SetProperty(std::string_view Name, const TLayoutValue& Value,
                   TLayoutBinder& Binder) override;

 private:
  TMemoPeer* MemoPeer() const;
  TScrollStyle FScrollBars = ssNone;
  std::unique_ptr<TStrings> FLines;  // while there is no widget
};

// Makes the standard controls known to stored layouts by their class names.
void RegisterStandardControls();
