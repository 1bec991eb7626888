#include "clipboard_text.h"

#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <memory>
#include <new>

#include "platform/vcl/memory.h"
#include "platform/vcl/qt/x11_selection.h"

namespace {

const QString kPlain = QStringLiteral("text/plain");

// One text and its encodings, shared by every offer of that text and made once each.
struct TOffered {
  QString Text;
  std::optional<TTextOrigin> Origin;
  std::optional<QByteArray> Utf8;
  std::optional<QByteArray> Latin1;
  std::optional<bool> Ascii;

  // Absent when it does not fit now; a later request may find more room.
  const std::optional<QByteArray>& Encoded(TTextEncoding Encoding) {
    std::optional<QByteArray>& bytes = Encoding == TTextEncoding::teUtf8 ? Utf8 : Latin1;
    if (bytes) {
      return bytes;
    }
    // Text all in ASCII is the same bytes in both: one encoding serves either.
    if (!Ascii) {
      Ascii = std::all_of(Text.cbegin(), Text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    }
    std::optional<QByteArray>& other = Encoding == TTextEncoding::teUtf8 ? Latin1 : Utf8;
    if (*Ascii && other) {
      bytes = other;
      return bytes;
    }
    // UTF-8 takes up to three bytes a unit while it is made.
    const std::size_t each = Encoding == TTextEncoding::teUtf8 && !*Ascii ? 3 : 1;
    if (MemoryFits(BytesFor(static_cast<std::size_t>(Text.size()), each))) {
      try {
        bytes = Encoding == TTextEncoding::teUtf8 && !*Ascii ? Text.toUtf8() : Text.toLatin1();
      } catch (const std::bad_alloc&) {
        bytes.reset();
      }
    }
    return bytes;
  }
};

class TTextMimeData final : public QMimeData {
 public:
  explicit TTextMimeData(std::shared_ptr<TOffered> Offered) : FOffered(std::move(Offered)) {}

  const std::shared_ptr<TOffered>& Offered() const { return FOffered; }

  QStringList formats() const override { return {kPlain}; }
  bool hasFormat(const QString& MimeType) const override { return IsPlain(MimeType); }

 protected:
  QVariant retrieveData(const QString& MimeType, QMetaType Type) const override {
    if (!IsPlain(MimeType)) {
      return {};
    }
    if (Type.id() == QMetaType::QString) {
      return FOffered->Text;
    }
    const std::optional<QByteArray>& utf8 = FOffered->Encoded(TTextEncoding::teUtf8);
    return utf8 ? QVariant(*utf8) : QVariant();
  }

 private:
  static bool IsPlain(const QString& MimeType) {
    return MimeType == kPlain || MimeType.startsWith(kPlain + u';');
  }

  std::shared_ptr<TOffered> FOffered;
};

// Whether the offer in Mode is another program's on X11, where the toolkit would ask that
// program for it and wait for the answer.
bool OfferedElsewhere(QClipboard::Mode Mode) {
  return QGuiApplication::platformName() == QLatin1String("xcb") && !OwnsClipboard(Mode);
}

// The program's own offer in Mode; null when there is none.
const TTextMimeData* OfferIn(QClipboard::Mode Mode) {
  if (OfferedElsewhere(Mode)) {
    return nullptr;
  }
  return dynamic_cast<const TTextMimeData*>(QGuiApplication::clipboard()->mimeData(Mode));
}

// Another program's requests on X11 are served from the shared encodings, not by the
// toolkit, which makes its own copy per request.
void ServeOtherPrograms() {
  static bool serving = false;
  if (!serving) {
    serving = true;
    ServeX11Selections(
        [](QClipboard::Mode mode, TTextEncoding encoding, std::optional<QByteArray>& bytes) {
          const TTextMimeData* offer = OfferIn(mode);
          if (offer) {
            bytes = offer->Offered()->Encoded(encoding);
          }
          return offer != nullptr;
        });
  }
}

// A copy of what is offered already (a copy of what is selected, a drag of either) shares
// that offer.
std::shared_ptr<TOffered> Share(const QString& Text, std::optional<TTextOrigin> Origin) {
  ServeOtherPrograms();
  for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    const TTextMimeData* offer = OfferIn(mode);
    if (offer && offer->Offered()->Text.size() == Text.size() &&
        (offer->Offered()->Text.isSharedWith(Text) || offer->Offered()->Text == Text)) {
      return offer->Offered();
    }
  }
  auto offered = std::make_shared<TOffered>();
  offered->Text = Text;
  offered->Origin = Origin;
  return offered;
}

}  // namespace

QMimeData* NewTextMimeData(const QString& Text) {
  return new TTextMimeData(Share(Text, std::nullopt));
}

std::uint64_t NewTextStamp() {
  static std::uint64_t last = 0;
  return ++last;
}

std::optional<QString> OfferedFrom(const TTextOrigin& Origin) {
  for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    const TTextMimeData* offer = OfferIn(mode);
    if (offer && offer->Offered()->Origin == Origin) {
      return offer->Offered()->Text;
    }
  }
  return std::nullopt;
}

void OfferText(const QString& Text, QClipboard::Mode Mode, std::optional<TTextOrigin> Origin) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (Mode == QClipboard::Selection && !clipboard->supportsSelection()) {
    return;
  }
  clipboard->setMimeData(new TTextMimeData(Share(Text, Origin)), Mode);
}

QString ClipboardText(QClipboard::Mode Mode) {
  return OfferedElsewhere(Mode) ? QString() : QGuiApplication::clipboard()->text(Mode);
}

bool ClipboardHasText(QClipboard::Mode Mode) {
  if (OfferedElsewhere(Mode)) {
    return false;
  }
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(Mode);
  return data && data->hasText();
}
