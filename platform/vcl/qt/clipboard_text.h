#pragma once

#include <QClipboard>
#include <QString>
#include <cstdint>
#include <optional>

class QMimeData;

// Plain text for the clipboard, the selection and drags. The text is shared, not copied, and
// its UTF-8 form is made once, on the first request that needs it, then served to every later
// request, from this program or another, and to the other mode's offer of the same text. A
// request that cannot be served for lack of memory gets nothing; the program goes on.
QMimeData* NewTextMimeData(const QString& Text);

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

// The text offered in Mode, and whether there is one, when no other program need be asked:
// the program's own offer, or any off X11. Another program's on X11 is empty here, never
// waited for: TPasteRead and TTextOfferQuery (clipboard_paste.h) read it.
QString ClipboardText(QClipboard::Mode Mode = QClipboard::Clipboard);
bool ClipboardHasText(QClipboard::Mode Mode = QClipboard::Clipboard);
