#include "clipboard_text.h"

#include <QGuiApplication>
#include <QMimeData>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/vcl/memory.h"
#include "platform/vcl/qt/x11_selection.h"

namespace {

const QString kPlain = QStringLiteral("text/plain");

// Each unit that is no surrogate as UTF-8: its bytes from the lowest, its length in the top byte.
// Static, not taken from the heap: made on the first copy another program asks for.
const std::array<std::uint32_t, 0x10000>& Utf8Units() {
  static std::array<std::uint32_t, 0x10000> table;
  static const bool made = [] {
    for (std::uint32_t u = 0; u < table.size(); ++u) {
      if (u < 0x80) {
        table[u] = 1u << 24 | u;
      } else if (u < 0x800) {
        table[u] = 2u << 24 | (0x80 | (u & 0x3F)) << 8 | (0xC0 | u >> 6);
      } else {
        table[u] =
            3u << 24 | (0x80 | (u & 0x3F)) << 16 | (0x80 | (u >> 6 & 0x3F)) << 8 | (0xE0 | u >> 12);
      }
    }
    return true;
  }();
  (void)made;
  return table;
}

bool IsSurrogate(char16_t Unit) {
  return Unit >= 0xD800 && Unit < 0xE000;
}

// Units in UTF-8 from Out on, which has room for three bytes a unit and four more; returns the
// end of what was written.
char* EncodeUtf8(const char16_t* Units, qsizetype Count, char* Out) {
  const std::array<std::uint32_t, 0x10000>& table = Utf8Units();
  for (qsizetype i = 0; i < Count; ++i) {
    // Four units of ASCII at once: the letters and the breaks of a listing mostly are.
    std::uint64_t four = 0;
    if (i + 4 <= Count &&
        (std::memcpy(&four, Units + i, sizeof four), (four & 0xFF80FF80FF80FF80u) == 0)) {
      const auto bytes =
          static_cast<std::uint32_t>((four & 0xFF) | (four >> 8 & 0xFF00) |
                                     (four >> 16 & 0xFF0000) | (four >> 24 & 0xFF000000));
      std::memcpy(Out, &bytes, sizeof bytes);
      Out += 4;
      i += 3;
      continue;
    }
    const char16_t unit = Units[i];
    if (IsSurrogate(unit)) [[unlikely]] {
      if (unit < 0xDC00 && i + 1 < Count && Units[i + 1] >= 0xDC00 && Units[i + 1] < 0xE000) {
        const char32_t c = 0x10000 + ((unit - 0xD800u) << 10) + (Units[i + 1] - 0xDC00u);
        *Out++ = static_cast<char>(0xF0 | c >> 18);
        *Out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
        *Out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
        *Out++ = static_cast<char>(0x80 | (c & 0x3F));
        ++i;
      } else {
        *Out++ = '?';  // a lone surrogate, as the toolkit encodes it
      }
      continue;
    }
    const std::uint32_t bytes = table[unit];
    std::memcpy(Out, &bytes, sizeof bytes);
    Out += bytes >> 24;
  }
  return Out;
}

// A memo's lines in UTF-8, a break after each but the last, and the last without its last unit
// when Hold: a listing's lines of one unit each are a lookup and a store a line.
void AppendLinesUtf8(const TMemoFragment& Lines, bool Hold, QByteArray& Out) {
  const std::array<std::uint32_t, 0x10000>& table = Utf8Units();
  const char16_t* units = Lines.Units().data();
  const qsizetype start = Out.size();
  Out.resize(start + 3 * static_cast<qsizetype>(Lines.Units().size()) + Lines.LineCount() + 4);
  char* out = Out.data() + start;
  for (const TMemoLineRun& run : Lines.Runs()) {
    if (run.Length == 1) {
      for (std::uint32_t i = 0; i < run.Count; ++i) {
        const char16_t unit = *units++;
        if (IsSurrogate(unit)) [[unlikely]] {
          std::memcpy(out, "?\n", 2);
          out += 2;
          continue;
        }
        const std::uint32_t bytes = table[unit];
        std::memcpy(out, &bytes, sizeof bytes);
        out[bytes >> 24] = '\n';
        out += (bytes >> 24) + 1;
      }
      continue;
    }
    for (std::uint32_t i = 0; i < run.Count; ++i) {
      out = EncodeUtf8(units, run.Length, out);
      *out++ = '\n';
      units += run.Length;
    }
  }
  --out;       // no break after the last line
  if (Hold) {  // the last line's last unit is a lead: one byte, '?' on its own
    --out;
  }
  Out.resize(out - Out.constData());
}

// One text offered, read from a memo's text while that stays as it is, or the text itself: shared
// by every offer of it, and its whole UTF-8 form made once.
class TOffered {
 public:
  explicit TOffered(QString Text, std::optional<TTextOrigin> Origin = std::nullopt)
      : FText(std::move(Text)), FOrigin(Origin) {}
  TOffered(const TMemoText& Memo, TMemoPos From, TMemoPos To, const TTextOrigin& Origin)
      : FMemo(&Memo), FFrom(From), FTo(To), FOrigin(Origin) {}

