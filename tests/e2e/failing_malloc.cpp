// Preloaded into the real program: once armed by SIGUSR1 (SIGUSR2 disarms it), every Nth allocation
// of at least a given size fails, as when another thread has just taken the address space. The
// heap's own entry points are called underneath, so nothing here allocates.
//   CASELIST_FAIL_EVERY  N (default 4)
//   CASELIST_FAIL_OVER   the least size counted, in bytes (default 65536)
//   CASELIST_FAIL_ARMED  1 to arm it from the start, as under a debugger
//   CASELIST_FAIL_TRACE  1 to print the stack of each allocation failed, to find its caller
// At exit it says on stderr how many allocations it failed; a death by a fault or an abort
// prints its stack there too, so that a crash on a machine with no core dumps names its place.
#include <execinfo.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
}

namespace {

std::atomic<bool> Armed{false};
std::atomic<unsigned long> Counted{0};
std::atomic<unsigned long> Failed{0};
unsigned long Every = 4;
std::size_t Over = 65536;
bool Trace = false;

unsigned long Setting(const char* Name, unsigned long Default) {
  const char* text = std::getenv(Name);
  return text && *text ? std::strtoul(text, nullptr, 10) : Default;
}

void Arm(int Signal) {
  Armed.store(Signal == SIGUSR1);
}

void Say(const char* Text, std::size_t Length) {
  if (write(STDERR_FILENO, Text, Length) < 0) {
    return;
  }
}

// Runs once (the action is reset first), then dies of the signal as it would have.
void Died(int Signal) {
  char line[128];
  const int n = std::snprintf(
      line, sizeof line, "failing_malloc: died of signal %d with %lu of %lu failed; its stack:\n",
      Signal, Failed.load(), Counted.load());
  if (n > 0) {
    Say(line, static_cast<std::size_t>(n));
  }
  void* frames[48];
  backtrace_symbols_fd(frames, backtrace(frames, 48), STDERR_FILENO);
  raise(Signal);
}

__attribute__((constructor)) void Start() {
  Every = Setting("CASELIST_FAIL_EVERY", Every);
  Over = Setting("CASELIST_FAIL_OVER", Over);
  Armed.store(Setting("CASELIST_FAIL_ARMED", 0) == 1);
  Trace = Setting("CASELIST_FAIL_TRACE", 0) == 1;
  void* frames[1];
  backtrace(frames, 1);  // loads what it needs now, not inside a failing allocation or a fault
  struct sigaction action {};
  action.sa_handler = Arm;
  sigaction(SIGUSR1, &action, nullptr);
  sigaction(SIGUSR2, &action, nullptr);
  struct sigaction death {};
  death.sa_handler = Died;
  death.sa_flags = SA_RESETHAND;
  for (const int fatal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
    sigaction(fatal, &death, nullptr);
  }
}

__attribute__((destructor)) void Report() {
  char line[96];
  const int n = std::snprintf(line, sizeof line, "failing_malloc: %lu of %lu failed\n",
                              Failed.load(), Counted.load());
  if (n > 0) {
    Say(line, static_cast<std::size_t>(n));
  }
}

bool Fails(std::size_t Size) {
  if (Size < Over || !Armed.load(std::memory_order_relaxed) || Every == 0) {
    return false;
  }
  if (++Counted % Every != 0) {
    return false;
  }
  ++Failed;
  if (Trace) {
    void* frames[24];
    const int count = backtrace(frames, 24);
    static const char header[] = "failing_malloc: failed here\n";
    Say(header, sizeof header - 1);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
  }
  errno = ENOMEM;
  return true;
}

}  // namespace

extern "C" {

void* malloc(std::size_t Size) {
  return Fails(Size) ? nullptr : __libc_malloc(Size);
}

void* calloc(std::size_t Count, std::size_t Size) {
  const std::size_t bytes = Size != 0 && Count > static_cast<std::size_t>(-1) / Size
                                ? static_cast<std::size_t>(-1)
                                : Count * Size;
  return Fails(bytes) ? nullptr : __libc_calloc(Count, Size);
}

void* realloc(void* Block, std::size_t Size) {
  return Fails(Size) ? nullptr : __libc_realloc(Block, Size);
}

void* memalign(std::size_t Alignment, std::size_t Size) {
  return Fails(Size) ? nullptr : __libc_memalign(Alignment, Size);
}

void* aligned_alloc(std::size_t Alignment, std::size_t Size) {
  return memalign(Alignment, Size);
}

int posix_memalign(void** Out, std::size_t Alignment, std::size_t Size) {
  if (Fails(Size)) {
    return ENOMEM;
  }
  void* block = __libc_memalign(Alignment, Size);
  if (!block) {
    return ENOMEM;
  }
  *Out = block;
  return 0;
}

}  // extern "C"
