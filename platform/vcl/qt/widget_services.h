#pragma once

#include <cstddef>
#include <functional>

// What a widget of the program's own needs from the program around it: the memory checks and
// the dispatch of a user's action, whose failures are reported as the one box. The peer that
// creates the widget hands them over, so the widget never reaches up for them. A widget
// without them checks no memory and runs its steps as they come, failures going to the caller.
struct TWidgetServices {
  // Throws when a step that takes Bytes at its peak will not fit.
  std::function<void(std::size_t Bytes)> CheckMemory;
  // Whether such a step fits, for what is done unasked and skipped when it does not.
  std::function<bool(std::size_t Bytes)> MemoryFits;
  // Runs what a user's action triggers; a failure in it is reported there, never thrown on.
  std::function<void(const std::function<void()>& Action)> Dispatch;
};
