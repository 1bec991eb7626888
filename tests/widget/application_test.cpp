#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "main_window/main_form.h"
#include "platform/vcl/application.h"
#include "platform/vcl/memory.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "platform/vcl/resources.h"
#include "platform/vcl/widgetset.h"

namespace {

QList<QSize> SizesOf(const QIcon& Icon) {
  QList<QSize> sizes = Icon.availableSizes();
  std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
  return sizes;
}

const QList<QSize> kSmallSizes{{16, 16}, {24, 24}, {32, 32}};
const QList<QSize> kAllSizes{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {256, 256}};

// The window icon the first window gets once it has drawn its first frame: windows are made
// with the small images, and the rest follow on that window alone.
QIcon WholeWindowIcon() {
  EXPECT_EQ(SizesOf(QApplication::windowIcon()), kSmallSizes);
  QWidget window;
  window.show();
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return SizesOf(window.windowHandle()->icon()) == kAllSizes; }, 5000));
  EXPECT_EQ(SizesOf(QApplication::windowIcon()), kSmallSizes) << "a menu would get them all";
  QWidget later;
  later.show();
  EXPECT_EQ(SizesOf(later.windowHandle()->icon()), kSmallSizes);
  return window.windowHandle()->icon();
}

TEST(Application, ManifestSelectsTheVisualStyleAndTheIconHasFiveSizes) {
  TApplication application(nullptr);
  application.Initialize();  // the embedded manifest asks for the common controls 6
  EXPECT_EQ(QApplication::style()->name(), "fusion");
  EXPECT_EQ(SizesOf(WholeWindowIcon()), kAllSizes);

  const std::string_view shipped = FindResource(RT_MANIFEST, "1");
  RegisterResource(RT_MANIFEST, "1", "<assembly/>");
  application.Initialize();
  EXPECT_EQ(QApplication::style()->name(), "windows") << "no dependency: the classic look";
  RegisterResource(RT_MANIFEST, "1", shipped);
  application.Initialize();
}

// The icon group's bitmaps become the window's icon with nothing decoded: each size must be
// the very picture the desktop's PNG of that size shows, the right way up and in its colours.
TEST(Application, TheWindowIconIsTheDrawingAtEachSize) {
  TApplication application(nullptr);
  application.Initialize();
  const QIcon icon = WholeWindowIcon();
  for (const int side : {256, 48, 32, 24, 16}) {
    const QImage drawn(QStringLiteral(CASELIST_ICON_DIR "/mainicon-%1.png").arg(side));
    ASSERT_FALSE(drawn.isNull()) << side;
    const QImage shown = icon.pixmap(side).toImage();
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
              drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied))
        << "size " << side;
  }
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

// Running out of memory gives up the reserve while the box is up, so the box can be built, and
// takes it back afterwards; a failure while the box is up is the same step's and shows no
// second box; any other failure leaves the reserve alone.
TEST(Application, OutOfMemoryGivesUpTheReserveForItsOneBox) {
  TApplication application(nullptr);
  ASSERT_TRUE(MemoryReserveHeld());
  struct TCase {
    const char* Name;
    std::function<void()> Fail;
    bool HeldDuringBox;
  };
  const std::vector<TCase> cases{
      {"the toolkit's bad_alloc", [] { throw std::bad_alloc(); }, false},
      {"the program's refusal", [] { CheckMemoryFor(std::numeric_limits<std::size_t>::max()); },
       false},
      {"another failure", [] { throw EListError("list index out of bounds (3)"); }, true},
  };
  for (const TCase& c : cases) {
    int boxes = 0;
    bool heldDuringBox = false;
    QString text;
    QTimer::singleShot(50, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ++boxes;
        heldDuringBox = MemoryReserveHeld();
        text = box->text();
        DispatchUserEvent([] { throw std::bad_alloc(); });  // while the box is up
        QTimer::singleShot(50, [&boxes, box] {
          boxes += QApplication::activeModalWidget() != box;
          box->accept();
        });
      }
    });
    DispatchUserEvent(c.Fail);
    EXPECT_EQ(boxes, 1) << c.Name;
    EXPECT_EQ(heldDuringBox, c.HeldDuringBox) << c.Name;
    EXPECT_TRUE(MemoryReserveHeld()) << c.Name << ": taken back";
    if (c.HeldDuringBox) {
      EXPECT_EQ(text, "list index out of bounds (3)");
    } else {
      EXPECT_EQ(text, "Out of memory.") << c.Name;
    }
  }
}

}  // namespace
