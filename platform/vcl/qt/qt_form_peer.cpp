#include "qt_form_peer.h"

#include <QAbstractNativeEventFilter>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <vector>

#include <xcb/xcb.h>

#include "platform/vcl/forms.h"
#include "qstrings.h"
#include "qt_control_peer.h"
#include "qt_graphics.h"
#include "toolkit_options.h"

namespace {

class TFormWindow final : public QWidget {
 public:
  explicit TFormWindow(TForm& form) : FForm(form) {}

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::WinIdChange && windowHandle() != nullptr && !FExposed) {
      windowHandle()->installEventFilter(this);
    }
    const bool handled = QWidget::event(event);
    if ((event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Show) &&
        frameGeometry().size() != FFrame) {
      FFrame = frameGeometry().size();
      if (FFrame != size()) {
        DispatchUserEvent([this] { FForm.FrameChanged(); });
      }
    }
    return handled;
  }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (isRightToLeft() && event->size().width() != event->oldSize().width()) {
      PlaceChildren(this);
    }
    const QSize size = event->size();
    DispatchUserEvent([this, size] { FForm.ClientResized({size.width(), size.height()}); });
  }
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    DispatchUserEvent([this] { FForm.Closed(); });
  }
  // As the window is first exposed, before its first frame, which reads the font database
  // anyway: its fonts get the rest of their stand-ins.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Expose && watched == windowHandle() && !FExposed &&
        windowHandle()->isExposed()) {
      FExposed = true;
      watched->removeEventFilter(this);
      CompleteJapaneseStandIns(this, OtherJapaneseFonts());
    }
    return false;
  }

 private:
  TForm& FForm;
  QSize FFrame;
  bool FExposed = false;
};

// Another program may destroy a window outright (an X client's DestroyWindow, as `xdotool
// windowclose` does), which the toolkit does not report: the form would live on with no
// window and no way to end it. The server's notice of it closes the form as the user would.
class TWindowDestroyedWatch final : public QAbstractNativeEventFilter {
 public:
  explicit TWindowDestroyedWatch(QWidget* window) : FWindow(window) {
    QCoreApplication::instance()->installNativeEventFilter(this);
  }
  ~TWindowDestroyedWatch() override {
    if (QCoreApplication::instance()) {
      QCoreApplication::instance()->removeNativeEventFilter(this);
    }
  }
  TWindowDestroyedWatch(const TWindowDestroyedWatch&) = delete;
  TWindowDestroyedWatch& operator=(const TWindowDestroyedWatch&) = delete;

  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !FWindow || !FWindow->internalWinId()) {
      return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
        reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window ==
            FWindow->internalWinId()) {
      // After the toolkit has seen the event, not from inside its handling.
      QMetaObject::invokeMethod(
          FWindow, [window = FWindow] { window->close(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  QPointer<QWidget> FWindow;
};

class TQtFormPeer final : public TQtControlPeer<TFormPeer, TFormWindow> {
 public:
  explicit TQtFormPeer(TForm& form)
      : TQtControlPeer(new TFormWindow(form)), FDestroyedWatch(FWidget) {
    FWidget->setAutoFillBackground(true);
  }
  void SetBounds(const TBounds&) override {}  // a window's size is its client size
  void SetCaption(const UnicodeString& caption) override {
    FWidget->setWindowTitle(ToQString(caption));
  }
  void SetBorderIcons(unsigned icons) override {
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (icons & (1u << biSystemMenu)) {
      flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
      if (icons & (1u << biMinimize)) {
        flags |= Qt::WindowMinimizeButtonHint;
      }
      if (icons & (1u << biMaximize)) {
        flags |= Qt::WindowMaximizeButtonHint;
      }
    }
    FWidget->setWindowFlags(flags);
  }
  void SetClientSize(TSize size) override { FWidget->resize(size.Width, size.Height); }
  TSize FrameSize() const override {
    const QRect frame = FWidget->frameGeometry();
    return {frame.width(), frame.height()};
  }
  void Show() override {
    FWidget->show();
    for (const QPointer<QWidget>& w : FTabChain) {
      if (w) {
        w->setFocus(Qt::ActiveWindowFocusReason);  // the first in tab order starts with it
        break;
      }
    }
    // While the window manager frames and maps the window, the font database its first frame
    // needs is read.
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 != nullptr && x11->connection() != nullptr) {
      xcb_flush(x11->connection());
    }
    OtherJapaneseFonts();
  }
  void Close() override { FWidget->close(); }
  TSize ScreenSize() const override {
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    return {size.width(), size.height()};
  }
  TPoint DesktopTopLeft() const override {
    const QPoint corner = QGuiApplication::primaryScreen()->virtualGeometry().topLeft();
    return {corner.x(), corner.y()};
  }
  void MoveFrameTo(TPoint position) override {
    if (!FUserPlaced) {
      FWidget->move(position.X, position.Y);
    }
  }

 protected:
  QPalette::ColorRole ColorRole() const override { return QPalette::Window; }

 private:
  TWindowDestroyedWatch FDestroyedWatch;
  // Where the user placed it (-qwindowgeometry), the toolkit puts it and the form leaves it.
  const bool FUserPlaced = TakeFirstWindowPlaced();
};

// Assistive tools see the form as a frame holding its controls in tab order.
class TFormAccessible final : public QAccessibleWidget {
 public:
  explicit TFormAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}
  int childCount() const override { return static_cast<int>(Children().size()); }
  QAccessibleInterface* child(int index) const override {
    const std::vector<QAccessibleInterface*> children = Children();
    return index >= 0 && index < static_cast<int>(children.size()) ? children[index] : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const std::vector<QAccessibleInterface*> children = Children();
    const auto found = std::find(children.begin(), children.end(), child);
    return found == children.end() ? -1 : static_cast<int>(found - children.begin());
  }

 private:
  // The children the toolkit would give, in focus-chain order; any not in it go last.
  std::vector<QAccessibleInterface*> Children() const {
    std::vector<QAccessibleInterface*> children;
    for (int i = 0; i < QAccessibleWidget::childCount(); ++i) {
      if (QAccessibleInterface* c = QAccessibleWidget::child(i)) {
        children.push_back(c);
      }
    }
    const QWidget* window = widget();
    std::vector<QObject*> chain;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
      chain.push_back(w);
    }
    const auto rank = [&chain](const QAccessibleInterface* c) {
      return std::find(chain.begin(), chain.end(), c->object()) - chain.begin();
    };
    std::stable_sort(children.begin(), children.end(),
                     [&rank](auto* a, auto* b) { return rank(a) < rank(b); });
    return children;
  }
};

}  // namespace

QAccessibleInterface* FormAccessible(const QString&, QObject* object) {
  if (auto* window = dynamic_cast<TFormWindow*>(object)) {
    return new TFormAccessible(window);
  }
  return nullptr;
}

std::unique_ptr<TFormPeer> NewQtFormPeer(TForm& Form) {
  return std::make_unique<TQtFormPeer>(Form);
}
