#pragma once

#include <QBasicTimer>

class QObject;
class QTimerEvent;

// A text widget's caret and its blink: on for half the toolkit's flash time, then off as long,
// while the widget has the focus; shown steadily when the flash time is off.
class TCaretBlink final {
 public:
  // Shows the caret now and starts the blink again from there: after every move and edit, so
  // that the caret is seen where it went. Owner gets the timer's events.
  void Show(QObject* Owner, bool Focused);
  // Off, and no blink: the focus left.
  void Hide();
  // Turns the caret when Event is the blink's, which the widget then repaints.
  bool Turn(const QTimerEvent* Event);
  bool Shown() const { return FShown; }

 private:
  QBasicTimer FTimer;
  bool FShown = false;
};
