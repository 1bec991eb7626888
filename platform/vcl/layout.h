#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "classes.h"
#include "layout_value.h"

// A layout that cannot be read or bound; the message begins with file:line:column.
class ELayoutError final : public Exception {
 public:
  ELayoutError(std::string_view File, int Line, int Column, std::string_view Message);
  int Line() const { return FLine; }
  int Column() const { return FColumn; }

 private:
  int FLine;
  int FColumn;
};

// Builds Root's components from a layout, binds them through Binder and calls Loaded.
// Either the whole layout is built or nothing of it survives and ELayoutError says where.
void ReadLayout(TComponent& Root, TLayoutBinder& Binder, std::string_view Text,
                std::string_view File);

using TComponentFactory = TComponent* (*)(TComponent* Owner);
// The classes a layout may name: each control class registers itself before a form is read.
void RegisterClass(std::string_view Name, TComponentFactory Factory);
TComponentFactory FindClass(std::string_view Name);
