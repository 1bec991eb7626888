#include <gtest/gtest.h>

#include <QApplication>

#include "platform/vcl/qt/qt_widgetset.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  QApplication app(argc, argv);
  InstallQtWidgetSet();
  return RUN_ALL_TESTS();
}
