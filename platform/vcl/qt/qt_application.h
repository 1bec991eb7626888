#pragma once

#include <QApplication>

#include "sent_events.h"

// The toolkit's application with the program's event dispatch: running out of memory in an
// event the program did not start is reported where the toolkit's state is known to stay
// sound. The program's widgets check their own large steps.
class TQtApplication final : public QApplication {
 public:
  TQtApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;

 private:
  TSentEventFilter FSentEvents;
};
