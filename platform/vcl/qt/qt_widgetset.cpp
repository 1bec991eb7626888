#include "qt_widgetset.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include <QAbstractNativeEventFilter>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QImage>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <xcb/xcb.h>

#include "desktop_scale.h"
#include "edit_box.h"
#include "edit_box_accessible.h"
#include "memo_accessible.h"
#include "memo_box.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/memo_lines.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/memory.h"
#include "platform/vcl/resources.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/widgetset.h"
#include "qstrings.h"
#include "qt_application.h"
#include "qt_display.h"
#include "start_up.h"

namespace {

// Behind every font, fonts that set-up installs and that between them draw every assigned
// graphic character of the BMP: a broad sans; symbols, the Control Pictures among them;
// Hangul; for each script that the toolkit draws only from a font with shaping tables for
// it, such a font (the last resort has none); and the last resort, whose planes beyond the
// BMP serve the edit box.
const QStringList& CoverageFallbacks() {
  static const QStringList fallbacks{
      QStringLiteral("DejaVu Sans"),
      QStringLiteral("Symbola"),
      QStringLiteral("Bandal"),
      QStringLiteral("Noto Sans Devanagari UI"),
      QStringLiteral("Noto Sans Bengali UI"),
      QStringLiteral("Noto Sans Gurmukhi UI"),
      QStringLiteral("Noto Sans Gujarati UI"),
      QStringLiteral("Noto Sans Oriya UI"),
      QStringLiteral("Noto Sans Tamil UI"),
      QStringLiteral("Noto Sans Telugu UI"),
      QStringLiteral("Noto Sans Kannada UI"),
      QStringLiteral("Noto Sans Malayalam UI"),
      QStringLiteral("Noto Sans Sinhala UI"),
      QStringLiteral("Noto Sans Thai UI"),
      QStringLiteral("Noto Sans Lao UI"),
      QStringLiteral("Noto Sans Myanmar UI"),
      QStringLiteral("Noto Sans Khmer UI"),
      QStringLiteral("FreeSans"),  // Syriac
      QStringLiteral("Unifont"),
      QStringLiteral("Unifont Upper"),
  };
  return fallbacks;
}

// Free fonts that stand in for the Japanese fonts a layout names, then whatever else is
// installed that covers Japanese, except the last resort's variants: they go last.
const QStringList& JapaneseStandIns() {
  static const QStringList standIns = [] {
    QStringList list{QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")};
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
      if (!list.contains(family) && !CoverageFallbacks().contains(family) &&
          !family.startsWith(QLatin1String("Unifont"))) {
        list.append(family);
      }
    }
    return list;
  }();
  return standIns;
}

// A 32-bit bitmap of an icon file, taken as it is: its rows, bottom first, are already the
// toolkit's pixels (B, G, R, A in memory), so nothing is decoded. A null image for any other
// kind of image; the mask is left out, the alpha says the same.
QImage IconBitmap(std::string_view data) {
  static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the bitmap's B, G, R, A is ARGB32 in memory");
  constexpr std::size_t header = 40;
  const auto read32 = [data](std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, data.data() + at, sizeof value);
    return value;
  };
  if (data.size() < header || read32(0) != header) {
    return {};
  }
  const std::uint32_t width = read32(4);
  const std::uint32_t height = read32(8) / 2;  // the colours, then the mask
  const std::uint32_t bitsAndPlanes = read32(12);
  if (width == 0 || width > 1024 || height != width || bitsAndPlanes != (32u << 16 | 1u) ||
      read32(16) != 0 || data.size() - header < std::size_t{width} * height * 4) {
    return {};
  }
  QImage image(static_cast<int>(width), static_cast<int>(height), QImage::Format_ARGB32);
  const std::size_t row = std::size_t{width} * 4;
  for (std::uint32_t y = 0; y < height; ++y) {
    std::memcpy(image.scanLine(static_cast<int>(height - 1 - y)), data.data() + header + y * row,
                row);
  }
  return image;
}

