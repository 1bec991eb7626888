#pragma once

#include <cstddef>
#include <functional>
#include <utility>

#include "widget_services.h"

// What every user step of a widget goes through: the memory the step takes at its peak is
// checked before it starts, and a failure, the refusal or the heap's, is reported as the one box
// through the dispatch the widget was handed, the step having changed nothing. A widget without
// services checks no memory and runs its steps as they come, failures going to the caller.
class TStepRunner final {
 public:
  void SetServices(TWidgetServices Services) { FServices = std::move(Services); }

  // Runs Step as one user step, Bytes checked first.
  void Run(std::size_t Bytes, const std::function<void()>& Step) const;
  // For a step that finds what it needs as it goes and checks it itself.
  void Run(const std::function<void()>& Step) const { Run(0, Step); }
  // Inside a step: throws EOutOfMemory when Bytes will not fit.
  void Check(std::size_t Bytes) const;
  // Whether a step of Bytes fits, for what is done unasked and skipped when it does not.
  bool Fits(std::size_t Bytes) const;

 private:
  TWidgetServices FServices;
};
