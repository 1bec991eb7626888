#include "qt_widgetset.h"

#include <QAccessible>
#include <QPushButton>

#include "edit_box.h"
#include "edit_box_accessible.h"
#include "memo_accessible.h"
#include "memo_box.h"
#include "platform/vcl/memo_lines.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/memory.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/widgetset.h"
#include "qstrings.h"
#include "qt_application_peer.h"
#include "qt_control_peer.h"
#include "qt_form_peer.h"

TWidgetServices WidgetServices() {
  return {
      [](std::size_t bytes) { CheckMemoryFor(bytes); },
      [](std::size_t bytes) { return MemoryFits(bytes); },
      [](const std::function<void()>& action) { DispatchUserEvent(action); },
  };
}

namespace {

class TQtEditPeer final : public TQtControlPeer<TEditPeer, TEditBox> {
 public:
  TQtEditPeer() : TQtControlPeer(new TEditBox) { FWidget->SetServices(WidgetServices()); }
  TSharedText Text() const override { return SharedFromQString(FWidget->Text()); }
  void SetText(const UnicodeString& text) override { FWidget->SetText(ToQString(text)); }
  // Without the 3-D look the box has a flat border of one pixel.
  void SetCtl3D(bool ctl3D) override { FWidget->SetFlat(!ctl3D); }
};

class TQtButtonPeer final : public TQtControlPeer<TButtonPeer, QPushButton> {
 public:
  explicit TQtButtonPeer(TButton& button) : TQtControlPeer(new QPushButton) {
    // Never the window's default button, but Enter presses it while it has the focus, and
    // meanwhile it wears the default button's frame.
    FWidget->setAutoDefault(true);
    FWidget->setDefault(false);
    QObject::connect(FWidget, &QPushButton::clicked, FWidget,
                     [&button] { DispatchUserEvent([&button] { button.Click(); }); });
  }
  void SetCaption(const UnicodeString& caption) override { FWidget->setText(ToQString(caption)); }

 protected:
  QPalette::ColorRole ColorRole() const override { return QPalette::Button; }
};

// The memo's text, made before the widget that shows it and gone after it.
struct TMemoTextHolder {
  TMemoText FText;
};

class TQtMemoPeer final : private TMemoTextHolder, public TQtControlPeer<TMemoPeer, TMemoBox> {
 public:
  TQtMemoPeer() : TQtControlPeer(new TMemoBox(FText)), FLines(FText) {
    FWidget->SetServices(WidgetServices());
    SetScrollBars(ssNone);
  }
  ~TQtMemoPeer() override {
    delete FWidget.data();  // before the text it shows
  }
  TStrings& Lines() override { return FLines; }
  void SetScrollBars(TScrollStyle style) override {
    const bool vertical = style == ssVertical || style == ssBoth;
    const bool horizontal = style == ssHorizontal || style == ssBoth;
    FWidget->setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    FWidget->setHorizontalScrollBarPolicy(horizontal ? Qt::ScrollBarAlwaysOn
                                                     : Qt::ScrollBarAlwaysOff);
    // A horizontal scroll bar is for long lines, which then stay unwrapped.
    FWidget->SetWordWrap(!horizontal);
  }
  void SetCtl3D(bool ctl3D) override { FWidget->SetFlat(!ctl3D); }

 private:
  TMemoLines FLines;
};

class TQtWidgetSet final : public TWidgetSet {
 public:
  std::unique_ptr<TEditPeer> CreateEdit(TEdit&) override { return std::make_unique<TQtEditPeer>(); }
  std::unique_ptr<TButtonPeer> CreateButton(TButton& button) override {
    return std::make_unique<TQtButtonPeer>(button);
  }
  std::unique_ptr<TMemoPeer> CreateMemo(TMemo&) override { return std::make_unique<TQtMemoPeer>(); }
  std::unique_ptr<TFormPeer> CreateForm(TForm& form) override { return NewQtFormPeer(form); }
  std::unique_ptr<TApplicationPeer> CreateApplication(TApplication&) override {
    return NewQtApplicationPeer();
  }
};

}  // namespace

void InstallQtWidgetSet() {
  static TQtWidgetSet widgetSet;
  SetWidgetSet(&widgetSet);
  QAccessible::installFactory(FormAccessible);
  // The widgets' own interfaces are installed here, not by the widgets, which know nothing of
  // them.
  InstallEditBoxAccessible();
  InstallMemoAccessible();
}

void UninstallQtWidgetSet() {
  SetWidgetSet(nullptr);
}

QWidget* WidgetOf(const TControl& Control) {
  auto* holder = dynamic_cast<TQtWidgetHolder*>(Control.Peer());
  return holder ? holder->Widget() : nullptr;
}
