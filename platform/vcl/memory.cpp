#include "memory.h"

#include <malloc.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

namespace {

std::optional<std::size_t> Number(std::string_view Text) {
  const std::size_t start = Text.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    return std::nullopt;
  }
  std::size_t value = 0;
  const char* first = Text.data() + start;
  const auto [end, error] = std::from_chars(first, Text.data() + Text.size(), value);
  if (error != std::errc() || end == first) {
    return std::nullopt;
  }
  return value;
}

// The file Name in Folder. Joined as strings: the standard library's path join frees a block
// twice when its allocation fails.
std::string ReadSmallFile(std::string_view Folder, std::string_view Name) {
  std::string path;
  path.reserve(Folder.size() + 1 + Name.size());
  path.append(Folder).append("/").append(Name);
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Calls Each with every line of Text, without its line feed.
template <class F>
void ForEachLine(std::string_view Text, F Each) {
  for (std::size_t at = 0; at < Text.size();) {
    std::size_t end = Text.find('\n', at);
    if (end == std::string_view::npos) {
      end = Text.size();
    }
    Each(Text.substr(at, end - at));
    at = end + 1;
  }
}

// The number after Key on the line that starts with it, in kB when the line says so.
std::optional<std::size_t> Field(std::string_view Text, std::string_view Key) {
  std::optional<std::size_t> found;
  ForEachLine(Text, [&](std::string_view line) {
    if (found || !line.starts_with(Key)) {
      return;
    }
    const std::optional<std::size_t> value = Number(line.substr(Key.size()));
    if (value && line.ends_with(" kB")) {
      found = *value > std::numeric_limits<std::size_t>::max() / 1024
                  ? std::nullopt
                  : std::optional<std::size_t>(*value * 1024);
    } else {
      found = value;
    }
  });
  return found;
}

// A memory controller's limit that is no limit: "max" in version 2, a page-rounded 2^63 in
// version 1.
std::optional<std::size_t> GroupLimit(std::string_view Text) {
  const std::optional<std::size_t> limit = Number(Text);
  if (!limit || *limit >= (std::size_t{1} << 62)) {
    return std::nullopt;
  }
  return limit;
}

// What the control group Group under Top and each group above it leave, the least of them
// added to Room, read from the files the controller of that version names.
void AddGroupRoom(std::optional<std::size_t>& Room, std::string_view Top, std::string_view Group,
                  bool Version2) {
  const char* limitFile = Version2 ? "memory.max" : "memory.limit_in_bytes";
  const char* usedFile = Version2 ? "memory.current" : "memory.usage_in_bytes";
  const char* dropKey = Version2 ? "inactive_file " : "total_inactive_file ";
  const auto trim = [](std::string_view path) {
    while (!path.empty() && path.front() == '/') {
      path.remove_prefix(1);
    }
    while (!path.empty() && path.back() == '/') {
      path.remove_suffix(1);
    }
    return path;
  };
  std::string_view group = trim(Group);
  for (;;) {
    std::string folder(Top);
    if (!group.empty()) {
      folder.append("/").append(group);
    }
    const std::optional<std::size_t> limit = GroupLimit(ReadSmallFile(folder, limitFile));
    const std::optional<std::size_t> used = Number(ReadSmallFile(folder, usedFile));
    if (limit && used) {
      const std::size_t droppable =
          Field(ReadSmallFile(folder, "memory.stat"), dropKey).value_or(0);
      const std::size_t held = *used > droppable ? *used - droppable : 0;
      const std::size_t left = *limit > held ? *limit - held : 0;
      Room = Room ? std::min(*Room, left) : left;
    }
    if (group.empty()) {
      break;
    }
    const std::size_t slash = group.rfind('/');
    group = trim(group.substr(0, slash == std::string_view::npos ? 0 : slash));
  }
}

void* ReserveAddress = nullptr;
std::size_t ReserveSize = 0;

// What the toolkit takes after any step, in no code of the program's: the next repaint's
// buffers and the stacks of the helper threads its painter starts, which it waits for.
constexpr std::size_t kToolkitMarginBytes = 8u << 20;

// Steps this small are never refused: they come from the heap's free space, and refusing
// them would leave a program whose memory is short unable to do anything at all.
constexpr std::size_t kSmallStepBytes = 256u << 10;

// The headroom a step may use: less the toolkit's margin, and less the reserve while it is not
// held, as the next error box will need that much.
std::optional<std::size_t> RoomForSteps() {
  std::optional<std::size_t> room = Headroom(CurrentMemoryState());
  if (room) {
    const std::size_t keep = kToolkitMarginBytes + (MemoryReserveHeld() ? 0 : kMemoryReserveBytes);
    room = *room > keep ? *room - keep : 0;
  }
  return room;
}

}  // namespace

std::optional<std::size_t> ParseMemAvailable(std::string_view Meminfo) {
  return Field(Meminfo, "MemAvailable:");
}

std::optional<std::size_t> ParseStatmSize(std::string_view Statm, std::size_t PageSize) {
  const std::optional<std::size_t> pages = Number(Statm);
  if (!pages) {
    return std::nullopt;
  }
  return BytesFor(*pages, PageSize);
}

