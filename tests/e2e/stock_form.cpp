// The main form built of the toolkit's stock widgets, for the real-window comparison: the same
// places, sizes and fonts, with a QLineEdit and a QPlainTextEdit where the program has its own.
// usage: stock_form            the form, titled Form1
//        stock_form --source T a window "Source" at 600,100 whose line edit offers T to drag
#include <QApplication>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleFactory>
#include <QWidget>
#include <climits>

#include "platform/vcl/qt/qt_graphics.h"

namespace {

QFont FormFont(const char* Utf8Name, int Height) {
  TFont font;
  font.SetName(FromUtf8(Utf8Name));
  font.SetCharset(SHIFTJIS_CHARSET);
  font.SetHeight(Height);
  return ToQFont(font);
}

// Each unit on a line of its own, as the program's buttons list them.
void List(const QLineEdit& Edit, QPlainTextEdit& Memo, bool Upper) {
  QString lines;
  for (const QChar unit : Edit.text()) {
    lines += Upper ? unit.toUpper() : unit.toLower();
    lines += u'\n';
  }
  Memo.setPlainText(lines);
  Memo.moveCursor(QTextCursor::End);  // as lines added at the end leave it
}

}  // namespace

int main(int Argc, char** Argv) {
  QApplication app(Argc, Argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QStringList args = QApplication::arguments();
  if (args.size() == 3 && args[1] == QLatin1String("--source")) {
    QWidget window;
    window.setWindowTitle(QStringLiteral("Source"));
    window.setGeometry(600, 100, 200, 40);
    auto* edit = new QLineEdit(args[2], &window);
    edit->setGeometry(5, 5, 190, 30);
    edit->setDragEnabled(true);
    window.show();
    return QApplication::exec();
  }
  QWidget form;
  form.setWindowTitle(QStringLiteral("Form1"));
  form.setFont(FormFont("ＭＳ Ｐゴシック", -12));
  form.setFixedSize(208, 259);
  auto* edit = new QLineEdit(QStringLiteral("TestStr2"), &form);
  edit->setGeometry(8, 3, 192, 26);
  edit->setFont(FormFont("メイリオ", -13));
  edit->setMaxLength(INT_MAX);  // the program's edit box has no 32,767-unit cut
  auto* button1 = new QPushButton(QStringLiteral("Button1"), &form);
  button1->setGeometry(6, 31, 75, 25);
  auto* button2 = new QPushButton(QStringLiteral("Button2"), &form);
  button2->setGeometry(83, 31, 75, 25);
  auto* memo = new QPlainTextEdit(&form);
  memo->setGeometry(0, 60, 208, 199);
  memo->setFont(FormFont("メイリオ", -12));
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  memo->setTabChangesFocus(true);  // as the program's memo, which keeps no Tab
  // Its accessible character boxes all stand on the first line, at the viewport's top above the
  // document's margin: the test places a line by this pitch and margin instead.
  memo->setAccessibleDescription(
      QStringLiteral("%1 %2").arg(QString::number(QFontMetricsF(memo->font()).height()),
                                  QString::number(memo->document()->documentMargin())));
  QObject::connect(button1, &QPushButton::clicked, [=] { List(*edit, *memo, true); });
  QObject::connect(button2, &QPushButton::clicked, [=] { List(*edit, *memo, false); });
  form.show();
  edit->setFocus();
  return QApplication::exec();
}
