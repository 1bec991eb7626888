#pragma once

#include <QAbstractNativeEventFilter>
#include <QApplication>

// Drops the key, button and motion events another client made with SendEvent. A press sent
// with no release leaves the toolkit holding that button down, and from then on it gives
// every real click to the widget the sent press hit; keys sent could type into the window.
// Input from the server itself, and from XTest, never carries the flag.
class TSentInputFilter final : public QAbstractNativeEventFilter {
 public:
  bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr* Result) override;
};

// The toolkit's application with the program's event dispatch: running out of memory in an
// event the program did not start is reported where the toolkit's state is known to stay
// sound. The program's widgets check their own large steps.
class TQtApplication final : public QApplication {
 public:
  TQtApplication(int& Argc, char** Argv);
  bool notify(QObject* Receiver, QEvent* Event) override;

 private:
  TSentInputFilter FSentInput;
};
