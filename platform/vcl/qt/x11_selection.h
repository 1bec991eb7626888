#pragma once

#include <QByteArray>
#include <QClipboard>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The X11 selections, where the toolkit's own handling cannot fail cleanly: it copies or
// converts the whole text per request, and takes in a paste of any size, inside code that
// cannot unwind when memory runs out. Other programs' offers are read by
// x11_selection_reader.h.

// Whether the program itself offers what is in Mode.
bool OwnsClipboard(QClipboard::Mode Mode);

// How another program asks for a text.
enum class TTextEncoding { teUtf8, teLatin1 };

// A text on its way to another program in one encoding, made a piece at a time as it is sent,
// so that no whole encoding of a long text is ever held.
class TEncodedPieces {
 public:
  virtual ~TEncodedPieces() = default;
  // How many bytes there are at least, for the size an incremental transfer announces.
  virtual std::uint64_t LeastBytes() const = 0;
  // The next MostBytes bytes into Piece, whose room is used again, fewer only at the end: none
  // after it. Throws std::bad_alloc when a piece cannot be made.
  virtual void Next(qsizetype MostBytes, QByteArray& Piece) = 0;
};

// False when the program's offer in Mode is no text of its own; else Pieces is that text in
// that encoding, read from the offer as it is sent, or null when it cannot be.
using TOfferedText =
    std::function<bool(QClipboard::Mode, TTextEncoding, std::unique_ptr<TEncodedPieces>& Pieces)>;

// Serves other programs' requests for text from this program's offers on the toolkit's X
// connection: each requestor's transfer encodes the text a piece at a time as it takes them, so
// every requestor at once costs a piece each. Does nothing off X11.
void ServeX11Selections(TOfferedText Offered);

