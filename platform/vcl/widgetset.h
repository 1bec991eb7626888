#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "geometry.h"
#include "graphics.h"
#include "system.h"

// The widgets behind the controls. The class library keeps the rules and the state; a widget
// set only shows them and reports what the user did. Without one installed, controls are
// models only, which is how the rules are tested.

class TEdit;
class TButton;
class TMemo;
class TForm;
class TApplication;
struct TIconImage;
class TStrings;
enum TScrollStyle : int;

class TControlPeer {
 public:
  virtual ~TControlPeer() = default;
  virtual void SetParent(TControlPeer* Parent) = 0;
  virtual void SetBounds(const TBounds& Bounds) = 0;
  virtual void SetFont(const TFont& Font) = 0;
  virtual void SetColor(TColor Color) = 0;
  virtual void SetCtl3D(bool Ctl3D) = 0;
  // The focus chain of a window's children, first to last.
  virtual void SetTabOrder(const std::vector<TControlPeer*>& Chain) = 0;
};

class TEditPeer : public TControlPeer {
 public:
  // Shared with the widget's own storage, which the widget copies before it changes it.
  virtual TSharedText Text() const = 0;
  virtual void SetText(const UnicodeString& Text) = 0;
};

class TButtonPeer : public TControlPeer {
 public:
  virtual void SetCaption(const UnicodeString& Caption) = 0;
};

class TMemoPeer : public TControlPeer {
 public:
  // The widget's own lines, which check their memory as they grow.
  virtual TStrings& Lines() = 0;
  virtual void SetScrollBars(TScrollStyle Style) = 0;
};

class TFormPeer : public TControlPeer {
 public:
  virtual void SetCaption(const UnicodeString& Caption) = 0;
  virtual void SetBorderIcons(unsigned Icons) = 0;
  virtual void SetClientSize(TSize Size) = 0;
  // The size of the window with its frame, as the window manager draws it.
  virtual TSize FrameSize() const = 0;
  // The primary screen, and the top-left corner of the whole desktop.
  virtual TSize ScreenSize() const = 0;
  virtual TPoint DesktopTopLeft() const = 0;
  // Places the window's frame, top-left corner at Position.
  virtual void MoveFrameTo(TPoint Position) = 0;
  virtual void Show() = 0;
  virtual void Close() = 0;
};

class TApplicationPeer {
 public:
  virtual ~TApplicationPeer() = default;
  // The system's visual style, or the classic look when the manifest does not ask for it.
  virtual void SetVisualStyle(bool SystemStyle) = 0;
  virtual void SetIcon(const std::vector<TIconImage>& Images) = 0;
  // Dispatches until Terminate.
  virtual void Run() = 0;
  virtual void Terminate() = 0;
  // A modal error box with the error icon.
  virtual void ShowError(const UnicodeString& Title, const UnicodeString& Message) = 0;
};

class TWidgetSet {
 public:
  virtual ~TWidgetSet() = default;
  virtual std::unique_ptr<TEditPeer> CreateEdit(TEdit& Control) = 0;
  virtual std::unique_ptr<TButtonPeer> CreateButton(TButton& Control) = 0;
  virtual std::unique_ptr<TMemoPeer> CreateMemo(TMemo& Control) = 0;
  virtual std::unique_ptr<TFormPeer> CreateForm(TForm& Form) = 0;
  virtual std::unique_ptr<TApplicationPeer> CreateApplication(TApplication& Application) = 0;
};

// The installed widget set, or none.
TWidgetSet* WidgetSet();
void SetWidgetSet(TWidgetSet* Set);

// Runs what a user's action triggers. A failure that escapes it goes to the exception handler
// and never on into the toolkit's event handling.
void DispatchUserEvent(const std::function<void()>& Action);
using TExceptionHandler = std::function<void(std::exception_ptr)>;
void SetExceptionHandler(TExceptionHandler Handler);
