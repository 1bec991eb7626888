#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Resources compiled into the executable, found by type and name at run time.
constexpr std::string_view RT_MANIFEST = "RT_MANIFEST";
constexpr std::string_view RT_GROUP_ICON = "RT_GROUP_ICON";

void RegisterResource(std::string_view Type, std::string_view Name, std::string_view Data);
// Empty when there is no such resource.
std::string_view FindResource(std::string_view Type, std::string_view Name);

struct TIconImage {
  int Width = 0;
  int Height = 0;
  int BitCount = 0;
  std::string_view Data;  // PNG or DIB bytes, as stored
};

// The images of an icon file; throws Exception when it is malformed.
std::vector<TIconImage> ParseIconGroup(std::string_view Icon);

// True when the manifest depends on version 6 of the common controls, which gives the
// controls the system's visual style.
bool ManifestSelectsVisualStyle(std::string_view Manifest);
