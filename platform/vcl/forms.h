#pragma once

#include <memory>
#include <string_view>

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
  TNotifyEvent OnCreate;

  // Runs OnCreate once construction is complete, unless the old order already ran it.
  void AfterConstruction();
  void Show();
  void Close();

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
