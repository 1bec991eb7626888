#pragma once
// Little memory left, and the boxes a step then shows: for the tests that every step of a widget
// either works or gives the one box.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <fstream>
#include <iterator>
#include <string>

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
