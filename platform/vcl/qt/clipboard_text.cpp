#include "clipboard_text.h"

#include <QGuiApplication>
#include <QMimeData>
#include <memory>
#include <new>

namespace {

const QString kPlain = QStringLiteral("text/plain");

// One text and its encoding, shared by every offer of that text.
struct TOffered {
  QString Text;
  QByteArray Utf8;
  bool Encoded = false;
  bool Refused = false;  // it did not fit once; no request tries again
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
    if (!FOffered->Encoded && !FOffered->Refused) {
      try {
        FOffered->Utf8 = FOffered->Text.toUtf8();
        FOffered->Encoded = true;
      } catch (const std::bad_alloc&) {
        FOffered->Refused = true;
      }
    }
    return FOffered->Encoded ? QVariant(FOffered->Utf8) : QVariant();
  }

 private:
  static bool IsPlain(const QString& MimeType) {
    return MimeType == kPlain || MimeType.startsWith(kPlain + u';');
  }

  std::shared_ptr<TOffered> FOffered;
};

std::shared_ptr<TOffered> MakeOffered(const QString& Text) {
  auto offered = std::make_shared<TOffered>();
  offered->Text = Text;
  return offered;
}

std::shared_ptr<TOffered> Share(const QString& Text, QClipboard::Mode Other) {
  // The other mode may already offer this very text: a copy of what is selected.
  const auto* other =
      dynamic_cast<const TTextMimeData*>(QGuiApplication::clipboard()->mimeData(Other));
  if (other && other->Offered()->Text.size() == Text.size() &&
      (other->Offered()->Text.isSharedWith(Text) || other->Offered()->Text == Text)) {
    return other->Offered();
  }
  return MakeOffered(Text);
}

}  // namespace

QMimeData* NewTextMimeData(const QString& Text) {
  return new TTextMimeData(MakeOffered(Text));
}

void OfferText(const QString& Text, QClipboard::Mode Mode) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (Mode == QClipboard::Selection && !clipboard->supportsSelection()) {
    return;
  }
  const QClipboard::Mode other =
      Mode == QClipboard::Clipboard ? QClipboard::Selection : QClipboard::Clipboard;
  clipboard->setMimeData(new TTextMimeData(Share(Text, other)), Mode);
}
