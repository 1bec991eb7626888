#pragma once

#include <QByteArray>
#include <QClipboard>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/vcl/memo_text.h"
#include "platform/vcl/qt/x11_selection.h"

class QMimeData;

// Plain text for the clipboard, the selection and drags. The text is shared, not copied.
// Another program gets it encoded a piece at a time as it takes it in; within the program its
// UTF-8 form is made once, on the first request that needs it, then served to every later one
// and to the other mode's offer of the same text. A request that cannot be served for lack of
// memory gets nothing; the program goes on.
QMimeData* NewTextMimeData(const QString& Text);

// The program's own offer in Mode as another program is sent it, a piece at a time; null when
// the offer is none of the program's own or was withdrawn.
std::unique_ptr<TEncodedPieces> OfferedPieces(QClipboard::Mode Mode, TTextEncoding Encoding);

// Appends Units to Out in UTF-8 exactly as QString::toUtf8 encodes them, a lone surrogate as
// '?', a table lookup a unit: another program's copy of a long text is encoded as it is sent.
void AppendUtf8(QStringView Units, QByteArray& Out);

// Where an offered text came from: a stamp naming the state of the text it was copied from,
// taken anew at every change of it, and the range copied. A copy of the same range of the
// same state is the text offered already, found before it is made again.
struct TTextOrigin {
  std::uint64_t Stamp = 0;
  std::int64_t From = 0;
  std::int64_t To = 0;

  bool operator==(const TTextOrigin&) const = default;
};
// A stamp no other state of any text has had in this process.
std::uint64_t NewTextStamp();
// The text offered in either mode from Origin, shared; absent when none is offered now.
std::optional<QString> OfferedFrom(const TTextOrigin& Origin);

// Offers Text in Mode (the selection is skipped where the system has none), as copied from
// Origin when given.
void OfferText(const QString& Text, QClipboard::Mode Mode = QClipboard::Clipboard,
               std::optional<TTextOrigin> Origin = std::nullopt);

// Offers flat positions [From, To) of a memo's Text in Mode, as copied from Origin, with no copy
// made: every request reads them from Text, another program's a piece at a time as it takes
// them. Before Text changes, each offer of it copies what it offers, and the change is refused
// with EOutOfMemory when that does not fit; as Text goes, an offer that does not fit is
// withdrawn.
void OfferMemoText(TMemoText& Text, TMemoPos From, TMemoPos To, QClipboard::Mode Mode,
                   const TTextOrigin& Origin);

// The text offered in Mode, and whether there is one, when no other program need be asked:
// the program's own offer, or any off X11. Another program's on X11 is empty here, never
// waited for: TPasteRead and TTextOfferQuery (clipboard_paste.h) read it.
QString ClipboardText(QClipboard::Mode Mode = QClipboard::Clipboard);
bool ClipboardHasText(QClipboard::Mode Mode = QClipboard::Clipboard);
