#pragma once

#include <QByteArray>
#include <QClipboard>
#include <QString>
#include <functional>
#include <optional>

// The X11 selections, where the toolkit's own handling cannot fail cleanly: it copies or
// converts the whole text per request, and takes in a paste of any size, inside code that
// cannot unwind when memory runs out. Other programs' offers are read by
// x11_selection_reader.h.

// Whether the program itself offers what is in Mode.
bool OwnsClipboard(QClipboard::Mode Mode);

// How another program asks for a text.
enum class TTextEncoding { teUtf8, teLatin1 };
// False when the program's offer in Mode is no text of its own; else Bytes is that text in
// that encoding, shared, never copied, or absent when the encoding does not fit in the memory
// left.
using TOfferedBytes =
    std::function<bool(QClipboard::Mode, TTextEncoding, std::optional<QByteArray>& Bytes)>;

// Serves other programs' requests for text from this program's offers on the toolkit's X
// connection: each encoding made once and sent in pieces from it to every requestor at once,
// a request that does not fit refused to that requestor alone. Does nothing off X11.
void ServeX11Selections(TOfferedBytes Offered);
