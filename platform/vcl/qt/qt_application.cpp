#include "qt_application.h"

#include <cstdio>
#include <exception>

#include "platform/vcl/memory.h"
#include "platform/vcl/widgetset.h"

namespace {

// Where a failure that escaped the toolkit's own handling leaves it sound. Qt Gui and Qt
// Widgets are built without exceptions: unwinding through them runs no destructor, so a
// painter stays open, a guard is never restored, a half-made change stays half-made. Only
// events whose handling runs in Qt Core alone (built with exceptions) and the program's own
// code qualify: a queued call or a timer delivered to a plain object.
bool SoundAfterFailure(QObject* receiver, const QEvent& event) {
  if (receiver->isWidgetType()) {
    return false;
  }
  return event.type() == QEvent::MetaCall || event.type() == QEvent::Timer;
}

}  // namespace

bool AffordTextStep(std::size_t Units, std::size_t BytesPerUnit) {
  bool fits = true;
  DispatchUserEvent([&] {
    fits = MemoryFits(BytesFor(Units, BytesPerUnit));
    if (!fits) {
      throw EOutOfMemory();
    }
  });
  return fits;
}

TQtApplication::TQtApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}

bool TQtApplication::notify(QObject* Receiver, QEvent* Event) {
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::bad_alloc&) {
    if (!SoundAfterFailure(Receiver, *Event)) {
      std::fprintf(stderr,
                   "out of memory inside the toolkit (event %d to a %s); its state is"
                   " unknown, so the program stops\n",
                   static_cast<int>(Event->type()), Receiver->metaObject()->className());
      throw;
    }
    const std::exception_ptr failure = std::current_exception();
    DispatchUserEvent([&] { std::rethrow_exception(failure); });
    return true;
  }
}
