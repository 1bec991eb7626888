#include "widgetset.h"

#include <cstdio>

namespace {
TWidgetSet* CurrentWidgetSet = nullptr;
TExceptionHandler CurrentExceptionHandler;

void ReportToStderr(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "unhandled failure: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "unhandled failure\n");
  }
}
}  // namespace

TWidgetSet* WidgetSet() {
  return CurrentWidgetSet;
}
void SetWidgetSet(TWidgetSet* Set) {
  CurrentWidgetSet = Set;
}

void SetExceptionHandler(TExceptionHandler Handler) {
  CurrentExceptionHandler = std::move(Handler);
}

void DispatchUserEvent(const std::function<void()>& Action) {
  try {
    Action();
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    if (CurrentExceptionHandler) {
      CurrentExceptionHandler(failure);
    } else {
      ReportToStderr(failure);
    }
  }
}
