#pragma once

#include <memory>

class QApplication;
class QLocale;
class QTranslator;

// The widget set on Qt Widgets. Install it once a QApplication exists; every control created
// afterwards gets a widget.
void InstallQtWidgetSet();
void UninstallQtWidgetSet();

class QWidget;
class TControl;
// The widget behind a control, for tests and for code that must reach the toolkit.
QWidget* WidgetOf(const TControl& Control);

struct TWidgetServices;
// What the peers hand their widgets: the memory checks of platform/vcl/memory.h and the class
// library's dispatch of a user's action, whose failures it reports.
TWidgetServices WidgetServices();

// The toolkit's own translations for a locale (its standard menus and buttons), or none when
// it has none for that language.
std::unique_ptr<QTranslator> LoadToolkitTranslation(const QLocale& Locale);

struct TCommandLine;
// The framework's own start-up and shutdown: the toolkit, given its options from the command
// line, the widget set and the global Application, which owns every form.
class TQtFramework final {
 public:
  explicit TQtFramework(const TCommandLine& Line);
  TQtFramework(const TQtFramework&) = delete;
  TQtFramework& operator=(const TQtFramework&) = delete;
  ~TQtFramework();

 private:
  std::unique_ptr<QApplication> FApplication;
  std::unique_ptr<QTranslator> FTranslator;  // goes before the application
};
