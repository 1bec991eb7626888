#include "qt_application.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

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

// The painter splits large image conversions and scalings among the helper threads of the
// global pool and waits for them; a helper whose thread cannot be made later, when memory is
// short, never runs, and the painter waits for ever. So the few it may use are made now, while
// memory is plentiful, and kept: a pool with all its threads made never makes another.
bool StartPainterThreads() {
  QThreadPool* pool = QThreadPool::globalInstance();
  const int count = std::clamp(QThread::idealThreadCount(), 1, 4);
  pool->setMaxThreadCount(count);
  pool->setExpiryTimeout(-1);
  // Each task holds its thread until all have started, so each gets one of its own.
  auto started = std::make_shared<QSemaphore>();
  auto go = std::make_shared<QSemaphore>();
  for (int i = 0; i < count; ++i) {
    pool->start([started, go] {
      started->release();
      go->acquire();
    });
  }
  const bool all = started->tryAcquire(count, 10000);
  go->release(count);
  return all;
}

}  // namespace

TQtApplication::TQtApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
  installNativeEventFilter(&FSentEvents);
  if (!StartPainterThreads()) {
    // Painting would hang at the first large image; the pool's lost task keeps it from
    // ending cleanly too.
    std::fprintf(stderr, "%s: out of memory: the painter's helper threads cannot start\n",
                 Argc > 0 ? Argv[0] : "caselist");
    std::_Exit(1);
  }
}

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
