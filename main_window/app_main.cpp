/*
 * Runs the program in a fixed order, with the framework object made first so that it outlives
 * every call here.
 */
#include "app_main.h"

#include "main_form.h"
#include "platform/vcl/application.h"
#include "platform/vcl/qt/qt_widgetset.h"

int AppMain() {
  const TQtFramework framework;
  Application->Initialize();
  Application->SetMainFormOnTaskBar(true);
  Application->CreateForm(Form1);
  Application->Run();
  return 0;
}

// The command line is not read.
int main() {
  return AppMain();
}
