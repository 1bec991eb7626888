#include "resources.h"

#include <map>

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

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where the next element of that name starts in text at or after from, or npos: "<name"
// followed by a space, '>' or '/', so that a longer name does not count.
std::size_t FindElement(std::string_view text, std::string_view name, std::size_t from) {
  for (std::size_t at = text.find(name, from); at != std::string_view::npos;
       at = text.find(name, at + 1)) {
    const std::size_t after = at + name.size();
    if (at > 0 && text[at - 1] == '<' &&
        (after == text.size() || IsSpace(text[after]) || text[after] == '>' ||
         text[after] == '/')) {
      return at - 1;
    }
  }
  return std::string_view::npos;
}

// The value of one attribute of a start tag (from its '<' up to its '>'); empty when the tag
// has none of that name. Read left to right, with no backtracking, whatever the tag's length.
std::string_view Attribute(std::string_view tag, std::string_view name) {
  std::size_t i = tag.find_first_of(" \t\r\n/>");  // past the element's own name
  while (i < tag.size()) {
    while (i < tag.size() && (IsSpace(tag[i]) || tag[i] == '/')) {
      ++i;
    }
    const std::size_t nameStart = i;
    while (i < tag.size() && !IsSpace(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/') {
      ++i;
    }
    const std::string_view attribute = tag.substr(nameStart, i - nameStart);
    while (i < tag.size() && IsSpace(tag[i])) {
      ++i;
    }
    if (attribute.empty() || i >= tag.size() || tag[i] != '=') {
      if (attribute.empty()) {
        ++i;  // a stray character: on past it
      }
      continue;
    }
    ++i;
    while (i < tag.size() && IsSpace(tag[i])) {
      ++i;
    }
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) {
      continue;
    }
    const char quote = tag[i++];
    const std::size_t end = tag.find(quote, i);
    if (end == std::string_view::npos) {
      return {};
    }
    if (attribute == name) {
      return tag.substr(i, end - i);
    }
    i = end + 1;
  }
  return {};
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
  // A plain scan, not a regular expression: the manifest may be long, and a backtracking
  // match recurses once a character, which a small stack cannot hold.
  constexpr std::string_view dependent = "dependentAssembly";
  constexpr std::string_view close = "</dependentAssembly>";
  for (std::size_t at = FindElement(Manifest, dependent, 0); at != std::string_view::npos;) {
    const std::size_t bodyStart = Manifest.find('>', at);
    if (bodyStart == std::string_view::npos) {
      break;
    }
    const std::size_t bodyEnd = Manifest.find(close, bodyStart);
    if (bodyEnd == std::string_view::npos) {
      break;
    }
    const std::string_view body = Manifest.substr(bodyStart + 1, bodyEnd - bodyStart - 1);
    if (const std::size_t id = FindElement(body, "assemblyIdentity", 0);
        id != std::string_view::npos) {
      const std::size_t tagEnd = body.find('>', id);
      if (tagEnd != std::string_view::npos) {
        const std::string_view tag = body.substr(id, tagEnd - id + 1);
        if (Attribute(tag, "name") == "Microsoft.Windows.Common-Controls" &&
            Attribute(tag, "version") == "6.0.0.0") {
          return true;
        }
      }
    }
    at = FindElement(Manifest, dependent, bodyEnd + close.size());
  }
  return false;
}
