#pragma once

#include <string_view>

#include "system.h"

// The title a program gets when it sets none: the executable's file name without its folder,
// cut at the first full stop, every character after the first in lower case.
UnicodeString DefaultTitle(std::u16string_view ExePath);