QColor ToQColor(TColor color, const QPalette& palette) {
  switch (color) {
    case clBtnFace:
      return palette.color(QPalette::Button);
    case clWindowText:
      return palette.color(QPalette::WindowText);
    case clWindow:
      return palette.color(QPalette::Base);
    case clBtnText:
      return palette.color(QPalette::ButtonText);
    default:
      return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
  }
}

QFont ToQFont(const TFont& font) {
  QFont q;
  QStringList families{ToQString(font.Name())};
  if (font.Charset() == SHIFTJIS_CHARSET) {
    families += JapaneseStandIns();
  }
  families += CoverageFallbacks();
  q.setFamilies(families);
  q.setBold(font.Style() & (1u << fsBold));
  q.setItalic(font.Style() & (1u << fsItalic));
  q.setUnderline(font.Style() & (1u << fsUnderline));
  q.setStrikeOut(font.Style() & (1u << fsStrikeOut));
  if (font.Height() < 0) {
    q.setPixelSize(-font.Height());  // the em height: the character without internal leading
  } else if (font.Height() > 0) {
    // The whole cell: the largest em whose line height still fits.
    int size = font.Height();
    q.setPixelSize(size);
    while (size > 1 && QFontMetrics(q).height() > font.Height()) {
      q.setPixelSize(--size);
    }
  }
  return q;
}

class TQtWidgetHolder {
 public:
  virtual ~TQtWidgetHolder() = default;
  virtual QWidget* Widget() const = 0;
};

template <class Base, class W>
class TQtControlPeer : public Base, public TQtWidgetHolder {
 public:
  explicit TQtControlPeer(W* widget) : FWidget(widget) {}
  ~TQtControlPeer() override { delete FWidget.data(); }  // unless its parent's went first
  QWidget* Widget() const override { return FWidget.data(); }

  void SetParent(TControlPeer* Parent) override {
    auto* parent = Parent ? dynamic_cast<TQtWidgetHolder*>(Parent) : nullptr;
    FWidget->setParent(parent ? parent->Widget() : nullptr);
    if (parent) {
      FWidget->show();  // shown with its window
    }
  }
  void SetBounds(const TBounds& b) override {
    FWidget->setGeometry(b.Left, b.Top, b.Width, b.Height);
  }
  void SetFont(const TFont& font) override {
    FWidget->setFont(ToQFont(font));
    QPalette palette = FWidget->palette();
    const QColor text = ToQColor(font.Color(), QApplication::palette());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    FWidget->setPalette(palette);
  }
  void SetColor(TColor color) override {
    QPalette palette = FWidget->palette();
    palette.setColor(ColorRole(), ToQColor(color, QApplication::palette()));
    FWidget->setPalette(palette);
  }
  void SetCtl3D(bool) override {}
  void SetTabOrder(const std::vector<TControlPeer*>& chain) override {
    FTabChain.clear();
    for (TControlPeer* peer : chain) {
      FTabChain.push_back(dynamic_cast<TQtWidgetHolder*>(peer)->Widget());
    }
    for (std::size_t i = 0; i + 1 < FTabChain.size(); ++i) {
      QWidget::setTabOrder(FTabChain[i], FTabChain[i + 1]);
    }
  }

 protected:
  virtual QPalette::ColorRole ColorRole() const { return QPalette::Base; }
  QPointer<W> FWidget;
  std::vector<QPointer<QWidget>> FTabChain;
};

}  // namespace

TEditBoxServices EditBoxServices() {
  return {
      [](std::size_t units, std::size_t bytesEach) { CheckMemoryFor(BytesFor(units, bytesEach)); },
      [](std::size_t units, std::size_t bytesEach) {
        return MemoryFits(BytesFor(units, bytesEach));
      },
      [](const std::function<void()>& action) { DispatchUserEvent(action); },
  };
}

