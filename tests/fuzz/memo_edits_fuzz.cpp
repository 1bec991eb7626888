// Bytes read as user steps on the real memo of a main form and on a stock QPlainTextEdit holding
// one paragraph per line: after every step the two agree (see tests/widget/memo_model.h). Each
// choice is two bytes, high byte first.
#include <QApplication>
#include <QPlainTextEdit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "main_window/main_form.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "tests/fuzz/fuzz_form.h"
#include "tests/widget/memo_model.h"

namespace {

TMemoSide* TheOwn = nullptr;
TMemoSide* TheStock = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  static char name[] = "memo_edits_fuzz";
  TForm1* form = StartFuzzForm(name, true);
  auto* memo = dynamic_cast<TMemoBox*>(WidgetOf(*form->Memo1));
  auto* stock = new QPlainTextEdit;  // lives as long as the process
  ShortenDoubleClicks();
  MatchStock(*stock, *memo);
  stock->show();
  TheOwn = new TBoxSide(*memo, form->Memo1->Lines());
  TheStock = new TStockSide(*stock);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TheOwn->List(u"", cdUpper);
  TheStock->List(u"", cdUpper);
  std::size_t at = 0;
  const TMemoDiff::TNext next = [&]() -> std::uint32_t {
    std::uint32_t value = 0;
    for (int k = 0; k < 2 && at < size; ++k) {
      value = value << 8 | data[at++];
    }
    return value;
  };
  TMemoDiff diff(*TheOwn, *TheStock);
  diff.Skipped = qEnvironmentVariable("MEMO_DIFF_SKIP").toStdString();
  std::string steps;
  for (int n = 0; at < size; ++n) {
    const TUserStep step = diff.Choose(next);
    steps += "\n  " + std::to_string(n) + ": " + step.Describe();
    diff.Apply(step);
    const std::string fault = diff.Compare();
    if (!fault.empty()) {
      std::fprintf(stderr, "after the steps%s\n%s\n", steps.c_str(), fault.c_str());
      std::abort();
    }
  }
  QCoreApplication::processEvents();
  return 0;
}
