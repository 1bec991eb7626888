#pragma once

#include <exception>

#include "system.h"

bool IsOutOfMemory(std::exception_ptr Failure);
// The readable message of a failure.
UnicodeString FailureMessage(std::exception_ptr Failure);
