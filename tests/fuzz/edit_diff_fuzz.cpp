// Bytes read as a kind of text and a sequence of keys, clicks, drags and input-method steps on
// the edit box and on the stock line edit side by side: after every step the two agree, or
// differ only as one of the test's deliberate departures.
#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "main_window/main_form.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "tests/fuzz/fuzz_form.h"
#include "tests/widget/edit_diff.h"

namespace {

QFont TheFont;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  static char name[] = "edit_diff_fuzz";
  TForm1* form = StartFuzzForm(name, false);
  TheFont = WidgetOf(*form->Edit1)->font();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) {
    return 0;
  }
  // The first byte picks the kind and the next four seed the text, so that the steps get the
  // rest of the bytes however long the text is.
  const auto kind = static_cast<TTextKind>(data[0] % TextKindCount);
  std::mt19937 textRandom(static_cast<std::uint32_t>(data[1] | data[2] << 8 | data[3] << 16 |
                                                     static_cast<std::uint32_t>(data[4]) << 24));
  const TEditDiff::TNext forText = [&] { return static_cast<std::uint32_t>(textRandom()); };
  std::size_t at = 5;
  const TEditDiff::TNext forSteps = [&]() -> std::uint32_t {
    std::uint32_t value = 0;
    for (int k = 0; k < 2 && at < size; ++k) {
      value = value << 8 | data[at++];
    }
    return value;
  };
  TEditDiff diff(TheFont);
  const std::string start = diff.Start(kind, forText);
  int step = 0;
  while (at < size) {  // the steps read the bytes
    ++step;
    const std::string made = diff.Step(forSteps);
    const std::string fault = diff.Check();
    if (!fault.empty()) {
      std::fprintf(stderr, "%s, step %d (%s): %s\nbefore the step: %s\n", start.c_str(), step,
                   made.c_str(), fault.c_str(), diff.Before().c_str());
      std::abort();
    }
  }
  return 0;
}
