#pragma once

#include <QClipboard>
#include <QString>

class QMimeData;

// Plain text for the clipboard, the selection and drags. The text is shared, not copied, and
// its UTF-8 form is made once, on the first request that needs it, then served to every later
// request, from this program or another, and to the other mode's offer of the same text. A
// request that cannot be served for lack of memory gets nothing; the program goes on.
QMimeData* NewTextMimeData(const QString& Text);

// Offers Text in Mode (the selection is skipped where the system has none).
void OfferText(const QString& Text, QClipboard::Mode Mode = QClipboard::Clipboard);

// The text offered in Mode. Another program's, on X11, is fetched with the program's own
// checks (see FetchX11Text): throws EOutOfMemory when it does not fit, with nothing kept.
QString ClipboardText(QClipboard::Mode Mode = QClipboard::Clipboard);
// Whether text is offered in Mode, asking another program for its formats alone.
bool ClipboardHasText(QClipboard::Mode Mode = QClipboard::Clipboard);
