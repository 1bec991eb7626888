#pragma once
// Little memory left, and the boxes a step then shows: for the tests that every step of a widget
// either works or gives the one box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeySequence>
#include <QMessageBox>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <cstddef>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "platform/vcl/memory.h"

// An address-space limit of what the process uses now and Room more, lifted again on Lift or
// when it goes.
class TTightMemory final {
 public:
  explicit TTightMemory(std::size_t Room) {
    EXPECT_EQ(getrlimit(RLIMIT_AS, &FSaved), 0);
    std::ifstream statm("/proc/self/statm");
    const std::string pages((std::istreambuf_iterator<char>(statm)), {});
    const std::size_t used =
        *ParseStatmSize(pages, static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    const rlimit tight{used + Room, FSaved.rlim_max};
    EXPECT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  }
  ~TTightMemory() { Lift(); }
  void Lift() {
    if (!FLifted) {
      EXPECT_EQ(setrlimit(RLIMIT_AS, &FSaved), 0);
      FLifted = true;
    }
  }

 private:
  rlimit FSaved{};
  bool FLifted = false;
};

// Dismisses every message box shown while it lives, keeping what each said.
class TBoxDismisser final {
 public:
  TBoxDismisser() {
    FTimer.callOnTimeout([this] {
      if (auto* shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        Boxes << shown->text();
        shown->accept();
      }
    });
    FTimer.start(20);
  }
  QStringList Boxes;

 private:
  QTimer FTimer;
};

// A user's step tried with little memory left.
struct TTightStep {
  std::string Name;
  std::function<void()> Press;
  bool Undone = false;  // the step before it was undone, so it can be redone
};

// The editing keys both text widgets take, pressed on Widget.
inline std::vector<TTightStep> EditingKeySteps(QWidget* Widget) {
  const auto key = [Widget](Qt::Key Key, Qt::KeyboardModifiers Modifiers = Qt::NoModifier) {
    return [=] { QTest::keyClick(Widget, Key, Modifiers); };
  };
  const auto keys = [Widget](Qt::Key First, Qt::Key Second) {
    return [=] {
      QTest::keyClick(Widget, First, Qt::ControlModifier);
      QTest::keyClick(Widget, Second, Qt::ControlModifier);
    };
  };
  const QKeySequence redo = QKeySequence::keyBindings(QKeySequence::Redo).value(0);
  return {
      {"Backspace", key(Qt::Key_Backspace)},
      {"Delete", key(Qt::Key_Delete)},
      {"ctrl+Backspace", key(Qt::Key_Backspace, Qt::ControlModifier)},
      {"ctrl+Delete", key(Qt::Key_Delete, Qt::ControlModifier)},
      {"a letter", [Widget] { QTest::keyClick(Widget, 'q'); }},
      {"ctrl+Z", key(Qt::Key_Z, Qt::ControlModifier)},
      {"redo", [Widget, redo] { QTest::keySequence(Widget, redo); }, true},
      {"ctrl+V", key(Qt::Key_V, Qt::ControlModifier)},
      {"ctrl+A ctrl+X", keys(Qt::Key_A, Qt::Key_X)},
      {"ctrl+A ctrl+C", keys(Qt::Key_A, Qt::Key_C)},
      {"Left", key(Qt::Key_Left)},
      {"ctrl+Left", key(Qt::Key_Left, Qt::ControlModifier)},
  };
}

// Each step, with the text Reset puts in Box (Length units) shared with the clipboard and
// little memory left, either does what it does or is refused with one box and changes nothing
// of what Read reads. Returns how many were refused.
template <typename TBox, typename TRead>
int ExpectEachWorksOrGivesTheOneBox(TBox& Box, const std::vector<TTightStep>& Steps,
                                    const std::function<void()>& Reset, std::ptrdiff_t Length,
                                    TRead Read) {
  int refused = 0;
  for (const TTightStep& step : Steps) {
    SCOPED_TRACE(step.Name);
    Reset();
    Box.SetCursorPosition(Length / 2);
    QTest::keyClick(&Box, 'x');  // a step to undo
    if (step.Undone) {
      QTest::keyClick(&Box, Qt::Key_Z, Qt::ControlModifier);
    }
    Box.SelectAll();
    QTest::keyClick(&Box, Qt::Key_C, Qt::ControlModifier);  // the clipboard shares the text
    Box.SetCursorPosition(Length / 2 + 1);
    const auto before = Read();
    TBoxDismisser dismisser;
    TTightMemory tight(48u << 20);
    step.Press();
    tight.Lift();
    const bool unchanged = Read() == before;
    if (dismisser.Boxes.isEmpty()) {
      continue;  // it worked
    }
    ++refused;
    EXPECT_EQ(dismisser.Boxes, QStringList({"Out of memory."}));
    EXPECT_TRUE(unchanged) << "a refused step changes nothing";
  }
  return refused;
}
