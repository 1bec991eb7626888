/*
 * Replaces the program's global operator new and delete with malloc and free, and can make one
 * chosen allocation throw. Constructing a TFailingAllocation resets the shared counters and arms
 * FailAt; the forms of new here then count in Allocate until that number is reached, and the
 * destructor disarms it. The state is global, so a second live object would overwrite the count of
 * the first.
 */
#include "failing_allocations.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t FailAt = 0;  // 0: nothing fails
std::size_t Made = 0;
bool FailedOne = false;

void* Allocate(std::size_t Size) {
  // Counts only while armed. With FailAt 3, calls 1 and 2 pass, call 3 throws, and call 4 passes
  // because the test is for equality.
  if (FailAt != 0 && ++Made == FailAt) {
    FailedOne = true;
    throw std::bad_alloc();
  }
  // malloc(0) may return null, which would read as running out of memory, so an empty request
  // takes one byte.
  if (void* block = std::malloc(Size == 0 ? 1 : Size)) {
    return block;
  }
  throw std::bad_alloc();
}

}  // namespace

TFailingAllocation::TFailingAllocation(std::size_t At) {
  Made = 0;
  FailedOne = false;
  FailAt = At;
}

TFailingAllocation::~TFailingAllocation() {
  FailAt = 0;
}

bool TFailingAllocation::Failed() const {
  return FailedOne;
}

// Each new has its delete here too, so a sanitizer that watches both sees them paired.
void* operator new(std::size_t Size) {
  return Allocate(Size);
}
void* operator new[](std::size_t Size) {
  return Allocate(Size);
}
void* operator new(std::size_t Size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(Size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t Size, const std::nothrow_t& Tag) noexcept {
  return operator new(Size, Tag);
}
void operator delete(void* Block) noexcept {
  std::free(Block);
}
void operator delete[](void* Block) noexcept {
  std::free(Block);
}
void operator delete(void* Block, std::size_t) noexcept {
  std::free(Block);
}
void operator delete[](void* Block, std::size_t) noexcept {
  std::free(Block);
}
void operator delete(void* Block, const std::nothrow_t&) noexcept {
  std::free(Block);
}
void operator delete[](void* Block, const std::nothrow_t&) noexcept {
  std::free(Block);
}
