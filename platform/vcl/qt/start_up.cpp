/*
 * Checks the process's resource limits, then captures the toolkit's messages while it starts.
 * EnsureStartUpLimits asks RaisedLimit about each limit and exits when one is too low and cannot
 * be raised. TToolkitStart installs HoldBack as message handler, which queues ordinary messages
 * and ends the process on a fatal one, worded by ToolkitStartProblem. The name, queue and former
 * handler are file-wide because the handler is a plain function, so a second TToolkitStart alive
 * at once would overwrite them.
 */
#include "start_up.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "platform/vcl/process_exit.h"

namespace {

std::string ProgramName;
std::vector<QString> HeldBack;
QtMessageHandler Previous = nullptr;

void HoldBack(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtFatalMsg) {
    // Formatted on arrival, so a time in the message pattern is the message's own, not that of the
    // later printing.
    HeldBack.push_back(qFormatLogMessage(type, context, message));
    return;
  }
  const std::string line =
      ToolkitStartProblem(message.toStdString(), qgetenv("QT_QPA_PLATFORM").toStdString());
  std::fprintf(stderr, "%s: %s\n", ProgramName.c_str(), line.c_str());
  // std::_Exit need not flush streams, so the line is pushed out first.
  std::fflush(stderr);
  // Inside the toolkit's start-up: nothing of it may be torn down now.
  std::_Exit(1);
}

std::string Kibibytes(rlim_t bytes) {
  return std::to_string(bytes / 1024) + " KiB";
}

}  // namespace

std::optional<rlim_t> RaisedLimit(const rlimit& current, rlim_t needed, bool& tooLow) {
  tooLow = false;
  // RLIM_INFINITY is tested by equality first, so the result does not hang on how it orders as a
  // number. With 1 MiB needed, soft 512 KiB and hard unlimited give 1 MiB; a hard limit of 768 KiB
  // sets tooLow.
  if (current.rlim_cur == RLIM_INFINITY || current.rlim_cur >= needed) {
    return std::nullopt;
  }
  if (current.rlim_max != RLIM_INFINITY && current.rlim_max < needed) {
    tooLow = true;
    return std::nullopt;
  }
  return needed;
}

void EnsureStartUpLimits(const std::string& programName) {
  struct TLimit {
    int Resource;
    rlim_t Needed;
    std::string (*Say)(rlim_t limit, rlim_t needed);
  };
  const TLimit limits[] = {
      {RLIMIT_STACK, StackNeeded,
       [](rlim_t limit, rlim_t needed) {
         return "the stack may grow to only " + Kibibytes(limit) + " (ulimit -s " +
                std::to_string(limit / 1024) + "), too little to start: it needs " +
                Kibibytes(needed) + "; raise the limit";
       }},
      {RLIMIT_NOFILE, FilesNeeded,
       [](rlim_t limit, rlim_t needed) {
         return "only " + std::to_string(limit) + " files may be open at once (ulimit -n " +
                std::to_string(limit) + "), too few to start: it needs " + std::to_string(needed) +
                "; raise the limit";
       }},
  };
  for (const TLimit& l : limits) {
    rlimit current{};
    // A limit that cannot be read does not stop the start.
    if (getrlimit(l.Resource, &current) != 0) {
      continue;
    }
    const rlim_t allowed = current.rlim_max;  // what a refused start says it may have
    bool tooLow = false;
    if (const std::optional<rlim_t> raised = RaisedLimit(current, l.Needed, tooLow)) {
      // The main thread's stack grows against the limit as it is when it grows.
      current.rlim_cur = *raised;
      // The hard limit goes back as it was read; a refused call counts as too low.
      tooLow = setrlimit(l.Resource, &current) != 0;
    }
    if (tooLow) {
      ExitWithProblem(programName, l.Say(allowed, l.Needed));
    }
  }
}

std::string ToolkitStartProblem(const std::string& message, const std::string& platform) {
  const std::string available = "Available platform plugins are: ";
  if (const std::size_t at = message.find(available); at != std::string::npos) {
    std::string plugins = message.substr(at + available.size());
    // The list ends at the first dot or newline: "xcb, offscreen.\n" gives "xcb, offscreen".
    plugins = plugins.substr(0, plugins.find_first_of(".\n"));
    const std::string name = platform.empty() ? "the default" : "\"" + platform + "\"";
    return "the toolkit's platform plugin " + name +
           " (QT_QPA_PLATFORM) could not be loaded; those installed are " + plugins;
  }
  const std::size_t first = message.find_first_not_of("\n ");
  // For "\n abc\ndef" first is 2 and the next newline 5, so three characters are kept. Without a
  // later newline substr stops at the message's end.
  const std::string line =
      first == std::string::npos ? "" : message.substr(first, message.find('\n', first) - first);
  return "the toolkit could not start: " + line;
}

TToolkitStart::TToolkitStart(const std::string& programName) {
  ProgramName = programName;
  Previous = qInstallMessageHandler(HoldBack);
}

TToolkitStart::~TToolkitStart() {
  qInstallMessageHandler(Previous);
  // Already formatted, so they are written directly and not through the restored handler.
  for (const QString& message : HeldBack) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
  HeldBack.clear();
}
