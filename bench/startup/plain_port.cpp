// The program's window as the obvious port would build it: the same four widgets, with the
// same geometry, captions and font names, straight on the toolkit's widgets, with no class
// library, no layout reader and no resources. The yardstick the program's start-up must meet.
#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace {

QFont FontNamed(const QString& name, int pixels) {
  QFont font(name);
  font.setPixelSize(pixels);
  return font;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle("Form1");
  window.setFont(FontNamed(QStringLiteral("ＭＳ Ｐゴシック"), 12));
  window.resize(208, 259);
  QLineEdit edit(&window);
  edit.setGeometry(8, 3, 192, 26);
  edit.setFont(FontNamed(QStringLiteral("メイリオ"), 13));
  QPushButton button1("Button1", &window);
  button1.setGeometry(6, 31, 75, 25);
  QPushButton button2("Button2", &window);
  button2.setGeometry(83, 31, 75, 25);
  QPlainTextEdit memo(&window);
  memo.setGeometry(0, 60, 208, 199);
  memo.setFont(FontNamed(QStringLiteral("メイリオ"), 12));
  memo.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  window.show();
  edit.setFocus();
  return QApplication::exec();
}
