// Arbitrary bytes read as UTF-16 units, listed into the memo of a real main form in both
// directions: N units always give N lines of one unit each, the unit's simple case mapping,
// and the memo's widget counts a row at least for each of them.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "case_listing/case_listing.h"
#include "main_window/main_form.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/qt/memo_box.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "tests/fuzz/fuzz_form.h"
#include "tests/unicode_data.h"

namespace {

TForm1* TheForm = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  static char name[] = "listing_fuzz";
  TheForm = StartFuzzForm(name, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  UnicodeString text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  for (TCaseDirection direction : {cdUpper, cdLower}) {
    TStrings& lines = TheForm->Memo1->Lines();
    FillCaseLines(text, direction, lines);
    if (lines.Count() != static_cast<int>(text.size())) {
      std::abort();
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (lines[static_cast<int>(i)] !=
          UnicodeString(1, TUnicodeData::Get().Map(text[i], direction))) {
        std::abort();
      }
    }
    // The events a listing posts are handled as the program's message loop would.
    QCoreApplication::processEvents();
    const auto* box = dynamic_cast<const TMemoBox*>(WidgetOf(*TheForm->Memo1));
    if (!box || box->Text().LineCount() != static_cast<TMemoPos>(text.size()) + 1 ||
        box->Rows().TotalRows() < box->Text().LineCount()) {
      std::abort();
    }
  }
  return 0;
}
