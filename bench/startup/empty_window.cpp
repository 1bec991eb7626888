// The least a Qt Widgets program does to show a window: the yardstick for start-up time.
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("empty");
  window.resize(208, 259);
  window.show();
  return QApplication::exec();
}
