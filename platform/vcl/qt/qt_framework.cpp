#include <malloc.h>
#include <pthread.h>

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <filesystem>
#include <string>

#include "desktop_scale.h"
#include "platform/vcl/application.h"
#include "qt_application.h"
#include "qt_display.h"
#include "qt_widgetset.h"
#include "start_up.h"

std::unique_ptr<QTranslator> LoadToolkitTranslation(const QLocale& Locale) {
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(Locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    return nullptr;  // the toolkit has no translation for it: its own English stays
  }
  return translator;
}

namespace {
// The toolkit reads nothing of the command line: it is given the program's name alone.
int ToolkitArgc = 1;
std::string ProgramName;
char* ToolkitArgv[] = {nullptr, nullptr};
}  // namespace

TQtFramework::TQtFramework() {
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
  ProgramName = std::filesystem::path(ExecutablePath()).filename().string();
  if (ProgramName.empty()) {
    ProgramName = "caselist";
  }
  ToolkitArgv[0] = ProgramName.data();
  EnsureStartUpLimits(ProgramName);
  const std::optional<std::string> xResources = PrepareDisplay(ProgramName);
  // Forms are laid out for 96 dpi and never rescaled themselves; a scaled desktop enlarges
  // the whole window.
  ScaleLikeTheDesktop(ProgramName, xResources);
  {
    const TToolkitStart start(ProgramName);
    FApplication = std::make_unique<TQtApplication>(ToolkitArgc, ToolkitArgv);
  }
  // The standard controls' menus and buttons follow the user's language.
  FTranslator = LoadToolkitTranslation(QLocale::system());
  if (FTranslator) {
    QCoreApplication::installTranslator(FTranslator.get());
  }
  InstallQtWidgetSet();
  Application = new TApplication(nullptr);
}

TQtFramework::~TQtFramework() {
  delete Application;
  Application = nullptr;
  UninstallQtWidgetSet();
}
