/*
 * Sorts a failure by rethrowing it; bad_alloc is caught ahead of its base std::exception, or its
 * own what() would replace the fixed out-of-memory text.
 */
#include "failure_message.h"

#include <new>

#include "memory.h"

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
    return FromUtf8(kOutOfMemoryMessage);
  } catch (const std::exception& e) {
    return FromUtf8(e.what());
  } catch (...) {
    return u"An unknown failure.";
  }
}
