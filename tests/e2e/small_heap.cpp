// A test build's heap in which the program's own code can hold no more than 320 KiB in blocks
// of 32 KiB or more, as when memory runs out: a request beyond it fails with std::bad_alloc.
// A listing of 200,000 lines makes one part-way through (the memo's 64 KiB blocks of units for
// 163,840 of them fit, not seven), while a copy of what it listed, sent a small piece at a time,
// still fits once the listing is over. Requests from the toolkit's libraries are left alone: they are built
// without exceptions, so no program survives a failure inside them.
#include <cstdlib>
#include <new>

extern "C" char __executable_start;  // the executable's code, as the linker lays it out
extern "C" char etext;

namespace {

constexpr std::size_t kLarge = 32 * 1024;
constexpr std::size_t kBudget = 320 * 1024;
// Before every block: what it counts against the budget, and room for any alignment.
constexpr std::size_t kHeader = 16;

std::size_t Held = 0;  // the program's one thread allocates from its own code

bool FromOwnCode(const void* caller) {
  return caller >= &__executable_start && caller < &etext;
}

}  // namespace

void* operator new(std::size_t size) {
  const bool counted = size >= kLarge && FromOwnCode(__builtin_return_address(0));
  if (counted && Held + size > kBudget) {
    throw std::bad_alloc();
  }
  auto* raw = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (!raw) {
    throw std::bad_alloc();
  }
  *reinterpret_cast<std::size_t*>(raw) = counted ? size : 0;
  Held += counted ? size : 0;
  return raw + kHeader;
}

void operator delete(void* block) noexcept {
  if (!block) {
    return;
  }
  auto* raw = static_cast<unsigned char*>(block) - kHeader;
  Held -= *reinterpret_cast<std::size_t*>(raw);
  std::free(raw);
}
void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}
