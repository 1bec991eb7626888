#include "forms.h"

#include <algorithm>

#include "stdctrls.h"
#include "widgetset.h"

TPoint CentredPosition(TSize Screen, TSize Window, TPoint DesktopTopLeft) {
  // Floor division, as a negative half must round down too.
  const auto half = [](int n) { return n >= 0 ? n / 2 : -((-n + 1) / 2); };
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

TFormPeer* TForm::FormPeer() const {
  return static_cast<TFormPeer*>(Peer());
}

void TForm::SetCaption(const UnicodeString& Value) {
  FCaption = Value;
  if (FormPeer()) {
    FormPeer()->SetCaption(Value);
  }
}

void TForm::SetClientSize(TSize Size) {
  FClientSize = {std::max(Size.Width, 0), std::max(Size.Height, 0)};
  if (FormPeer()) {
    FormPeer()->SetClientSize(FClientSize);
  }
  AlignControls();
}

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
  FCreated = true;
  if (OnCreate) {
    OnCreate(this);
  }
}

void TForm::Show() {
  FVisible = true;
  if (FormPeer()) {
    Place();
    FormPeer()->Show();
  }
}

void TForm::FrameChanged() {
  // Placed once more with the real frame; after that, where the user moves it is his.
  if (FVisible && !FPlaced) {
    FPlaced = true;
    Place();
  }
}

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
