#include <malloc.h>
#include <pthread.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <string>
#include <vector>

#include "desktop_scale.h"
#include "platform/vcl/application.h"
#include "qt_application.h"
#include "qt_display.h"
#include "qt_widgetset.h"
#include "start_up.h"
#include "toolkit_options.h"

std::unique_ptr<QTranslator> LoadToolkitTranslation(const QLocale& Locale) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;  // the toolkit has no translation for it: its own English stays
  }
  return translator;
}

namespace {
// The toolkit is given the program's name and its own options alone; it keeps them for the
// application's life.
std::vector<std::string> ToolkitArguments;
std::vector<char*> ToolkitArgv;
int ToolkitArgc = 0;
}  // namespace

TQtFramework::TQtFramework(const TCommandLine& Line) {
  // Each thread the toolkit starts would get a heap arena of its own, 64 MiB of address space
  // apiece: two thirds of the program's address space at start-up, where a limit on it is
  // all the room there is. One user-interface thread has no use for them.
  mallopt(M_ARENA_MAX, 1);
  // A text of millions of units is a block of its own from the system, given back when it is
  // freed. Left to itself the heap raises that threshold past the first such block freed,
  // and then keeps every later one after it is freed: 20 MB more held after a listing.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  // Likewise each thread's stack: 8 MiB of address space by default, where the toolkit's
  // threads (its event reader, its bus connection, its painter's helpers) need little. A
  // painter whose helper thread cannot start waits for it forever.
  pthread_attr_t threads;
  if (pthread_attr_init(&threads) == 0) {
    pthread_attr_setstacksize(&threads, std::size_t{1} << 20);
    pthread_setattr_default_np(&threads);
    pthread_attr_destroy(&threads);
  }
  const std::string name = ProgramName();
  ToolkitArguments = {name};
  ToolkitArguments.insert(ToolkitArguments.end(), Line.Toolkit.begin(), Line.Toolkit.end());
  ToolkitArgv.clear();
  for (std::string& argument : ToolkitArguments) {
    ToolkitArgv.push_back(argument.data());
  }
  ToolkitArgv.push_back(nullptr);
  ToolkitArgc = static_cast<int>(ToolkitArguments.size());
  // The display and platform named on the command line are the ones checked before the
  // toolkit starts, and the ones the programs it starts inherit.
  if (!Line.Display.empty()) {
    setenv("DISPLAY", Line.Display.c_str(), 1);
  }
  if (!Line.Platform.empty()) {
    setenv("QT_QPA_PLATFORM", Line.Platform.c_str(), 1);
  }
  SetStyleNamed(!Line.Style.empty() ? Line.Style
                                    : qEnvironmentVariable("QT_STYLE_OVERRIDE").toStdString());
  SetFirstWindowPlaced(Line.Placed);
  EnsureStartUpLimits(name);
  const std::optional<std::string> xResources = PrepareDisplay(name);
  // Forms are laid out for 96 dpi and never rescaled themselves; a scaled desktop enlarges
  // the whole window.
  ScaleLikeTheDesktop(name, xResources);
  {
    const TToolkitStart start(name);
    FApplication = std::make_unique<TQtApplication>(ToolkitArgc, ToolkitArgv.data());
  }
  // The standard controls' menus and buttons follow the user's language.
  FTranslator = LoadToolkitTranslation(QLocale::system());
  if (FTranslator) {
    QCoreApplication::installTranslator(FTranslator.get());
  }
  // One direction for the whole window, whatever the translation's: the form reads left to
  // right, as its stored layout says, and the menus and scroll bars follow it; -reverse turns
  // all of it round.
  QGuiApplication::setLayoutDirection(Line.Reverse ? Qt::RightToLeft : Qt::LeftToRight);
  InstallQtWidgetSet();
  Application = new TApplication(nullptr);
}

TQtFramework::~TQtFramework() {
  delete Application;
  Application = nullptr;
  UninstallQtWidgetSet();
}
