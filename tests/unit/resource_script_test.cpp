// Reads back the resources the Windows resource compiler made of the program's resource script.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/vcl/resources.h"
#include "platform/vcl/system.h"

namespace {

// Binary mode keeps the bytes as they are, zeros included. A file that cannot be opened gives an
// empty string, in which ReadRes finds no resources.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Low byte first. The casts matter where char is signed, as 0xFF would otherwise become -1 and set
// the upper bits. at() throws on a cut-off block instead of reading past its end.
unsigned U16(std::string_view s, std::size_t at) {
  return static_cast<unsigned char>(s.at(at)) | static_cast<unsigned char>(s.at(at + 1)) << 8;
}
// The low half comes first: BD 04 EF FE gives 0x04BD | 0xFEEF << 16 = 0xFEEF04BD.
std::uint32_t U32(std::string_view s, std::size_t at) {
  return U16(s, at) | U16(s, at + 2) << 16;
}
// Rounds up to a multiple of four: 5 becomes 8 and 8 stays 8. It works on offsets, so they must be
// counted from the start of the block whose padding is meant.
std::size_t Align4(std::size_t n) {
  return (n + 3) & ~std::size_t{3};
}

// A type or name: a number, or a string of UTF-16 units (ASCII here).
std::string ReadId(std::string_view s, std::size_t& at) {
  // 0xFFFF marks a number in the next unit: FF FF 18 00 reads as "#24". Either way at ends just
  // behind the field, which lets the caller read the type and then the name with the same
  // variable.
  if (U16(s, at) == 0xFFFF) {
    const unsigned id = U16(s, at + 2);
    at += 4;
    return "#" + std::to_string(id);
  }
  std::string name;
  for (; U16(s, at) != 0; at += 2) {
    name += static_cast<char>(U16(s, at));
  }
  at += 2;
  return name;
}

// (type, name) to data, from a .res file.
std::multimap<std::pair<std::string, std::string>, std::string_view> ReadRes(std::string_view s) {
  // The data are views into s, so the text behind s must outlive the map. A multimap keeps
  // duplicates, which lets the tests assert that a resource occurs exactly once.
  std::multimap<std::pair<std::string, std::string>, std::string_view> out;
  for (std::size_t at = 0; at < s.size();) {
    const std::uint32_t dataSize = U32(s, at);
    const std::uint32_t headerSize = U32(s, at + 4);
    std::size_t p = at + 8;
    std::string type = ReadId(s, p);
    std::string name = ReadId(s, p);
    // A 32-bit .res file opens with an entry that has no data and only marks the format; it is
    // passed over here.
    if (dataSize > 0) {
      out.emplace(std::pair{type, name}, s.substr(at + headerSize, dataSize));
    }
    // Padding is not part of dataSize. With a header of 32 bytes and 5 bytes of data at offset 0,
    // the data end at 37 and the next entry starts at 40.
    at = Align4(at + headerSize + dataSize);
  }
  return out;
}

// One node of a version block: key, value bytes and children.
struct TVersionNode {
  std::string Key;
  std::string_view Value;
  // Decides the unit of the value's length: UTF-16 units when true, bytes when false.
  bool Text = false;
  std::vector<TVersionNode> Children;
};

// Reads three 16-bit fields, the key up to its zero, the value, then children until the node's own
// length is used up. Padding is relative to the start of the whole block, so the recursion passes
// the same view with a new offset, not a substring.
TVersionNode ReadNode(std::string_view s, std::size_t at) {
  TVersionNode node;
  const unsigned length = U16(s, at);
  const unsigned valueLength = U16(s, at + 2);
  node.Text = U16(s, at + 4) == 1;
  std::size_t p = at + 6;
  for (; U16(s, p) != 0; p += 2) {
    node.Key += static_cast<char>(U16(s, p));
  }
  p = Align4(p + 2);
  const std::size_t valueBytes = node.Text ? valueLength * 2 : valueLength;
  node.Value = s.substr(p, valueBytes);
  p = Align4(p + valueBytes);
  while (p < at + length) {
    TVersionNode child = ReadNode(s, p);
    node.Children.push_back(child);
    // The length is read again because ReadNode does not return where it ended. It leaves out the
    // padding behind the child, so the sum is rounded up.
    p = Align4(p + U16(s, p));
  }
  return node;
}

// Ends at the first zero unit or at the end of the view, so a value without a terminator, or an
// empty one, is read within its bounds.
std::string TextOf(std::string_view value) {
  std::string text;
  for (std::size_t i = 0; i + 1 < value.size() && U16(value, i) != 0; i += 2) {
    text += static_cast<char>(U16(value, i));
  }
  return text;
}

class ResourceScript : public testing::Test {
 protected:
  // Must be declared before resources, which is built from it and keeps views into its bytes.
  std::string res = ReadFile(CASELIST_RES_FILE);
  std::multimap<std::pair<std::string, std::string>, std::string_view> resources = ReadRes(res);
};

TEST_F(ResourceScript, ManifestIsResourceOne) {
  // Type 24 is a manifest, and 1 is the name under which Windows looks for a program's own. The
  // count is asserted first because find would otherwise return end(), which must not be
  // dereferenced.
  ASSERT_EQ(resources.count({"#24", "#1"}), 1u);
  const std::string manifest = ReadFile(CASELIST_MANIFEST_FILE);
  EXPECT_EQ(resources.find({"#24", "#1"})->second, manifest);
  EXPECT_TRUE(ManifestSelectsVisualStyle(manifest));
  EXPECT_THAT(manifest, testing::HasSubstr(R"(level="asInvoker" uiAccess="false")"));
  EXPECT_THAT(manifest, testing::HasSubstr(R"(language="*")"));
  EXPECT_THAT(manifest, testing::HasSubstr(R"(processorArchitecture="*")"));
  EXPECT_THAT(manifest, testing::HasSubstr(R"(type="win32")"));
  // The substring also covers longer names that begin with it, such as dpiAwareness.
  EXPECT_THAT(manifest, testing::Not(testing::HasSubstr("dpiAware")));
  EXPECT_THAT(manifest, testing::Not(testing::HasSubstr("supportedOS")));
}

TEST_F(ResourceScript, IconGroupHoldsFiveThirtyTwoBitImages) {
  ASSERT_EQ(resources.count({"#14", "MAINICON"}), 1u);
  const std::string_view group = resources.find({"#14", "MAINICON"})->second;
  ASSERT_EQ(U16(group, 4), 5u);
  std::vector<int> sides;
  for (unsigned i = 0; i < 5; ++i) {
    // Image 2, for example, starts at 6 + 28 = 34, and its bit count is at 40.
    const std::size_t entry = 6 + 14 * i;  // the group's entries are 14 bytes in a resource
    const auto side = static_cast<unsigned char>(group[entry]);
    // The side is stored in one byte, which cannot hold 256; 0 stands for it.
    sides.push_back(side == 0 ? 256 : side);
    EXPECT_EQ(U16(group, entry + 6), 32u) << "image " << i;
  }
  EXPECT_THAT(sides, testing::ElementsAre(256, 48, 32, 24, 16));
  // Type 3 is a single picture. The group only refers to its pictures, so their number is checked
  // too: five means none is absent and no other icon was added.
  EXPECT_EQ(std::count_if(resources.begin(), resources.end(),
                          [](const auto& r) { return r.first.first == "#3"; }),
            5);
}

TEST_F(ResourceScript, VersionBlockSaysOnePointZeroAndNothingElse) {
  ASSERT_EQ(resources.count({"#16", "#1"}), 1u);
  const TVersionNode root = ReadNode(resources.find({"#16", "#1"})->second, 0);
  EXPECT_EQ(root.Key, "VS_VERSION_INFO");
  const std::string_view fixed = root.Value;
  ASSERT_EQ(fixed.size(), 52u);
  EXPECT_EQ(U32(fixed, 0), 0xFEEF04BDu);
  // The high half is the major number and the low half the minor one, so 0x00010000 reads as 1.0.
  EXPECT_EQ(U32(fixed, 8), 0x00010000u);   // file version 1.0
  EXPECT_EQ(U32(fixed, 12), 0u);           // .0.0
  EXPECT_EQ(U32(fixed, 16), 0x00010000u);  // product version 1.0
  EXPECT_EQ(U32(fixed, 20), 0u);
  EXPECT_EQ(U32(fixed, 24), 0x3Fu);  // flags mask
  EXPECT_EQ(U32(fixed, 28), 0u);     // flags
  EXPECT_EQ(U32(fixed, 32), 0x4u);   // 32-bit Windows
  EXPECT_EQ(U32(fixed, 36), 0x1u);   // application
  EXPECT_EQ(U32(fixed, 40), 0u);     // no subtype

  ASSERT_EQ(root.Children.size(), 2u);
  const TVersionNode& strings = root.Children[0];
  EXPECT_EQ(strings.Key, "StringFileInfo");
  ASSERT_EQ(strings.Children.size(), 1u);
  // Language 0409 and code page 04E4 in hexadecimal. 0x04E4 is 1252, so this key agrees with the
  // pair under Translation below.
  EXPECT_EQ(strings.Children[0].Key, "040904E4");
  std::map<std::string, std::string> values;
  for (const TVersionNode& v : strings.Children[0].Children) {
    values[v.Key] = TextOf(v.Value);
  }
  // The map sorts by key, so the order in the script does not matter, but one more string of any
  // name would fail the match.
  EXPECT_THAT(values, testing::ElementsAre(testing::Pair("FileVersion", "1.0.0.0"),
                                           testing::Pair("ProductVersion", "1.0.0.0")));
  const TVersionNode& vars = root.Children[1];
  EXPECT_EQ(vars.Key, "VarFileInfo");
  ASSERT_EQ(vars.Children.size(), 1u);
  EXPECT_EQ(vars.Children[0].Key, "Translation");
  ASSERT_EQ(vars.Children[0].Value.size(), 4u);
  EXPECT_EQ(U16(vars.Children[0].Value, 0), 0x0409u);
  EXPECT_EQ(U16(vars.Children[0].Value, 2), 1252u);
}

TEST(EmbeddedResources, TheIconFileHoldsTheFiveSizes) {
  const std::string ico = ReadFile(CASELIST_ICO_FILE);
  std::vector<int> sides;
  for (const TIconImage& image : ParseIconGroup(ico)) {
    EXPECT_EQ(image.BitCount, 32);
    // A bitmap with its mask: the header, the colours and one bit a pixel.
    ASSERT_GE(image.Data.size(), 40u);
    EXPECT_EQ(U32(image.Data, 0), 40u);
    EXPECT_EQ(U32(image.Data, 4), static_cast<unsigned>(image.Width));
    // The height counts the colour rows and the mask rows together, hence twice the width for a
    // square image.
    EXPECT_EQ(U32(image.Data, 8), 2u * static_cast<unsigned>(image.Width));
    EXPECT_EQ(U16(image.Data, 14), 32u);
    // A mask row is padded to 32 bits. For a width of 48, 79 / 32 = 2 words make 8 bytes, and the
    // whole image is 40 + 9216 + 384 = 9640 bytes.
    const std::size_t maskRow = (static_cast<std::size_t>(image.Width) + 31) / 32 * 4;
    EXPECT_EQ(image.Data.size(), 40 + static_cast<std::size_t>(image.Width) * image.Width * 4 +
                                     maskRow * static_cast<std::size_t>(image.Width));
    sides.push_back(image.Width);
  }
  EXPECT_THAT(sides, testing::ElementsAre(256, 48, 32, 24, 16));
  // In a file an entry takes 16 bytes, so the directory of five ends at 6 + 80 = 86; 40 bytes cut
  // it inside the third entry.
  EXPECT_THROW(ParseIconGroup(ico.substr(0, 40)), Exception);
  EXPECT_THROW(ParseIconGroup("not an icon"), Exception);
}

TEST(EmbeddedResources, OnlyTheCommonControlsSixDependencySelectsTheVisualStyle) {
  EXPECT_FALSE(ManifestSelectsVisualStyle(""));
  // The name alone is not enough: version 5.8 has to be refused.
  EXPECT_FALSE(ManifestSelectsVisualStyle(
      R"(<assembly><trustInfo/><dependency><dependentAssembly><assemblyIdentity type="win32"
      name="Microsoft.Windows.Common-Controls" version="5.8.0.0"/></dependentAssembly></dependency></assembly>)"));
  // Single quotes, the version ahead of the name and a line break between attributes are all valid
  // XML and must not change the answer.
  EXPECT_TRUE(ManifestSelectsVisualStyle(
      R"(<dependentAssembly><assemblyIdentity version='6.0.0.0'
      name='Microsoft.Windows.Common-Controls'/></dependentAssembly>)"));
  // Spaces around '=', another dependency first, a longer element name that is not it.
  EXPECT_TRUE(ManifestSelectsVisualStyle(
      R"(<dependentAssemblyX><assemblyIdentity name="Microsoft.Windows.Common-Controls"
      version="6.0.0.0"/></dependentAssemblyX><dependentAssembly><assemblyIdentity name="Other"
      version="6.0.0.0"/></dependentAssembly><dependentAssembly a="1"><assemblyIdentity
      xname="x" name = "Microsoft.Windows.Common-Controls" version= '6.0.0.0' /></dependentAssembly>)"));
  EXPECT_FALSE(ManifestSelectsVisualStyle(
      R"(<dependentAssemblyX><assemblyIdentity name="Microsoft.Windows.Common-Controls"
      version="6.0.0.0"/></dependentAssemblyX>)"));
  EXPECT_FALSE(ManifestSelectsVisualStyle(
      R"(<dependentAssembly><assemblyIdentity name="Microsoft.Windows.Common-Controls"
      version="6.0.0.0"/>)"))
      << "a dependency that is never closed";
  // The text ends inside a quoted value, so the search for the closing quote has to give up at the
  // end.
  EXPECT_FALSE(ManifestSelectsVisualStyle(R"(<dependentAssembly><assemblyIdentity name="Micro)"));
}

// A start-up under `ulimit -s 64` reads the manifest on a small stack: a long one must not
// need more of it. The check runs on a thread with a stack of 64 KiB.
TEST(EmbeddedResources, ALongManifestIsReadOnASmallStack) {
  // 200000 blanks stand on both sides of the identity. With 64 KiB of stack there is less than one
  // byte for each, so a matcher that recurses per character would overflow.
  const std::string manifest =
      "<dependentAssembly>" + std::string(200000, ' ') +
      R"(<assemblyIdentity name="Microsoft.Windows.Common-Controls" version="6.0.0.0"/>)" +
      std::string(200000, '\n') + "</dependentAssembly>";
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 64 * 1024), 0);
  // A pthread takes a single pointer, so the input and the result travel in one struct.
  struct TCall {
    const std::string* Manifest;
    bool Selects = false;
  } call{&manifest};
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* arg) -> void* {
                  auto* c = static_cast<TCall*>(arg);
                  c->Selects = ManifestSelectsVisualStyle(*c->Manifest);
                  return nullptr;
                },
                &call),
            0);
  // The join has to come before Selects is read: it makes the thread's write visible and keeps
  // call and manifest alive while the thread uses them.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_TRUE(call.Selects);
}

}  // namespace
