#include "resources.h"

#include <map>
#include <regex>

#include "system.h"

namespace {

std::map<std::pair<std::string, std::string>, std::string_view>& Table() {
  static std::map<std::pair<std::string, std::string>, std::string_view> table;
  return table;
}

unsigned Read16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

std::uint32_t Read32(std::string_view s, std::size_t at) {
  return Read16(s, at) | static_cast<std::uint32_t>(Read16(s, at + 2)) << 16;
}

std::string Attribute(const std::string& element, const std::string& name) {
  const std::regex pattern("\\b" + name + "\\s*=\\s*[\"']([^\"']*)[\"']");
  std::smatch match;
  return std::regex_search(element, match, pattern) ? match[1].str() : std::string();
}

}  // namespace

void RegisterResource(std::string_view Type, std::string_view Name, std::string_view Data) {
  Table()[{std::string(Type), std::string(Name)}] = Data;
}

std::string_view FindResource(std::string_view Type, std::string_view Name) {
  const auto it = Table().find({std::string(Type), std::string(Name)});
  return it == Table().end() ? std::string_view() : it->second;
}

std::vector<TIconImage> ParseIconGroup(std::string_view Icon) {
  if (Icon.size() < 6 || Read16(Icon, 0) != 0 || Read16(Icon, 2) != 1) {
    throw Exception("icon: not an icon file");
  }
  const unsigned count = Read16(Icon, 4);
  if (Icon.size() < 6 + 16 * std::size_t{count}) {
    throw Exception("icon: the directory of " + std::to_string(count) + " images is cut short");
  }
  std::vector<TIconImage> images;
  for (unsigned i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * std::size_t{i};
    const std::uint32_t size = Read32(Icon, entry + 8);
    const std::uint32_t offset = Read32(Icon, entry + 12);
    if (offset > Icon.size() || size > Icon.size() - offset) {
      throw Exception("icon: image " + std::to_string(i) + " lies outside the file");
    }
    const auto side = [](unsigned char b) { return b == 0 ? 256 : int{b}; };
    images.push_back({side(static_cast<unsigned char>(Icon[entry])),
                      side(static_cast<unsigned char>(Icon[entry + 1])),
                      static_cast<int>(Read16(Icon, entry + 6)), Icon.substr(offset, size)});
  }
  return images;
}

bool ManifestSelectsVisualStyle(std::string_view Manifest) {
  const std::string text(Manifest);
  static const std::regex dependent("<dependentAssembly\\b[^>]*>([\\s\\S]*?)</dependentAssembly>");
  static const std::regex identity("<assemblyIdentity\\b[^>]*>");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), dependent);
       it != std::sregex_iterator(); ++it) {
    const std::string body = (*it)[1].str();
    std::smatch id;
    if (!std::regex_search(body, id, identity)) {
      continue;
    }
    const std::string element = id[0].str();
    if (Attribute(element, "name") == "Microsoft.Windows.Common-Controls" &&
        Attribute(element, "version") == "6.0.0.0") {
      return true;
    }
  }
  return false;
}
