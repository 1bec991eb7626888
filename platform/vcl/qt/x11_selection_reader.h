#pragma once

#include <QClipboard>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// Reads what other programs offer in the X11 selections on a connection of this program's
// own, under the event loop: the program never waits on the other, which may be slow, silent,
// hostile or gone, and goes on painting and answering while a read is under way. A read
// gives up after 5 s without progress, or 20 s in all.

enum class TReadEnd {
  reText,      // all of it came
  reBroken,    // refused, given up, or the owner went part-way: nothing of it is kept
  reTooLarge,  // it did not fit in the memory left; the owner's transfer was seen to its end
};
struct TReadResult {
  TReadEnd End = TReadEnd::reBroken;
  QString Text;
};
using TReadId = std::uint64_t;

// Whether some other program holds the selection of Mode now: a question to the server alone.
// False off X11.
bool X11SelectionHeld(QClipboard::Mode Mode);

// Starts reading the text offered in Mode. Done is called once, from the event loop, unless
// the read is cancelled first. 0 (Done never called) off X11 or when the display cannot be
// reached.
TReadId StartX11TextRead(QClipboard::Mode Mode, std::function<void(TReadResult)> Done);

// Whether text is offered in Mode by another program, when known already (its formats read
// since it took the selection). Else absent, and a read of its formats is started under Id
// (0 when none could be), whose end calls Later with the answer.
std::optional<bool> X11TextOffered(QClipboard::Mode Mode, std::function<void(bool)> Later,
                                   TReadId& Id);

// Gives up a read: its Done is never called. Nothing for 0 or a read that has ended.
void CancelX11Read(TReadId Id);
