#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <tuple>

#include "case_listing/case_listing.h"
#include "main_window/main_form.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/qt/edit_box.h"
#include "platform/vcl/qt/memo_box.h"
#include "platform/vcl/qt/qt_graphics.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "tests/main_form_values.h"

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
    edit = dynamic_cast<TEditBox*>(WidgetOf(*form->Edit1));
    button1 = qobject_cast<QPushButton*>(WidgetOf(*form->Button1));
    button2 = qobject_cast<QPushButton*>(WidgetOf(*form->Button2));
    memo = dynamic_cast<TMemoBox*>(WidgetOf(*form->Memo1));
    ASSERT_TRUE(edit && button1 && button2 && memo);
  }

  QString MemoText() const { return QString::fromStdU16String(memo->Text().Text()); }

  std::unique_ptr<TForm1> form;
  QWidget* window = nullptr;
  TEditBox* edit = nullptr;
  QPushButton* button1 = nullptr;
  QPushButton* button2 = nullptr;
  TMemoBox* memo = nullptr;
};

QRect Rect(const TBounds& b) {
  return {b.Left, b.Top, b.Width, b.Height};
}

TEST_F(MainForm, StartsWithTheTextAndAnEmptyMemo) {
  EXPECT_EQ(edit->Text(), "TestStr2");
  EXPECT_EQ(MemoText(), "");
  EXPECT_EQ(form->Memo1->Lines().Count(), 0);
  EXPECT_EQ(window->windowTitle(), QString::fromUtf16(MainFormValues::kCaption));
  EXPECT_EQ(window->size(), QSize(MainFormValues::kClient.Width, MainFormValues::kClient.Height));
  EXPECT_EQ(edit->geometry(), Rect(MainFormValues::kEdit));
  EXPECT_EQ(button1->geometry(), Rect(MainFormValues::kButton1));
  EXPECT_EQ(button2->geometry(), Rect(MainFormValues::kButton2));
  EXPECT_EQ(memo->geometry(), Rect(MainFormValues::kMemo));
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
  edit->SelectAll();
  QTest::keyClicks(edit, "ab\xC3\x9F");
  EXPECT_EQ(MemoText(), "T\nE\nS\nT\nS\nT\nR\n2\n");
  QTest::mouseClick(button1, Qt::LeftButton);
  EXPECT_EQ(MemoText(), "A\nB\n\u00DF\n");
}

// The text read shares the box's storage: every way the box changes must leave it as read.
TEST_F(MainForm, TheTextReadStaysAsReadWhateverTheBoxDoesAfter) {
  const TSharedText read = form->Edit1->Text();
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClicks(edit, "xy");
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Delete);
  EXPECT_EQ(form->Edit1->Text(), u"estStr2x");
  const TSharedText edited = form->Edit1->Text();
  edit->SelectAll();
  edit->Insert("whole");
  QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(read, u"TestStr2");
  EXPECT_EQ(edited, u"estStr2x");
  EXPECT_EQ(form->Edit1->Text(), u"estStr2x");
  QTest::mouseClick(button1, Qt::LeftButton);
  EXPECT_EQ(MemoText(), "E\nS\nT\nS\nT\nR\n2\nX\n");
}

