#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>

// What start-up needs of the process before the toolkit runs, and the toolkit's own failure to
// start, each turned into one line on standard error and status 1 instead of a crash.

// Limits below which the toolkit cannot start: it needs about 100 KiB of stack and a dozen
// files open at once; the margin is for what the program does once it runs.
constexpr rlim_t StackNeeded = rlim_t{1} << 20;
constexpr rlim_t FilesNeeded = 64;

// The soft limit to set so that at least needed is allowed, or nothing when the current one
// already allows it or when the hard limit does not (then tooLow is set).
std::optional<rlim_t> RaisedLimit(const rlimit& current, rlim_t needed, bool& tooLow);

// Raises the stack's and open files' soft limits where they are too low and the hard limits
// allow it; otherwise prints what is too low after programName and ends with status 1.
void EnsureStartUpLimits(const std::string& programName);

// While it lives, the toolkit's messages are held back; a fatal one (the toolkit failing to
// start, as with a platform plugin that does not load) becomes one line after programName and
// ends the process with status 1. Once the toolkit has started, what was held back is
// printed as the toolkit would have printed it.
class TToolkitStart final {
 public:
  explicit TToolkitStart(const std::string& programName);
  ~TToolkitStart();
  TToolkitStart(const TToolkitStart&) = delete;
  TToolkitStart& operator=(const TToolkitStart&) = delete;
};

// The one line for a fatal start-up message of the toolkit: for a platform plugin that does
// not load, which it was and which there are; otherwise the message's first line.
std::string ToolkitStartProblem(const std::string& message, const std::string& platform);
