#include "qt_application.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QSemaphore>
#include <QTextCursor>
#include <QTextDocument>
#include <QThreadPool>
#include <QVariant>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>

#include "platform/vcl/memory.h"
#include "platform/vcl/qt/clipboard_text.h"
#include "platform/vcl/widgetset.h"

namespace {

QPlainTextEdit* TextEditOf(QObject* receiver) {
  if (auto* edit = qobject_cast<QPlainTextEdit*>(receiver)) {
    return edit;
  }
  // Mouse events go to the viewport inside it.
  auto* widget = qobject_cast<QWidget*>(receiver);
  return widget ? qobject_cast<QPlainTextEdit*>(widget->parentWidget()) : nullptr;
}

struct TStep {
  std::size_t Units = 0;
  std::size_t BytesPerUnit = 0;
  bool Done = false;  // made here; the widget does not see the event
};

constexpr const char* kPasteCost = "caselistPasteBytesPerUnit";
constexpr const char* kCopyCost = "caselistCopyBytesPerUnit";

std::size_t Cost(const QWidget& widget, const char* name, std::size_t stock) {
  const QVariant own = widget.property(name);
  return own.isValid() ? own.value<std::size_t>() : stock;
}

// The memo's paste, made here: the text is fetched with the program's own checks, where the
// widget's own paste would take in any size inside the toolkit. Running out is the one box.
void PasteInto(QPlainTextEdit& memo, QClipboard::Mode mode, const QPoint* at) {
  DispatchUserEvent([&] {
    const QString text = ClipboardText(mode);
    CheckMemoryFor(BytesFor(static_cast<std::size_t>(text.size()),
                            Cost(memo, kPasteCost, TextStepCost::TextEditPaste)));
    if (at) {
      memo.setTextCursor(memo.cursorForPosition(*at));
    }
    memo.textCursor().insertText(text);
    memo.ensureCursorVisible();
  });
}

TStep Copy(const QWidget& widget, std::size_t units, std::size_t stock) {
  return {units, Cost(widget, kCopyCost, stock)};
}

TStep KeyStep(QObject* receiver, const QKeyEvent& key) {
  const bool paste = key.matches(QKeySequence::Paste);
  const bool copy = key.matches(QKeySequence::Copy) || key.matches(QKeySequence::Cut);
  if (auto* memo = qobject_cast<QPlainTextEdit*>(receiver)) {
    if (paste && !memo->isReadOnly()) {
      PasteInto(*memo, QClipboard::Clipboard, nullptr);
      return {0, 0, true};
    }
    if (copy) {
      const QTextCursor cursor = memo->textCursor();
      return Copy(*memo, static_cast<std::size_t>(cursor.selectionEnd() - cursor.selectionStart()),
                  TextStepCost::TextEditCopy);
    }
    // On X11 a selection is offered to other programs at once.
    if (key.matches(QKeySequence::SelectAll) && QGuiApplication::clipboard()->supportsSelection()) {
      return Copy(*memo, static_cast<std::size_t>(memo->document()->characterCount()),
                  TextStepCost::TextEditCopy);
    }
  }
  return {};
}

// The middle button pastes X11's selection.
TStep MouseStep(QObject* receiver, const QMouseEvent& mouse) {
  if (mouse.button() != Qt::MiddleButton || !QGuiApplication::clipboard()->supportsSelection()) {
    return {};
  }
  if (QPlainTextEdit* memo = TextEditOf(receiver); memo && !memo->isReadOnly()) {
    const QPoint at =
        memo->viewport()->mapFrom(static_cast<QWidget*>(receiver), mouse.position().toPoint());
    PasteInto(*memo, QClipboard::Selection, &at);
    return {0, 0, true};
  }
  return {};
}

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

void SetTextStepCosts(QWidget* Widget, std::size_t PastePerUnit, std::size_t CopyPerUnit) {
  Widget->setProperty(kPasteCost, QVariant::fromValue(PastePerUnit));
  Widget->setProperty(kCopyCost, QVariant::fromValue(CopyPerUnit));
}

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

TQtApplication::TQtApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {
  if (!StartPainterThreads()) {
    // Painting would hang at the first large image; the pool's lost task keeps it from
    // ending cleanly too.
    std::fprintf(stderr, "%s: out of memory: the painter's helper threads cannot start\n",
                 Argc > 0 ? Argv[0] : "caselist");
    std::_Exit(1);
  }
}

bool TQtApplication::Affordable(QObject* Receiver, QEvent* Event) {
  TStep step;
  bool failed = true;
  DispatchUserEvent([&] {
    if (Event->type() == QEvent::KeyPress) {
      step = KeyStep(Receiver, *static_cast<QKeyEvent*>(Event));
    } else if (Event->type() == QEvent::MouseButtonRelease) {
      step = MouseStep(Receiver, *static_cast<QMouseEvent*>(Event));
    }
    failed = false;
  });
  if (failed) {
    return false;  // even the clipboard's length could not be had: that was the one box
  }
  return !step.Done && (step.Units == 0 || AffordTextStep(step.Units, step.BytesPerUnit));
}

bool TQtApplication::notify(QObject* Receiver, QEvent* Event) {
  if ((Event->type() == QEvent::KeyPress || Event->type() == QEvent::MouseButtonRelease) &&
      !Affordable(Receiver, Event)) {
    Event->accept();
    return true;  // refused: the widget never sees it
  }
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