  const std::optional<TTextOrigin>& Origin() const { return FOrigin; }
  bool ReadsFrom(const TMemoText& Memo) const { return FMemo == &Memo; }
  bool Withdrawn() const { return !FMemo && !FText; }
  qsizetype Size() const { return FMemo ? FTo - FFrom : FText ? FText->size() : 0; }
  bool Is(const QString& Text) const {
    return FText && FText->size() == Text.size() && (FText->isSharedWith(Text) || *FText == Text);
  }

  // Units [At, At + Count) into Out; std::bad_alloc once withdrawn.
  void Read(qsizetype At, qsizetype Count, char16_t* Out) const {
    if (FMemo) {
      FMemo->CopyText(FFrom + At, FFrom + At + Count, Out);
    } else if (FText) {
      std::copy_n(reinterpret_cast<const char16_t*>(FText->utf16()) + At, Count, Out);
    } else {
      throw std::bad_alloc();
    }
  }

  // Appends positions [At, At + Count) in UTF-8 to Out but for a lead unit at the end that the
  // position after would pair with; returns how many positions it encoded.
  qsizetype AppendUtf8Of(qsizetype At, qsizetype Count, QByteArray& Out) const {
    const bool more = At + Count < Size();
    if (FMemo) {
      const TMemoFragment lines = FMemo->Fragment(FFrom + At, FFrom + At + Count);
      const bool hold = more && !lines.Runs().empty() && lines.Runs().back().Length > 0 &&
                        QChar::isHighSurrogate(lines.Units().back());
      AppendLinesUtf8(lines, hold, Out);
      return Count - (hold ? 1 : 0);
    }
    if (!FText) {
      throw std::bad_alloc();  // withdrawn
    }
    const QStringView units = QStringView(*FText).mid(At, Count);
    const bool hold = more && Count > 1 && units.back().isHighSurrogate();
    AppendUtf8(hold ? units.chopped(1) : units, Out);
    return Count - (hold ? 1 : 0);
  }

  // The text whole, made once: EOutOfMemory when it does not fit.
  const QString& Whole() {
    if (!FText && FMemo) {
      const auto size = static_cast<std::size_t>(FTo - FFrom);
      CheckMemoryFor(BytesFor(size, sizeof(char16_t)));
      try {
        QString text(static_cast<qsizetype>(size), Qt::Uninitialized);
        FMemo->CopyText(FFrom, FTo, reinterpret_cast<char16_t*>(text.data()));
        FText = std::move(text);
      } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
      }
    }
    if (!FText) {
      throw EOutOfMemory();  // withdrawn
    }
    return *FText;
  }

  // Before the memo changes: the text is made, and no longer read from the memo. As the memo
  // goes, a text that does not fit is withdrawn instead.
  void Keep(bool Going) {
    if (!FMemo) {
      return;
    }
    try {
      Whole();
    } catch (const std::bad_alloc&) {
      if (!Going) {
        throw;
      }
    }
    FMemo = nullptr;
  }

