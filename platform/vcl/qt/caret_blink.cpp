/*
 * Keeps a shown flag and a timer whose ticks, handed to Turn by the owner, flip it.
 */
#include "caret_blink.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTimerEvent>

void TCaretBlink::Show(QObject* Owner, bool Focused) {
  FShown = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  // Below 2 the half would be 0, a timer that fires without pause.
  if (Focused && flash >= 2) {
    FTimer.start(flash / 2, Owner);
  } else {
    FTimer.stop();
  }
}

void TCaretBlink::Hide() {
  FTimer.stop();
  FShown = false;
}

bool TCaretBlink::Turn(const QTimerEvent* Event) {
  if (Event->timerId() != FTimer.timerId()) {
    return false;
  }
  FShown = !FShown;
  return true;
}