TEST_F(MainForm, EnterInTheEditBoxOrTheMemoPressesNoButton) {
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClick(edit, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(MemoText(), "");
  memo->setFocus();
  QTest::keyClick(memo, Qt::Key_Return);
  QTest::keyClick(memo, Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_EQ(MemoText(), "\n\n") << "Enter breaks the memo's line and lists nothing";
  EXPECT_FALSE(button1->isDefault() || button2->isDefault());
}

// A drop takes no focus, as the stock widgets' drops take none: the next key goes where it
// went before the drag.
TEST_F(MainForm, ADropLeavesTheFocusWhereItWas) {
  QMimeData data;
  data.setText(QStringLiteral("XY"));
  for (QWidget* const target : {static_cast<QWidget*>(edit), memo->viewport()}) {
    QWidget* const focused = target == edit ? static_cast<QWidget*>(memo) : edit;
    SCOPED_TRACE(target == edit ? "into the edit box" : "into the memo");
    focused->setFocus();
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(target, &drop);
    ASSERT_TRUE(drop.isAccepted());
    EXPECT_EQ(QApplication::focusWidget(), focused);
  }
  EXPECT_EQ(MemoText(), "XY");
  EXPECT_THAT(edit->Text().toStdString(), testing::HasSubstr("XY"));
}

// Only the focused button wears the default button's frame, and Enter, keypad Enter and Space
// press it.
TEST_F(MainForm, TheFocusedButtonIsPressedByEnterAndSpace) {
  const struct {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } keys[] = {{"Enter", Qt::Key_Return, Qt::NoModifier},
              {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier},
              {"Space", Qt::Key_Space, Qt::NoModifier}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    for (auto [focused, other, listing] :
         {std::tuple{button1, button2, "T\nE\nS\nT\nS\nT\nR\n2\n"},
          std::tuple{button2, button1, "t\ne\ns\nt\ns\nt\nr\n2\n"}}) {
      form->Memo1->Lines().Clear();
      focused->setFocus(Qt::TabFocusReason);
      EXPECT_TRUE(focused->isDefault());
      EXPECT_FALSE(other->isDefault());
      QTest::keyClick(focused, k.key, k.modifiers);
      EXPECT_EQ(MemoText(), listing);
    }
  }
  edit->setFocus(Qt::TabFocusReason);
  EXPECT_FALSE(button1->isDefault() || button2->isDefault());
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
  EXPECT_EQ(button1->geometry(), Rect(MainFormValues::kButton1));
  EXPECT_EQ(button2->geometry(), Rect(MainFormValues::kButton2));
}

TEST_F(MainForm, FontsAreTheNamedOnesOrAJapaneseStandIn) {
  const QStringList japanese = QFontDatabase::families(QFontDatabase::Japanese);
  ASSERT_FALSE(japanese.isEmpty()) << "no font covering Japanese is installed";
  struct {
    QWidget* widget;
    QString family;
    int pixels;
  } cases[] = {
      {button1, QString::fromUtf16(MainFormValues::kFormFont), -MainFormValues::kFormFontHeight},
      {edit, QString::fromUtf16(MainFormValues::kControlFont), -MainFormValues::kEditFontHeight},
      {memo, QString::fromUtf16(MainFormValues::kControlFont), -MainFormValues::kMemoFontHeight}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.widget->font().families().value(0), c.family);
    EXPECT_EQ(c.widget->font().pixelSize(), c.pixels);
    const QString used = QFontInfo(c.widget->font()).family();
    EXPECT_TRUE(used == c.family || japanese.contains(used)) << used.toStdString();
  }
}

// Japanese fonts installed beside the free stand-ins are known from the font database, read
// as the window is first exposed: they follow the free ones in every font of the window, in a
// control's own font and in one it inherits, once however often the window completes them.
TEST_F(MainForm, OtherJapaneseFontsFollowTheFreeStandIns) {
  const auto expectAfterFree = [](QWidget* widget, const QStringList& others) {
    const QStringList families = widget->font().families();
    const qsizetype at = families.indexOf(u"IPAGothic"_qs);
    ASSERT_GE(at, 1) << widget->metaObject()->className();
    EXPECT_EQ(families.mid(at + 1, others.size()), others);
    for (const QString& other : others) {
      EXPECT_EQ(families.count(other), 1) << other.toStdString();
    }
  };
  QWidget* const controls[] = {button1, edit, memo};  // inherited, own, own
  for (QWidget* control : controls) {
    expectAfterFree(control, OtherJapaneseFonts());  // those this machine has, if any
  }
  const QStringList others{u"Other Gothic"_qs, u"Other Mincho"_qs};
  CompleteJapaneseStandIns(window, others);
  CompleteJapaneseStandIns(window, others);
  for (QWidget* control : controls) {
    expectAfterFree(control, others);
  }
  const QFont latin(u"DejaVu Sans"_qs);
  EXPECT_EQ(WithOtherJapaneseFonts(latin, others).families(), latin.families());
}

TEST_F(MainForm, LooksAsItsLayoutSays) {
  EXPECT_EQ(window->palette().color(QPalette::Window),
            QApplication::palette().color(QPalette::Button));
  // A flat border of one pixel: the shadow colour at the edge, the base just inside it.
  const QImage image = edit->grab().toImage();
  const QColor shadow = edit->palette().color(QPalette::Shadow);
  const QColor base = edit->palette().color(QPalette::Base);
  for (QPoint edge : {QPoint(0, 0), QPoint(image.width() - 1, image.height() / 2),
                      QPoint(image.width() / 2, image.height() - 1)}) {
    EXPECT_EQ(image.pixel(edge), shadow.rgb()) << edge.x() << "," << edge.y();
  }
  EXPECT_EQ(image.pixel(1, 1), base.rgb());
  EXPECT_EQ(image.pixel(image.width() - 2, image.height() - 2), base.rgb());
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(memo->WordWrap());
  EXPECT_FALSE(button1->isDefault() || button2->isDefault());
  EXPECT_FALSE(window->windowFlags() &
               (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(window->windowFlags() & Qt::WindowCloseButtonHint);
}

// Whatever is pasted stays in the edit box as it was, and each button lists it unit for unit.
TEST_F(MainForm, PastedTextsOfEveryKindListUnitForUnit) {
  std::u16string long_text;
  while (long_text.size() < 1000000) {
    long_text += u"TestStr2 \u00E9\u00DF\u03A3\u0436 \u6F22\U0001F600 ";
  }
  long_text.resize(1000000);
  const struct {
    const char* name;
    std::u16string text;
  } cases[] = {
      {"lone surrogates", {u'\xD800', u'a', u'\xDFFF', u'\xDC00', u'\xD800'}},
      {"U+0000 inside", std::u16string(u"a\0b\0", 4)},
      {"line breaks", u"a\r\nb\nc\rd\u2028e\u2029f\u0085g\x0B\x0C"},
      {"combining marks", u"e\u0301 \u1E9B\u0323 a\u030A\u0327"},
      {"right to left",
       u"\u05E9\u05C1\u05DC\u05D5\u05B9\u05DD \u0645\u0631\u062D\u0628\u0627 "
       u"\u202Eabc\u202C \u200F"},
      {"a million units", long_text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString text = QString::fromStdU16String(c.text);
    QApplication::clipboard()->setText(text);
    edit->setFocus();
    edit->SelectAll();
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(edit->Text().size(), text.size());
    ASSERT_TRUE(edit->Text() == text);
    QApplication::clipboard()->clear();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(QApplication::clipboard()->text() == text) << "copied back";
    for (auto [button, direction] : {std::pair{button1, cdUpper}, std::pair{button2, cdLower}}) {
      QTest::mouseClick(button, Qt::LeftButton);
      TStrings& lines = form->Memo1->Lines();
      ASSERT_EQ(lines.Count(), static_cast<int>(c.text.size()));
      for (int i = 0; i < lines.Count(); ++i) {
        const UnicodeString expected(1, ConvertCodeUnit(c.text[i], direction));
        ASSERT_EQ(lines[i], expected) << "line " << i;
      }
      // One shown line per unit, and the empty line after the last break.
      EXPECT_EQ(memo->Text().LineCount(), lines.Count() + 1);
      EXPECT_TRUE(edit->Text() == text);
    }
  }
}

}  // namespace
