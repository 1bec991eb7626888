#include "stdctrls.h"

#include "layout.h"
#include "widgetset.h"

TEdit::TEdit(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds({0, 0, 121, 21});
  if (TWidgetSet* ws = WidgetSet()) {
    SetPeer(ws->CreateEdit(*this));
  }
}

TEditPeer* TEdit::EditPeer() const {
  return static_cast<TEditPeer*>(Peer());
}

TSharedText TEdit::Text() const {
  return EditPeer() ? EditPeer()->Text() : TSharedText(FText);
}

void TEdit::SetText(const UnicodeString& Value) {
  if (EditPeer()) {
    EditPeer()->SetText(Value);
  } else {
    FText = Value;
  }
}

bool TEdit::SetProperty(std::string_view Name, const TLayoutValue& Value, TLayoutBinder& Binder) {
  if (Name == "Text") {
    SetText(StringValue(Value));
    return true;
  }
  return TWinControl::SetProperty(Name, Value, Binder);
}

TButton::TButton(TComponent* AOwner) : TWinControl(AOwner) {
  SetColor(clBtnFace);
  SetBounds({0, 0, 75, 25});
  if (TWidgetSet* ws = WidgetSet()) {
    SetPeer(ws->CreateButton(*this));
  }
}

void TButton::SetCaption(const UnicodeString& Value) {
  FCaption = Value;
  if (Peer()) {
    static_cast<TButtonPeer*>(Peer())->SetCaption(Value);
  }
}

void TButton::Click() {
  if (OnClick) {
    OnClick(this);
  }
}

bool TButton::SetProperty(std::string_view Name, const TLayoutValue& Value, TLayoutBinder& Binder) {
  if (Name == "Caption") {
    SetCaption(StringValue(Value));
  } else if (Name == "OnClick") {
    OnClick = Binder.Method(IdentValue(Value));
  } else {
    return TWinControl::SetProperty(Name, Value, Binder);
  }
  return true;
}

TMemo::TMemo(TComponent* AOwner) : TWinControl(AOwner) {
  SetBounds({0, 0, 185, 89});
  if (TWidgetSet* ws = WidgetSet()) {
    SetPeer(ws->CreateMemo(*this));
  } else {
    FLines = std::make_unique<TStringList>();
  }
}

TMemo::~TMemo() {
  DestroyPeer();
}

TMemoPeer* TMemo::MemoPeer() const {
  return static_cast<TMemoPeer*>(Peer());
}

TStrings& TMemo::Lines() {
  if (!MemoPeer()) {
    return *FLines;
  }
  return MemoPeer()->Lines();
}

void TMemo::SetScrollBars(TScrollStyle Value) {
  FScrollBars = Value;
  if (MemoPeer()) {
    MemoPeer()->SetScrollBars(Value);
  }
}

bool TMemo::SetProperty(std::string_view Name, const TLayoutValue& Value, TLayoutBinder& Binder) {
  if (Name == "ScrollBars") {
    SetScrollBars(EnumValue(Value, TNames<TScrollStyle>{{"ssNone", ssNone},
                                                        {"ssHorizontal", ssHorizontal},
                                                        {"ssVertical", ssVertical},
                                                        {"ssBoth", ssBoth}}));
    return true;
  }
  return TWinControl::SetProperty(Name, Value, Binder);
}

void RegisterStandardControls() {
  static const bool registered = [] {
    RegisterClass("TEdit", [](TComponent* owner) -> TComponent* { return new TEdit(owner); });
    RegisterClass("TButton", [](TComponent* owner) -> TComponent* { return new TButton(owner); });
    RegisterClass("TMemo", [](TComponent* owner) -> TComponent* { return new TMemo(owner); });
    return true;
  }();
  (void)registered;
}