namespace {

class TQtEditPeer final : public TQtControlPeer<TEditPeer, TEditBox> {
 public:
  TQtEditPeer() : TQtControlPeer(new TEditBox) { FWidget->SetServices(EditBoxServices()); }
  UnicodeString Text() const override { return FromQString(FWidget->Text()); }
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
    FWidget->SetMemoryCheck([](std::size_t bytes) { CheckMemoryFor(bytes); });
    FWidget->SetDispatch([](const std::function<void()>& step) { DispatchUserEvent(step); });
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

class TFormWindow final : public QWidget {
 public:
  explicit TFormWindow(TForm& form) : FForm(form) {}

 protected:
  bool event(QEvent* event) override {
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
    const QSize size = event->size();
    DispatchUserEvent([this, size] { FForm.ClientResized({size.width(), size.height()}); });
  }
  void closeEvent(QCloseEvent* event) override {
    event->accept();
    DispatchUserEvent([this] { FForm.Closed(); });
  }

 private:
  TForm& FForm;
  QSize FFrame;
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
  void MoveFrameTo(TPoint position) override { FWidget->move(position.X, position.Y); }

 protected:
  QPalette::ColorRole ColorRole() const override { return QPalette::Window; }

 private:
  TWindowDestroyedWatch FDestroyedWatch;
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

QAccessibleInterface* AccessibleFor(const QString&, QObject* object) {
  if (auto* window = dynamic_cast<TFormWindow*>(object)) {
    return new TFormAccessible(window);
  }
  return nullptr;
}

// Gives the application its whole window icon after the first frame a window draws.
class TIconAfterFirstFrame final : public QObject {
 public:
  void Arm(const QIcon& icon) {
    FIcon = icon;
    if (!FIcon.isNull() && !FArmed) {
      QCoreApplication::instance()->installEventFilter(this);
      FArmed = true;
    }
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      QCoreApplication::instance()->removeEventFilter(this);
      FArmed = false;
      // After the paint has been flushed to the screen, not inside it.
      QTimer::singleShot(0, this, [this] {
        if (!FIcon.isNull()) {
          QApplication::setWindowIcon(FIcon);
          FIcon = QIcon();
        }
      });
    }
    return false;
  }

