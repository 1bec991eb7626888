#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include "main_window/main_form.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "platform/vcl/resources.h"

namespace {

TEST(Application, ManifestSelectsTheVisualStyleAndTheIconHasFiveSizes) {
  TApplication application(nullptr);
  application.Initialize();  // the embedded manifest asks for the common controls 6
  EXPECT_EQ(QApplication::style()->name(), "fusion");
  QList<QSize> sizes = QApplication::windowIcon().availableSizes();
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  EXPECT_EQ(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {256, 256}}));

  const std::string_view shipped = FindResource(RT_MANIFEST, "1");
  RegisterResource(RT_MANIFEST, "1", "<assembly/>");
  application.Initialize();
  EXPECT_EQ(QApplication::style()->name(), "windows") << "no dependency: the classic look";
  RegisterResource(RT_MANIFEST, "1", shipped);
  application.Initialize();
}

TEST(Application, FailureInAHandlerShowsOneErrorBoxAndCarriesOn) {
  TApplication application(nullptr);
  application.SetTitle(u"Caselist");
  TForm1* form = nullptr;
  application.CreateForm(form);
  form->Show();
  form->Button1->OnClick = [](TObject*) { throw std::bad_alloc(); };
  auto* button = qobject_cast<QPushButton*>(WidgetOf(*form->Button1));

  int boxes = 0;
  QString title, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  const auto inspect = [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      ++boxes;
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      box->accept();
    }
  };
  QTimer::singleShot(50, inspect);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(title, "Caselist");
  EXPECT_EQ(text, "Out of memory.");
  EXPECT_EQ(icon, QMessageBox::Critical);

  form->Button1->OnClick = [form](TObject* sender) { form->Button1Click(sender); };
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(form->Memo1->Lines().Count(), 8);
}

}  // namespace