TMemoryState ReadMemoryState(const std::filesystem::path& Root, std::size_t HeapFree) {
  // Memory the heap holds free is taken but there to reuse: a memo cleared gives back its
  // blocks to the heap, not to the system.
  const auto lessFree = [HeapFree](std::optional<std::size_t> used) {
    return used && *used > HeapFree ? std::optional<std::size_t>(*used - HeapFree) : used;
  };
  TMemoryState state;
  const std::string& root = Root.native();
  const std::string limits = ReadSmallFile(root, "proc/self/limits");
  const std::string status = ReadSmallFile(root, "proc/self/status");
  // The soft limit is the first number on its line; "unlimited" is none.
  state.AddressLimit = Field(limits, "Max address space");
  state.AddressUsed = lessFree(Field(status, "VmSize:"));
  state.DataLimit = Field(limits, "Max data size");
  state.DataUsed = lessFree(Field(status, "VmData:"));
  state.Available = ParseMemAvailable(ReadSmallFile(root, "proc/meminfo"));
  // "0::/path" names the group of version 2; "N:memory:/path" (controllers listed with
  // commas) the memory controller's group of version 1.
  ForEachLine(ReadSmallFile(root, "proc/self/cgroup"), [&](std::string_view line) {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) {
      return;
    }
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view group = line.substr(second + 1);
    if (line.starts_with("0::")) {
      AddGroupRoom(state.GroupRoom, root + "/sys/fs/cgroup", group, true);
    } else {
      for (std::size_t at = 0; at <= controllers.size();) {
        std::size_t end = controllers.find(',', at);
        end = end == std::string_view::npos ? controllers.size() : end;
        if (controllers.substr(at, end - at) == "memory") {
          AddGroupRoom(state.GroupRoom, root + "/sys/fs/cgroup/memory", group, false);
        }
        at = end + 1;
      }
    }
  });
  return state;
}

TMemoryState CurrentMemoryState() {
  return ReadMemoryState("/", mallinfo2().fordblks);
}

std::optional<std::size_t> Headroom(const TMemoryState& State) {
  std::optional<std::size_t> room;
  const auto least = [&room](std::optional<std::size_t> left) {
    if (left) {
      room = room ? std::min(*room, *left) : *left;
    }
  };
  const auto leftUnder = [](std::optional<std::size_t> limit, std::optional<std::size_t> used) {
    return limit && used ? std::optional<std::size_t>(*limit > *used ? *limit - *used : 0)
                         : std::nullopt;
  };
  least(leftUnder(State.AddressLimit, State.AddressUsed));
  least(leftUnder(State.DataLimit, State.DataUsed));
  least(State.GroupRoom);
  least(State.Available);
  return room;
}

bool NoRoomToRun() {
  const std::optional<std::size_t> room = RoomForSteps();
  return room && *room == 0;
}

bool MemoryFits(std::size_t Bytes) {
  if (Bytes <= kSmallStepBytes) {
    return true;
  }
  const std::optional<std::size_t> room = RoomForSteps();
  return !room || Bytes <= *room;
}

void CheckMemoryFor(std::size_t Bytes) {
  if (!MemoryFits(Bytes)) {
    throw EOutOfMemory();
  }
}

void TMemoryBudget::Open() {
  if (FDepth == 0) {
    FBudget = RoomForSteps();  // reads the system's files: counted only once it has
    FTaken = 0;
  }
  ++FDepth;
}

void TMemoryBudget::Close() {
  if (FDepth > 0 && --FDepth == 0) {
    FBudget.reset();
  }
}

void TMemoryBudget::Check(std::size_t Bytes) const {
  if (!FBudget) {
    CheckMemoryFor(Bytes);
    return;
  }
  // Written so that a saturated count cannot wrap round to a small one.
  const std::size_t limit = std::max(*FBudget, kSmallStepBytes);
  if (FTaken > limit || Bytes > limit - FTaken) {
    throw EOutOfMemory();
  }
}

void TMemoryBudget::Take(std::size_t Bytes) {
  Check(Bytes);
  if (FBudget) {
    FTaken += Bytes;
  }
}

std::size_t BytesFor(std::size_t Count, std::size_t BytesEach) {
  if (BytesEach != 0 && Count > std::numeric_limits<std::size_t>::max() / BytesEach) {
    return std::numeric_limits<std::size_t>::max();
  }
  return Count * BytesEach;
}

bool TakeMemoryReserve(std::size_t Bytes) {
  if (ReserveAddress) {
    return true;
  }
  // Mapped but never touched: it costs address space and commit charge, which is what runs
  // out, and no resident memory.
  void* block = mmap(nullptr, Bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    return false;
  }
  ReserveAddress = block;
  ReserveSize = Bytes;
  return true;
}

void ReleaseMemoryReserve() {
  if (ReserveAddress) {
    munmap(ReserveAddress, ReserveSize);
    ReserveAddress = nullptr;
    ReserveSize = 0;
  }
}

bool MemoryReserveHeld() {
  return ReserveAddress != nullptr;
}