  // Absent when it does not fit now; a later request may find more room.
  const std::optional<QByteArray>& Utf8() {
    if (!FUtf8 && !Withdrawn()) {
      // UTF-8 takes up to three bytes a unit while it is made, beside the text.
      const auto size = static_cast<std::size_t>(Size());
      if (MemoryFits(BytesFor(size, FText ? 3 : 5))) {
        try {
          FUtf8 = Whole().toUtf8();
        } catch (const std::bad_alloc&) {
          FUtf8.reset();
        }
      }
    }
    return FUtf8;
  }

 private:
  const TMemoText* FMemo = nullptr;
  TMemoPos FFrom = 0;
  TMemoPos FTo = 0;
  std::optional<QString> FText;
  std::optional<TTextOrigin> FOrigin;
  std::optional<QByteArray> FUtf8;
};

// An offer encoded for another program as it takes it: units read a run at a time, never
// splitting a surrogate pair, each run encoded as the whole text would encode it.
class TPieceEncoder final : public TEncodedPieces {
 public:
  TPieceEncoder(std::shared_ptr<TOffered> Offered, TTextEncoding Encoding)
      : FOffered(std::move(Offered)), FEncoding(Encoding) {}

  std::uint64_t LeastBytes() const override {  // a unit takes a byte at least
    return static_cast<std::uint64_t>(FOffered->Size() - FAt) +
           static_cast<std::uint64_t>(FCarry.size() - FCarryAt);
  }

  void Next(qsizetype MostBytes, QByteArray& Piece) override {
    Piece.resize(0);
    Piece.reserve(MostBytes);
    while (Piece.size() < MostBytes) {
      if (FCarryAt == FCarry.size()) {
        if (FAt == FOffered->Size()) {
          break;
        }
        Encode();
      }
      const qsizetype take = std::min(MostBytes - Piece.size(), FCarry.size() - FCarryAt);
      Piece.append(FCarry.constData() + FCarryAt, take);
      FCarryAt += take;
    }
  }

 private:
  // As many as keep the units read under 32 KiB: every buffer of a transfer is a small block.
  static constexpr qsizetype kRunUnits = 16000;

  void Encode() {
    const qsizetype count = std::min(kRunUnits, FOffered->Size() - FAt);
    FCarry.resize(0);
    FCarryAt = 0;
    if (FEncoding == TTextEncoding::teUtf8) {
      FAt += FOffered->AppendUtf8Of(FAt, count, FCarry);
      return;
    }
    FUnits.resize(static_cast<std::size_t>(count));
    FOffered->Read(FAt, count, FUnits.data());
    FCarry = QStringView(FUnits.data(), count).toLatin1();
    FAt += count;
  }

  std::shared_ptr<TOffered> FOffered;
  TTextEncoding FEncoding;
  qsizetype FAt = 0;  // the units encoded so far
  std::vector<char16_t> FUnits;
  QByteArray FCarry;  // the last run's bytes, from FCarryAt on not yet in a piece
  qsizetype FCarryAt = 0;
};

// The memos' texts offered with no copy, for the copy each makes before its memo changes.
std::vector<std::weak_ptr<TOffered>>& MemoOffers() {
  static std::vector<std::weak_ptr<TOffered>> offers;
  return offers;
}

void KeepOffersOf(const TMemoText& Memo, bool Going) {
  auto& offers = MemoOffers();
  std::erase_if(offers, [](const std::weak_ptr<TOffered>& o) { return o.expired(); });
  for (const std::weak_ptr<TOffered>& weak : offers) {
    if (const std::shared_ptr<TOffered> offer = weak.lock(); offer && offer->ReadsFrom(Memo)) {
      offer->Keep(Going);
    }
  }
}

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
      try {
        return FOffered->Whole();
      } catch (const std::bad_alloc&) {
        return {};
      }
    }
    const std::optional<QByteArray>& utf8 = FOffered->Utf8();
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
        [](QClipboard::Mode mode, TTextEncoding encoding, std::unique_ptr<TEncodedPieces>& pieces) {
          pieces = OfferedPieces(mode, encoding);
          return OfferIn(mode) != nullptr;
        });
  }
}

