/*
 * Takes a paste, or the answer whether text is offered, at once from the toolkit's clipboard or
 * later from an X11 read. FRead names the read under way, 0 when there is none, so that it can be
 * cancelled.
 */
#include "clipboard_paste.h"

#include "clipboard_text.h"
#include "platform/vcl/memory.h"
#include "x11_selection.h"

namespace {

// Another program's offer is read on X11 alone; elsewhere, and for the program's own, the
// toolkit's clipboard has it at hand.
bool ReadElsewhere(QClipboard::Mode Mode) {
  return !OwnsClipboard(Mode) && X11SelectionHeld(Mode);
}

}  // namespace

QString TPasted::Text() const {
  if (FTooLarge) {
    throw EOutOfMemory();
  }
  return FText ? *FText : ClipboardText(FMode);
}

void TPasteRead::Start(QClipboard::Mode Mode, std::function<void(const TPasted&)> Paste) {
  Cancel();
  if (ReadElsewhere(Mode)) {
    FRead = StartX11TextRead(Mode, [this, paste = std::move(Paste)](const TReadResult& Result) {
      // Cleared before the paste runs, so that a Start made from within it keeps its own new id.
      FRead = 0;
      if (Result.End != TReadEnd::reBroken) {
        paste(TPasted::Read(Result));
      }
    });
    return;
  }
  Paste(TPasted::Now(Mode));
}

void TPasteRead::Cancel() {
  CancelX11Read(FRead);
  FRead = 0;
}

TTextOfferQuery::TTextOfferQuery(QClipboard::Mode Mode, const std::function<void(bool)>& Offered) {
  if (ReadElsewhere(Mode)) {
    // When absent, the answer comes later through Offered, unless the destructor cancels FRead
    // first.
    if (const std::optional<bool> known = X11TextOffered(Mode, Offered, FRead)) {
      Offered(*known);
    }
    return;
  }
  Offered(ClipboardHasText(Mode));
}
