// A test build's heap in which the program's own code can get no block larger than 256 KiB,
// as when memory runs out: such a request fails with std::bad_alloc. A listing of more than
// 65,536 lines makes one part-way through. Requests from the toolkit's libraries are left
// alone: they are built without exceptions, so no program survives a failure inside them.
#include <cstdlib>
#include <new>

extern "C" char __executable_start;  // the executable's code, as the linker lays it out
extern "C" char etext;

namespace {

constexpr std::size_t kLargest = 256 * 1024;

bool FromOwnCode(const void* caller) {
  return caller >= &__executable_start && caller < &etext;
}

}  // namespace

void* operator new(std::size_t size) {
  if (size > kLargest && FromOwnCode(__builtin_return_address(0))) {
    throw std::bad_alloc();
  }
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
  std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
  std::free(block);
}
