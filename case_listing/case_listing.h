#pragma once

#include <cstdint>

#include "platform/vcl/classes.h"

enum class TCaseDirection { cdUpper, cdLower };
using enum TCaseDirection;

// One code unit converted on its own by the system's single-character case conversion.
char16_t ConvertCodeUnit(char16_t Unit, TCaseDirection Direction);

// Replaces the contents of Lines with one line per code unit of Text, each unit converted
// on its own; the control showing Lines repaints once.
void FillCaseLines(UnicodeString Text, TCaseDirection Direction, TStrings& Lines);
