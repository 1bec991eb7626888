#include "qt_application_peer.h"

#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QShortcut>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "platform/vcl/resources.h"
#include "platform/vcl/widgetset.h"
#include "qstrings.h"
#include "toolkit_options.h"

namespace {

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
    const QString current = QApplication::style()->name();
    if (UserChoseStyle(current.toStdString(), StyleNamed())) {
      return;
    }
    // The toolkit's own choice is often the same one: made again, it would be made twice.
    if (current.compare(wanted, Qt::CaseInsensitive) != 0) {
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

}  // namespace

std::unique_ptr<TApplicationPeer> NewQtApplicationPeer() {
  return std::make_unique<TQtApplicationPeer>();
}
