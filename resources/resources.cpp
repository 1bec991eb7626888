#include <string_view>

#include "platform/vcl/resources.h"

std::string_view ApplicationManifest();
std::string_view MainIcon();

namespace {
// Linked into the executable as an object, so the registration always runs before main.
const bool kRegistered = [] {
  RegisterResource(RT_MANIFEST, "1", ApplicationManifest());
  RegisterResource(RT_GROUP_ICON, "MAINICON", MainIcon());
  return true;
}();
}  // namespace
