#pragma once

#include <cstddef>
#include <filesystem>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>

// The program's rules for running out of memory, all of them here: what room a step has (the
// headroom the system leaves, less the toolkit's margin and the reserve), how a step is refused
// before it starts (CheckMemoryFor, MemoryFits), how a run of steps is counted against the room
// it began with (TMemoryBudget), and the reserve held back for the one "Out of memory." box.
// The class library's dispatch and application show that box; the peers hand their widgets
// these checks, so no widget reaches up for them.

// What the one box says, whichever failure brought it: the program's refusal or the heap's.
inline constexpr char kOutOfMemoryMessage[] = "Out of memory.";

// Running out of memory, as the class library reports it. It is a std::bad_alloc, so the
// message loop's box says the same whichever of the two reached it.
class EOutOfMemory final : public std::bad_alloc {
 public:
  const char* what() const noexcept override { return kOutOfMemoryMessage; }
};

// What the system tells about the memory left to this process. Each is absent when unknown
// or unlimited.
struct TMemoryState {
  std::optional<std::size_t> AddressLimit = std::nullopt;  // RLIMIT_AS, bytes
  // The process's address space now, less its heap's free bytes.
  std::optional<std::size_t> AddressUsed = std::nullopt;
  std::optional<std::size_t> Available = std::nullopt;  // the system's MemAvailable, bytes
  std::optional<std::size_t> DataLimit = std::nullopt;  // RLIMIT_DATA, bytes
  // What that limit counts: the private writable mappings, less the heap's free bytes.
  std::optional<std::size_t> DataUsed = std::nullopt;
  // What the tightest memory controller of the process's control group and its ancestors
  // leaves: its limit less its use, the page cache it can drop counted as free.
  std::optional<std::size_t> GroupRoom = std::nullopt;
};

// Reads the state from the /proc and /sys found under Root ("/" for the real ones), with
// HeapFree bytes held free inside the process's heap.
TMemoryState ReadMemoryState(const std::filesystem::path& Root, std::size_t HeapFree);
TMemoryState CurrentMemoryState();
// Bytes a step may still take: the least that any limit leaves and the system has available;
// absent when nothing is known.
std::optional<std::size_t> Headroom(const TMemoryState& State);
// The MemAvailable line of /proc/meminfo, and the size field of /proc/self/statm.
std::optional<std::size_t> ParseMemAvailable(std::string_view Meminfo);
std::optional<std::size_t> ParseStatmSize(std::string_view Statm, std::size_t PageSize);

// Whether start-up left no room for any step, not even the toolkit's own painting.
bool NoRoomToRun();

// Refuses a step before it starts: throws EOutOfMemory when Bytes will not fit in the room a
// step has (the headroom less the toolkit's margin, and less the reserve while it is not held).
// Steps of up to 256 KiB are never refused. A step whose memory is taken inside the toolkit
// calls this first, with what it will take at its peak, as the toolkit cannot fail cleanly
// half-way.
void CheckMemoryFor(std::size_t Bytes);
bool MemoryFits(std::size_t Bytes);

// The product of counts and a cost in bytes, saturating instead of wrapping.
std::size_t BytesFor(std::size_t Count, std::size_t BytesEach);

// What a copy of a text made as plain text in the program's own code takes at its peak, in
// bytes of address space per code unit: the clipboard's copy, and the one UTF-8 form every
// request of another program is served from (3.6 measured at ten million units). Measured on
// the real program at a million units and rounded up for glibc's rounding of large blocks.
inline constexpr std::size_t kPlainTextCopyBytesPerUnit = 8;

// Counts the blocks a run of steps takes against the room there was when the run opened, so
// thousands of blocks cost one look at the system; outside a run each large block is checked
// against the room there is now. Runs nest; the outermost decides.
class TMemoryBudget final {
 public:
  void Open();
  void Close();
  // Whether a run is open with its room known, so blocks are counted.
  bool Counting() const { return FBudget.has_value(); }
  // Refuses a step of Bytes that would not fit, taking nothing.
  void Check(std::size_t Bytes) const;
  // Refuses it the same way, or counts it as taken.
  void Take(std::size_t Bytes);

 private:
  int FDepth = 0;
  std::optional<std::size_t> FBudget;
  std::size_t FTaken = 0;
};

// Takes room for Count elements with no check first, for blocks already counted against a
// budget (TMemoryBudget): a failure is an EOutOfMemory.
template <class C>
void ReserveExactly(C& Container, std::size_t Count) {
  try {
    Container.reserve(static_cast<typename C::size_type>(Count));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory();
  } catch (const std::length_error&) {
    throw EOutOfMemory();
  }
}

// Takes room for Count elements in a container of the program's own (std::u16string,
// std::vector, QString, ...) before anything is written to it: the check first, then the one
// large block, so a failure is an EOutOfMemory here and never half-way through the work.
template <class C>
void ReserveBlock(C& Container, std::size_t Count) {
  CheckMemoryFor(BytesFor(Count, sizeof(typename C::value_type)));
  ReserveExactly(Container, Count);
}

// A block of address space held back while the program runs and given up when memory runs
// out, so the error box can still be built and shown; taken again afterwards.
inline constexpr std::size_t kMemoryReserveBytes = 16u << 20;
// False when the block could not be taken; a later call tries again.
bool TakeMemoryReserve(std::size_t Bytes = kMemoryReserveBytes);
void ReleaseMemoryReserve();
bool MemoryReserveHeld();