 private:
  QIcon FIcon;
  bool FArmed = false;
};

class TQtApplicationPeer final : public TApplicationPeer {
 public:
  void SetVisualStyle(bool systemStyle) override {
    const QString wanted = systemStyle ? QStringLiteral("Fusion") : QStringLiteral("Windows");
    // The toolkit's own choice is often the same one: made again, it would be made twice.
    if (QApplication::style()->name().compare(wanted, Qt::CaseInsensitive) != 0) {
      QApplication::setStyle(QStyleFactory::create(wanted));
    }
  }
  void SetIcon(const std::vector<TIconImage>& images) override {
    // The toolkit hands the X server every size's pixels as it makes a window, and the large
    // image alone costs more there than all the rest: windows are made with the small ones,
    // and the whole icon follows once a window has drawn its first frame.
    QIcon icon;
    QIcon small;
    for (const TIconImage& image : images) {
      QImage pixels = IconBitmap(image.Data);
      QPixmap pixmap;
      if (!pixels.isNull()) {
        pixmap = QPixmap::fromImage(std::move(pixels));
      } else {
        // Anything else (a PNG, as large icons often are) the toolkit reads, told which it is
        // so that it asks no image plugin to guess.
        const bool png = image.Data.substr(0, 4) == "\x89PNG";
        pixmap.loadFromData(reinterpret_cast<const uchar*>(image.Data.data()),
                            static_cast<uint>(image.Data.size()), png ? "PNG" : nullptr);
      }
      if (!pixmap.isNull()) {
        icon.addPixmap(pixmap);
        if (pixmap.width() <= kSmallIcon) {
          small.addPixmap(pixmap);
        }
      }
    }
    const bool later = !small.isNull() && small.availableSizes() != icon.availableSizes();
    QApplication::setWindowIcon(later ? small : icon);
    FWholeIcon.Arm(later ? icon : QIcon());
  }
  void Run() override { QApplication::exec(); }
  void Terminate() override { QApplication::quit(); }
  void ShowError(const UnicodeString& title, const UnicodeString& message) override {
    QMessageBox box(QMessageBox::Critical, ToQString(title), ToQString(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    // Ctrl+C copies the message, to quote it in a report.
    const QShortcut copy(QKeySequence::Copy, &box,
                         [&box] { QGuiApplication::clipboard()->setText(box.text()); });
    box.exec();
  }

 private:
  static constexpr int kSmallIcon = 64;
  TIconAfterFirstFrame FWholeIcon;
};

class TQtWidgetSet final : public TWidgetSet {
 public:
  std::unique_ptr<TEditPeer> CreateEdit(TEdit&) override { return std::make_unique<TQtEditPeer>(); }
  std::unique_ptr<TButtonPeer> CreateButton(TButton& button) override {
    return std::make_unique<TQtButtonPeer>(button);
  }
  std::unique_ptr<TMemoPeer> CreateMemo(TMemo&) override { return std::make_unique<TQtMemoPeer>(); }
  std::unique_ptr<TFormPeer> CreateForm(TForm& form) override {
    return std::make_unique<TQtFormPeer>(form);
  }
  std::unique_ptr<TApplicationPeer> CreateApplication(TApplication&) override {
    return std::make_unique<TQtApplicationPeer>();
  }
};

}  // namespace

void InstallQtWidgetSet() {
  static TQtWidgetSet widgetSet;
  SetWidgetSet(&widgetSet);
  QAccessible::installFactory(AccessibleFor);
  // The widgets' own interfaces are installed here, not by the widgets, which know nothing of
  // them.
  InstallEditBoxAccessible();
  InstallMemoAccessible();
}

void UninstallQtWidgetSet() {
  SetWidgetSet(nullptr);
}

std::unique_ptr<QTranslator> LoadToolkitTranslation(const QLocale& Locale) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;  // the toolkit has no translation for it: its own English stays
  }
  return translator;
}

QWidget* WidgetOf(const TControl& Control) {
  auto* holder = dynamic_cast<TQtWidgetHolder*>(Control.Peer());
  return holder ? holder->Widget() : nullptr;
}

namespace {
// The toolkit reads nothing of the command line: it is given the program's name alone.
int ToolkitArgc = 1;
std::string ProgramName;
char* ToolkitArgv[] = {nullptr, nullptr};
}  // namespace

TQtFramework::TQtFramework() {
  // Each thread the toolkit starts would get a heap arena of its own, 64 MiB of address space
  // apiece: two thirds of the program's address space at start-up, where a limit on it is
  // all the room there is. One user-interface thread has no use for them.
  mallopt(M_ARENA_MAX, 1);
  // Likewise each thread's stack: 8 MiB of address space by default, where the toolkit's
  // threads (its event reader, its bus connection, its painter's helpers) need little. A
  // painter whose helper thread cannot start waits for it forever.
  pthread_attr_t threads;
  if (pthread_attr_init(&threads) == 0) {
    pthread_attr_setstacksize(&threads, std::size_t{1} << 20);
    pthread_setattr_default_np(&threads);
    pthread_attr_destroy(&threads);
  }
  ProgramName = std::filesystem::path(ExecutablePath()).filename().string();
  if (ProgramName.empty()) {
    ProgramName = "caselist";
  }
  ToolkitArgv[0] = ProgramName.data();
  EnsureStartUpLimits(ProgramName);
  const std::optional<std::string> xResources = PrepareDisplay(ProgramName);
  // Forms are laid out for 96 dpi and never rescaled themselves; a scaled desktop enlarges
  // the whole window.
  ScaleLikeTheDesktop(ProgramName, xResources);
  {
    const TToolkitStart start(ProgramName);
    FApplication = std::make_unique<TQtApplication>(ToolkitArgc, ToolkitArgv);
  }
  // The standard controls' menus and buttons follow the user's language.
  FTranslator = LoadToolkitTranslation(QLocale::system());
  if (FTranslator) {
    QCoreApplication::installTranslator(FTranslator.get());
  }
  InstallQtWidgetSet();
  Application = new TApplication(nullptr);
}

TQtFramework::~TQtFramework() {
  delete Application;
  Application = nullptr;
  UninstallQtWidgetSet();
}
