#pragma once

#include <gtest/gtest.h>

#include <cstddef>

// The unit tests' operator new, which can fail one allocation of a step with std::bad_alloc,
// as SQLite's malloc tests fail each allocation of an operation in turn.

// While it lives, the At-th allocation made through operator new (counted from 1) throws
// std::bad_alloc; the ones before and after it are made.
class TFailingAllocation final {
 public:
  explicit TFailingAllocation(std::size_t At);
  ~TFailingAllocation();
  TFailingAllocation(const TFailingAllocation&) = delete;
  TFailingAllocation& operator=(const TFailingAllocation&) = delete;

  // Whether the allocation to fail came, so the step has fewer allocations than At when not.
  bool Failed() const;
};

// Calls Run(1), Run(2), ... until a Run returns false: Run sets up its structure, runs the step
// under a TFailingAllocation of its argument, checks, and returns whether that one failed.
// Stops with a test failure after Limit runs, as a step that never ends its allocations would.
template <class F>
void ForEachAllocation(F Run, std::size_t Limit = 100000) {
  for (std::size_t at = 1; at <= Limit; ++at) {
    if (!Run(at)) {
      return;
    }
  }
  ADD_FAILURE() << "the step still allocates after " << Limit << " allocations";
}
