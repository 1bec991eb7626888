#include "failure_message.h"

#include <new>

bool IsOutOfMemory(std::exception_ptr Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

UnicodeString FailureMessage(std::exception_ptr Failure) {
  try {
    std::rethrow_exception(Failure);
  } catch (const std::bad_alloc&) {
    return u"Out of memory.";
  } catch (const std::exception& e) {
    return FromUtf8(e.what());
  } catch (...) {
    return u"An unknown failure.";
  }
}
