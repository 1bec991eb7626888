// Prints the default title of whatever name this executable is run under.
#include <cstdio>

#include "platform/vcl/application.h"

int main() {
  TApplication application(nullptr);
  std::puts(Utf8(application.Title()).c_str());
}
