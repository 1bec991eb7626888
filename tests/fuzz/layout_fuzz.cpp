// Arbitrary bytes read as the main form's stored layout: either a whole form comes of it, or
// a layout error that names a place inside the text. Anything else is a fault.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main_window/main_form.h"
#include "platform/vcl/layout.h"

namespace {

class TFuzzForm final : public TForm1 {
 public:
  explicit TFuzzForm(std::string_view Layout) : TForm1(nullptr, Layout, "fuzz.layout") {}
};

// The line and column are 1-based and at most one past the end of the text.
bool PlaceInside(const ELayoutError& error, std::string_view text) {
  const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
  const std::string prefix =
      "fuzz.layout:" + std::to_string(error.Line()) + ":" + std::to_string(error.Column()) + ": ";
  return error.Line() >= 1 && error.Line() <= lines && error.Column() >= 1 &&
         error.Column() <= static_cast<int>(text.size()) + 1 &&
         std::string_view(error.what()).starts_with(prefix);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    TFuzzForm form(text);
    if (!form.Memo1 || !form.Button1 || !form.Edit1 || !form.Button2) {
      std::abort();  // a form that was read must have every control bound
    }
  } catch (const ELayoutError& error) {
    if (!PlaceInside(error, text)) {
      std::abort();
    }
  }
  return 0;
}
