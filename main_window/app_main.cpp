/*
 * Splits the command line, then either answers it on the terminal or runs the window. The
 * program's own arguments are settled first, and a status from them ends the process before any
 * toolkit object exists. Otherwise the framework is built, and the application creates its form
 * and dispatches until it ends.
 */
#include "app_main.h"

#include <cstdio>
#include <optional>
#include <string>

#include "main_form.h"
#include "platform/vcl/application.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "platform/vcl/qt/toolkit_options.h"

namespace {

// The program's own options, answered before the toolkit starts, so with no display: the
// status to end with, or nothing when the window is to come up.
std::optional<int> AnswerOwnOptions(const TCommandLine& Line) {
  const std::string name = ProgramName();
  const auto wrong = [&name](const std::string& problem) {
    std::fprintf(stderr, "%s: %s; '%s --help' lists the options\n", name.c_str(), problem.c_str(),
                 name.c_str());
    return 2;
  };
  // Checked first, so a malformed line ends with 2 even when it also holds --help.
  if (!Line.Problem.empty()) {
    return wrong(Line.Problem);
  }
  // Searches every argument before any is rejected: "--bogus --help" prints the help and returns
  // 0.
  for (const std::string& argument : Line.Own) {
    if (argument == "--help" || argument == "-h" || argument == "-help") {
      // The precision bounds the toolkit's text by its size, so it needs no terminating zero.
      std::printf(
          "Usage: %s [OPTION]...\n"
          "Shows a window that lists every UTF-16 code unit of a text in upper or lower case.\n"
          "\n"
          "  -h, --help               print this help and exit\n"
          "      --version            print the version and exit\n"
          "\n"
          "The toolkit's standard options, with one dash or two:\n"
          "%.*s",
          name.c_str(), static_cast<int>(ToolkitOptionsHelp().size()), ToolkitOptionsHelp().data());
      return 0;
    }
    if (argument == "--version" || argument == "-version") {
      std::printf("%s %s\n", name.c_str(), CASELIST_VERSION);
      return 0;
    }
  }
  for (const std::string& argument : Line.Own) {
    if (argument.starts_with('-')) {
      return wrong("unknown option '" + argument + "'");
    }
    return wrong("unexpected argument '" + argument + "': the program reads no file");
  }
  return std::nullopt;
}

}  // namespace

int AppMain(int Argc, char** Argv) {
  const TCommandLine line = SplitCommandLine(Argc, Argv);
  // Tests for presence, not value: the 0 from --help also ends here.
  if (const std::optional<int> status = AnswerOwnOptions(line)) {
    return *status;
  }
  // A named local, so it outlives Run; Application starts out null and is used only after this.
  const TQtFramework framework(line);
  Application->Initialize();
  Application->SetMainFormOnTaskBar(true);
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}

int main(int Argc, char** Argv) {
  return AppMain(Argc, Argv);
}
