/*
 * Wraps a step in the dispatch, each service being optional.
 */
#include "step_runner.h"

void TStepRunner::Run(std::size_t Bytes, const std::function<void()>& Step) const {
  const auto checked = [&] {
    // Checked inside the dispatch, so a refusal is reported like the step's own failure.
    Check(Bytes);
    Step();
  };
  if (FServices.Dispatch) {
    FServices.Dispatch(checked);
  } else {
    checked();
  }
}

void TStepRunner::Check(std::size_t Bytes) const {
  if (Bytes > 0 && FServices.CheckMemory) {
    FServices.CheckMemory(Bytes);
  }
}

bool TStepRunner::Fits(std::size_t Bytes) const {
  return !FServices.MemoryFits || FServices.MemoryFits(Bytes);
}
