#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "main_window/main_form.h"
#include "platform/vcl/qt/qt_widgetset.h"

namespace {

class MainForm : public testing::Test {
 protected:
  void SetUp() override {
    form = std::make_unique<TForm1>(nullptr);
    form->AfterConstruction();
    form->Show();
    window = WidgetOf(*form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    edit = qobject_cast<QLineEdit*>(WidgetOf(*form->Edit1));
    button1 = qobject_cast<QPushButton*>(WidgetOf(*form->Button1));
    button2 = qobject_cast<QPushButton*>(WidgetOf(*form->Button2));
    memo = qobject_cast<QPlainTextEdit*>(WidgetOf(*form->Memo1));
    ASSERT_TRUE(edit && button1 && button2 && memo);
  }

  QString MemoText() const { return memo->toPlainText(); }

  std::unique_ptr<TForm1> form;
  QWidget* window = nullptr;
  QLineEdit* edit = nullptr;
  QPushButton* button1 = nullptr;
  QPushButton* button2 = nullptr;
  QPlainTextEdit* memo = nullptr;
};

TEST_F(MainForm, StartsWithTheTextAndAnEmptyMemo) {
  EXPECT_EQ(edit->text(), "TestStr2");
  EXPECT_EQ(MemoText(), "");
  EXPECT_EQ(form->Memo1->Lines().Count(), 0);
  EXPECT_EQ(window->windowTitle(), "Form1");
  EXPECT_EQ(window->size(), QSize(208, 259));
  EXPECT_EQ(QApplication::focusWidget(), edit);
}

TEST_F(MainForm, ButtonsListTheTextInUpperAndLowerCase) {
  QTest::mouseClick(button1, Qt::LeftButton);
  EXPECT_EQ(MemoText(), "T\nE\nS\nT\nS\nT\nR\n2\n");
  EXPECT_EQ(form->Memo1->Lines().Text(), u"T\r\nE\r\nS\r\nT\r\nS\r\nT\r\nR\r\n2\r\n");
  QTest::mouseClick(button2, Qt::LeftButton);
  EXPECT_EQ(MemoText(), "t\ne\ns\nt\ns\nt\nr\n2\n");
  EXPECT_EQ(form->Memo1->Lines().Count(), 8);
}

TEST_F(MainForm, TextIsReadWhenTheButtonIsPressed) {
  QTest::mouseClick(button1, Qt::LeftButton);
  edit->selectAll();
  QTest::keyClicks(edit, "ab\xC3\x9F");
  EXPECT_EQ(MemoText(), "T\nE\nS\nT\nS\nT\nR\n2\n");
  QTest::mouseClick(button1, Qt::LeftButton);
  EXPECT_EQ(MemoText(), "A\nB\n\u00DF\n");
}

TEST_F(MainForm, EnterInTheEditBoxPressesNoButton) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Enter);
  EXPECT_EQ(MemoText(), "");
}

TEST_F(MainForm, TabRunsThroughEditButtonsMemoAndRound) {
  edit->setFocus();
  QWidget* expected[] = {button1, button2, memo, edit, button1};
  for (QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
  }
}

TEST_F(MainForm, ResizingWidensTheEditBoxAndStretchesTheMemo) {
  window->resize(320, 400);
  QApplication::processEvents();
  EXPECT_EQ(edit->geometry(), QRect(8, 3, 304, 26));
  EXPECT_EQ(memo->geometry(), QRect(0, 60, 320, 340));
  EXPECT_EQ(button1->geometry(), QRect(6, 31, 75, 25));
  EXPECT_EQ(button2->geometry(), QRect(83, 31, 75, 25));
}

TEST_F(MainForm, FontsAreTheNamedOnesOrAJapaneseStandIn) {
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  ASSERT_FALSE(japanese.isEmpty()) << "no font covering Japanese is installed";
  struct {
    QWidget* widget;
    QString family;
    int pixels;
  } cases[] = {{button1, u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"_qs, 12},
               {edit, u"\u30E1\u30A4\u30EA\u30AA"_qs, 13},
               {memo, u"\u30E1\u30A4\u30EA\u30AA"_qs, 12}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.widget->font().families().value(0), c.family);
    EXPECT_EQ(c.widget->font().pixelSize(), c.pixels);
    const QString used = QFontInfo(c.widget->font()).family();
    EXPECT_TRUE(used == c.family || japanese.contains(used)) << used.toStdString();
  }
}

TEST_F(MainForm, LooksAsItsLayoutSays) {
  EXPECT_EQ(window->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Button));
  EXPECT_THAT(edit->styleSheet().toStdString(), testing::HasSubstr("border: 1px solid"));
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_FALSE(memo->isReadOnly());
  EXPECT_FALSE(button1->isDefault() || button1->autoDefault());
  EXPECT_FALSE(window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
}

}  // namespace