// A copy of what is offered already (a copy of what is selected, a drag of either) shares
// that offer.
std::shared_ptr<TOffered> Share(const QString& Text, std::optional<TTextOrigin> Origin) {
  ServeOtherPrograms();
  for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    const TTextMimeData* offer = OfferIn(mode);
    if (offer && offer->Offered()->Is(Text)) {
      return offer->Offered();
    }
  }
  return std::make_shared<TOffered>(Text, Origin);
}

const TTextMimeData* OfferFrom(const TTextOrigin& Origin) {
  for (const QClipboard::Mode mode : {QClipboard::Clipboard, QClipboard::Selection}) {
    const TTextMimeData* offer = OfferIn(mode);
    if (offer && offer->Offered()->Origin() == Origin && !offer->Offered()->Withdrawn()) {
      return offer;
    }
  }
  return nullptr;
}

bool CanOffer(QClipboard::Mode Mode) {
  return Mode != QClipboard::Selection || QGuiApplication::clipboard()->supportsSelection();
}

}  // namespace

std::unique_ptr<TEncodedPieces> OfferedPieces(QClipboard::Mode Mode, TTextEncoding Encoding) {
  const TTextMimeData* offer = OfferIn(Mode);
  if (!offer || offer->Offered()->Withdrawn()) {
    return nullptr;
  }
  return std::make_unique<TPieceEncoder>(offer->Offered(), Encoding);
}

void AppendUtf8(QStringView Units, QByteArray& Out) {
  const qsizetype start = Out.size();
  Out.resize(start + 3 * Units.size() + 4);  // three bytes a unit at most, each stored as four
  char* const end = EncodeUtf8(Units.utf16(), Units.size(), Out.data() + start);
  Out.resize(end - Out.constData());
}

QMimeData* NewTextMimeData(const QString& Text) {
  return new TTextMimeData(Share(Text, std::nullopt));
}

std::uint64_t NewTextStamp() {
  static std::uint64_t last = 0;
  return ++last;
}

std::optional<QString> OfferedFrom(const TTextOrigin& Origin) {
  if (const TTextMimeData* offer = OfferFrom(Origin)) {
    return offer->Offered()->Whole();
  }
  return std::nullopt;
}

void OfferText(const QString& Text, QClipboard::Mode Mode, std::optional<TTextOrigin> Origin) {
  if (CanOffer(Mode)) {
    QGuiApplication::clipboard()->setMimeData(new TTextMimeData(Share(Text, Origin)), Mode);
  }
}

void OfferMemoText(TMemoText& Text, TMemoPos From, TMemoPos To, QClipboard::Mode Mode,
                   const TTextOrigin& Origin) {
  if (!CanOffer(Mode)) {
    return;
  }
  ServeOtherPrograms();
  std::shared_ptr<TOffered> offered;
  if (const TTextMimeData* offer = OfferFrom(Origin)) {
    offered = offer->Offered();
  } else {
    offered = std::make_shared<TOffered>(Text, From, To, Origin);
    MemoOffers().push_back(offered);
    Text.SetBeforeChange([&Text](bool going) { KeepOffersOf(Text, going); });
  }
  QGuiApplication::clipboard()->setMimeData(new TTextMimeData(std::move(offered)), Mode);
}

QString ClipboardText(QClipboard::Mode Mode) {
  if (OfferedElsewhere(Mode)) {
    return QString();
  }
  // The program's own offer is made here, where running out of memory can be refused.
  if (const TTextMimeData* offer = OfferIn(Mode)) {
    return offer->Offered()->Whole();
  }
  return QGuiApplication::clipboard()->text(Mode);
}

bool ClipboardHasText(QClipboard::Mode Mode) {
  if (OfferedElsewhere(Mode)) {
    return false;
  }
  const QMimeData* data = QGuiApplication::clipboard()->mimeData(Mode);
  return data && data->hasText();
}
