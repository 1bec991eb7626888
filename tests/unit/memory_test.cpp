/*
 * Checks how much memory the process may still take, from the bottom up: the parsers on literal
 * text, the smallest room over a filled-in state, then the same over a state read from fake
 * folders under a temporary root. The last two tests set a real RLIMIT_AS, so they run in
 * death-test children and the limit ends with the child. There a fault is counted and printed, and
 * the exit status carries the verdict to the parent. Both children measure the address space in
 * use before setting the limit relative to it, so the room does not depend on the size of the test
 * binary.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "platform/vcl/budgeted_strings.h"
#include "platform/vcl/memory.h"

namespace {

// The type is std::size_t so that 7000 * MiB, which is above 2^32, is computed in 64 bits on a
// 64-bit build; in unsigned int it would wrap.
constexpr std::size_t MiB = 1u << 20;

// AddressSanitizer maps its own memory as it goes and stops the process when a limit on the
// address space refuses it, so the tests under a real limit run on the plain build only.
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_UNDER_ADDRESS_LIMIT() GTEST_SKIP() << "no address-space limit under the sanitizer"
#else
// GTEST_SKIP returns from the function it stands in, so the macro belongs in the test body, ahead
// of the child's lambda. This branch leaves a statement without effect for the semicolon to end.
#define SKIP_UNDER_ADDRESS_LIMIT() (void)0
#endif

TEST(Memory, ReadsMemAvailableAndTheAddressSpaceInUse) {
  const std::string meminfo =
      "MemTotal:       24000000 kB\nMemFree:          100000 kB\nMemAvailable:    2000000 kB\n";
  EXPECT_EQ(ParseMemAvailable(meminfo), 2000000ull * 1024);
  EXPECT_EQ(ParseMemAvailable("MemTotal: 5 kB\n"), std::nullopt) << "an old kernel has none";
  EXPECT_EQ(ParseMemAvailable("MemAvailable: lots\n"), std::nullopt);
  // 20 digits go beyond 2^64 - 1: a number that does not fit yields no value, not a wrapped or
  // clamped one.
  EXPECT_EQ(ParseMemAvailable("MemAvailable: 99999999999999999999 kB\n"), std::nullopt);
  // The first field counts pages, hence the page size: 153600 * 4096 = 629145600 bytes, which is
  // 600 MiB.
  EXPECT_EQ(ParseStatmSize("153600 7000 3000 1 0 9000 0\n", 4096), 600 * MiB);
  EXPECT_EQ(ParseStatmSize("", 4096), std::nullopt);
}

TEST(Memory, HeadroomIsTheSmallerOfTheLimitLeftAndWhatIsAvailable) {
  struct TCase {
    const char* Name;
    TMemoryState State;
    // Empty means that no bound is known, which differs from 0, where a bound is known and nothing
    // is left of it.
    std::optional<std::size_t> Room;
  };
  // Members a case leaves out must not hold the room down. Over the limit, 500 - 600 has to give
  // 0, since an unsigned difference would wrap to a huge room. With both limits set, 700 - 600 =
  // 100 and 300 - 270 = 30, so 30 MiB is expected.
  const std::vector<TCase> cases{
      {"limit tighter",
       {.AddressLimit = 700 * MiB, .AddressUsed = 600 * MiB, .Available = 4000 * MiB},
       100 * MiB},
      {"system tighter",
       {.AddressLimit = 7000 * MiB, .AddressUsed = 600 * MiB, .Available = 50 * MiB},
       50 * MiB},
      {"over the limit",
       {.AddressLimit = 500 * MiB, .AddressUsed = 600 * MiB, .Available = 4000 * MiB},
       0},
      {"no limit", {.Available = 80 * MiB}, 80 * MiB},
      {"data tighter than the address space",
       {.AddressLimit = 700 * MiB,
        .AddressUsed = 600 * MiB,
        .DataLimit = 300 * MiB,
        .DataUsed = 270 * MiB},
       30 * MiB},
      {"the group tightest", {.Available = 4000 * MiB, .GroupRoom = 5 * MiB}, 5 * MiB},
      {"nothing known", {}, std::nullopt},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(Headroom(c.State), c.Room) << c.Name;
  }
  // In 64 bits (2^63 - 1) * 3 would wrap to 2^63 - 3, less than the true product; the largest
  // value stands for a size that cannot be had.
  EXPECT_EQ(BytesFor(std::numeric_limits<std::size_t>::max() / 2, 3),
            std::numeric_limits<std::size_t>::max())
      << "saturates";
}

// Inside a run the blocks taken are counted, and a step is measured against what is left of
// the run's room: one whose count saturated is refused however much was taken before it.
TEST(Memory, ABudgetRefusesAStepBeyondWhatIsLeftOfItsRoom) {
  TMemoryBudget budget;
  budget.Open();
  ASSERT_TRUE(budget.Counting()) << "the system tells the memory available";
  budget.Take(MiB);
  EXPECT_NO_THROW(budget.Check(MiB));
  // Adding to what was taken would wrap here: MiB plus the largest value is MiB - 1, which would
  // seem to fit. The step has to be compared with the room left, not summed first.
  EXPECT_THROW(budget.Check(std::numeric_limits<std::size_t>::max()), EOutOfMemory);
  EXPECT_THROW(budget.Take(BytesFor(std::numeric_limits<std::size_t>::max() / 2, 3)), EOutOfMemory);
  budget.Close();
  EXPECT_FALSE(budget.Counting());
}

// Every limit the system sets, read from fake /proc and /sys folders: the room is what the
// tightest leaves.
TEST(Memory, TheTightestLimitOfTheSystemIsTheRoom) {
  struct TCase {
    const char* Name;
    std::vector<std::pair<const char*, std::string>> Files;
    // Bytes the heap holds but has not handed out. They are already in the address space in use,
    // yet new blocks can come from them, so they add to the room.
    std::size_t HeapFree;
    std::optional<std::size_t> Room;
  };
  // Only the soft limits vary; the hard ones stay unlimited, so a reader that took the wrong
  // column would find no limit. The address limit is the first argument but the second line of
  // data.
  const auto limits = [](const char* address, const char* data) {
    return std::string(
               "Limit                     Soft Limit           Hard Limit           Units\n"
               "Max data size             ") +
           data + "            unlimited            bytes\nMax address space         " + address +
           "            unlimited            bytes\n";
  };
  // 512000 kB is 500 MiB of address space and 204800 kB is 200 MiB of data. The peak is larger
  // than both, so reading it by mistake would change the results.
  const std::string status = "VmPeak:\t  900000 kB\nVmSize:\t  512000 kB\nVmData:\t  204800 kB\n";
  const std::string meminfo = "MemAvailable:    4096000 kB\n";
  const auto bytes = [](std::size_t n) { return std::to_string(n) + "\n"; };
  // The limits are in bytes: 629145600 is 600 MiB, which leaves 100 above the 500 in use, or 150
  // with 50 free in the heap; 230686720 is 220 MiB and leaves 20 above the data. For the group
  // with page cache, 300 - (250 - 30) = 80. A parent group limits its children too: 1000 - 960 =
  // 40 decides although the child says "max".
  const std::vector<TCase> cases{
      {"nothing limited: the system's available memory",
       {{"proc/self/limits", limits("unlimited", "unlimited")},
        {"proc/self/status", status},
        {"proc/meminfo", meminfo}},
       0,
       4000 * MiB},
      {"nothing readable", {}, 0, std::nullopt},
      {"the address space",
       {{"proc/self/limits", limits("629145600", "unlimited")},
        {"proc/self/status", status},
        {"proc/meminfo", meminfo}},
       0,
       100 * MiB},
      {"the address space, the heap's free bytes counted as room",
       {{"proc/self/limits", limits("629145600", "unlimited")}, {"proc/self/status", status}},
       50 * MiB,
       150 * MiB},
      {"the data segment, tighter than the address space",
       {{"proc/self/limits", limits("629145600", "230686720")}, {"proc/self/status", status}},
       0,
       20 * MiB},
      {"over the data limit",
       {{"proc/self/limits", limits("unlimited", "104857600")}, {"proc/self/status", status}},
       0,
       0},
      {"a group of version 2, its dropped page cache counted free",
       {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"sys/fs/cgroup/user.slice/app.scope/memory.max", bytes(300 * MiB)},
        {"sys/fs/cgroup/user.slice/app.scope/memory.current", bytes(250 * MiB)},
        {"sys/fs/cgroup/user.slice/app.scope/memory.stat",
         "anon 1000\nfile 2000\ninactive_file " + std::to_string(30 * MiB) + "\n"},
        {"sys/fs/cgroup/user.slice/memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/memory.current", bytes(900 * MiB)}},
       0,
       80 * MiB},
      {"a group of version 2 whose parent is tighter",
       {{"proc/self/cgroup", "0::/user.slice/app.scope\n"},
        {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/app.scope/memory.current", bytes(250 * MiB)},
        {"sys/fs/cgroup/user.slice/memory.max", bytes(1000 * MiB)},
        {"sys/fs/cgroup/user.slice/memory.current", bytes(960 * MiB)},
        {"proc/meminfo", meminfo}},
       0,
       40 * MiB},
      {"a group of version 2 over its limit",
       {{"proc/self/cgroup", "0::/a\n"},
        {"sys/fs/cgroup/a/memory.max", bytes(100 * MiB)},
        {"sys/fs/cgroup/a/memory.current", bytes(101 * MiB)}},
       0,
       0},
      {"the memory controller of version 1 beside others",
       {{"proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/a/b\n0::/\n"},
        {"sys/fs/cgroup/memory/a/b/memory.limit_in_bytes", bytes(500 * MiB)},
        {"sys/fs/cgroup/memory/a/b/memory.usage_in_bytes", bytes(450 * MiB)},
        {"sys/fs/cgroup/memory/a/b/memory.stat", "cache 5\ntotal_inactive_file 0\n"},
        {"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/memory.usage_in_bytes", bytes(2000 * MiB)}},
       0,
       50 * MiB},
      {"a group whose folder is not there (a container's own root): the top's limit",
       {{"proc/self/cgroup", "0::/outside/of/here\n"},
        {"sys/fs/cgroup/memory.max", bytes(700 * MiB)},
        {"sys/fs/cgroup/memory.current", bytes(600 * MiB)}},
       0,
       100 * MiB},
      {"every kind at once, the group tightest",
       {{"proc/self/limits", limits("1048576000", "524288000")},
        {"proc/self/status", status},
        {"proc/meminfo", meminfo},
        {"proc/self/cgroup", "0::/a\n"},
        {"sys/fs/cgroup/a/memory.max", bytes(100 * MiB)},
        {"sys/fs/cgroup/a/memory.current", bytes(90 * MiB)}},
       0,
       10 * MiB},
      {"unreadable numbers are no limit",
       {{"proc/self/limits", limits("lots", "unlimited")},
        {"proc/self/status", "VmSize: many kB\n"},
        {"proc/self/cgroup", "garbage\n0::/a\n"},
        {"sys/fs/cgroup/a/memory.max", "-5\n"},
        {"sys/fs/cgroup/a/memory.current", "12\n"}},
       0,
       std::nullopt},
  };
  int serial = 0;
  for (const TCase& c : cases) {
    // The process id and the serial keep the folders of parallel runs and of the cases apart, so
    // no file of one case is read in another.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("memory_test_" + std::to_string(getpid()) + "_" + std::to_string(serial++));
    for (const auto& [path, text] : c.Files) {
      std::filesystem::create_directories((root / path).parent_path());
      // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
      // file before ReadMemoryState opens it.
      std::ofstream(root / path) << text;
    }
    // A case without files creates no root at all, so the reader also meets a folder that does not
    // exist. EXPECT, unlike ASSERT, goes on to the removal below after a mismatch.
    EXPECT_EQ(Headroom(ReadMemoryState(root, c.HeapFree)), c.Room) << c.Name;
    std::filesystem::remove_all(root);
  }
}

// A death test's child reports each fault on stderr, which the test shows when the child's
// status is not 0.
struct TFaults {
  int Count = 0;
  void operator()(const char* What) {
    std::fprintf(stderr, "fault: %s\n", What);
    ++Count;
  }
  // _exit ends the child at once, without the exit handlers and static destructors inherited from
  // the test program. Status 0 is given only when no fault was counted.
  [[noreturn]] void Exit() const { _exit(Count == 0 ? 0 : 1); }
};

// Under a real address-space limit, in a child so the limit stays there: a step that does not
// fit is refused before it starts, one that fits is not, and the reserve gives its room back.
TEST(MemoryDeathTest, UnderAnAddressSpaceLimitLargeStepsAreRefusedUpFront) {
  SKIP_UNDER_ADDRESS_LIMIT();
  const auto child = [] {
    TFaults fault;
    const auto used = ParseStatmSize(
        [] {
          // 64 bytes are enough for the first number, the only one used; the string is then cut to
          // what fread delivered.
          std::string s(64, '\0');
          FILE* f = std::fopen("/proc/self/statm", "r");
          s.resize(std::fread(s.data(), 1, s.size(), f));
          std::fclose(f);
          return s;
        }(),
        static_cast<std::size_t>(sysconf(_SC_PAGESIZE)));
    const rlimit limit{*used + 256 * MiB, *used + 256 * MiB};
    setrlimit(RLIMIT_AS, &limit);
    try {
      CheckMemoryFor(512 * MiB);
      fault("a step larger than the limit was let through");
    } catch (const EOutOfMemory& e) {
      if (std::string(e.what()) != "Out of memory.") {
        fault("the refusal's message");
      }
    }
    try {
      CheckMemoryFor(16 * MiB);
      std::u16string text;
      ReserveBlock(text, 8 * MiB);  // 16 MiB of units, taken in one block
      if (text.capacity() < 8 * MiB) {
        fault("a block that fits came out short");
      }
      std::vector<char> huge;
      // 400 MiB exceeds the whole 256 MiB of room. The exception also destroys text, so its 16 MiB
      // block is released before the headroom is measured below.
      ReserveBlock(huge, 400 * MiB);
      fault("a block larger than the limit was let through");
    } catch (const EOutOfMemory&) {
    }
    // The baseline for the reserve. From 240 MiB, for example, holding 64 must leave at most 176,
    // and releasing it must bring back at least 239.
    const std::size_t before = *Headroom(CurrentMemoryState());
    if (!TakeMemoryReserve(64 * MiB) || !MemoryReserveHeld() ||
        *Headroom(CurrentMemoryState()) > before - 64 * MiB) {
      fault("the reserve was not held");
    }
    ReleaseMemoryReserve();
    if (MemoryReserveHeld() || *Headroom(CurrentMemoryState()) < before - MiB) {
      fault("the reserve's room was not given back");
    }
    // 300 MiB cannot fit in a room of 256. The refusal is a false result here, not an exception,
    // and nothing may stay held.
    if (TakeMemoryReserve(300 * MiB) || MemoryReserveHeld()) {
      fault("a reserve larger than the limit leaves was held");
    }
    fault.Exit();
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

// A listing into lines whose widget takes 16 KiB a line, with 256 MiB left: it stops with
// EOutOfMemory at a step boundary before going beyond, and what it added before stays.
// Outside a bracket nothing is counted.
TEST(MemoryDeathTest, BudgetedLinesStopBeforeTheWidgetWouldRunOut) {
  SKIP_UNDER_ADDRESS_LIMIT();
  const auto child = [] {
    TFaults fault;
    const std::size_t room = 256 * MiB;
    // Measured before the lines below are added, so address space they leave in use counts against
    // the room.
    const std::size_t used = *CurrentMemoryState().AddressUsed;
    const rlimit limit{used + room, used + room};
    TStringList inner;
    TBudgetedStrings lines(inner, 16 * 1024);
    // At 16 KiB a line these would come to 312.5 MiB, more than the room, yet they pass because
    // counting starts only with BeginUpdate.
    for (int i = 0; i < 20000; ++i) {
      lines.Add(u"x");  // no bracket: no limit yet either
    }
    setrlimit(RLIMIT_AS, &limit);
    lines.Clear();
    std::size_t added = 0;
    lines.BeginUpdate();
    try {
      // A line that throws skips the increment, so added is the number of lines that went in. The
      // upper bound ends the loop if no refusal comes.
      for (; added < 100000; ++added) {
        lines.Add(u"x");
      }
      fault("the listing never stopped");
    } catch (const EOutOfMemory&) {
    }
    // The exception does not close the bracket; this call does, and the check of inner's
    // UpdateCount below depends on it.
    lines.EndUpdate();
    const std::size_t fits = room / (16 * 1024);  // 16384, less what the process took since
    // The stop has to fall on a whole batch, not above what fits and less than or equal to two
    // batches below it, which leaves slack for memory used since the measurement.
    if (added % TBudgetedStrings::kBatchLines != 0 || added > fits ||
        added + 2 * TBudgetedStrings::kBatchLines < fits) {
      fault("the listing stopped at the wrong place");
    }
    if (static_cast<std::size_t>(inner.Count()) != added || inner.UpdateCount() != 0) {
      fault("lines were lost or the bracket was left open");
    }
    fault.Exit();
  };
  EXPECT_EXIT(child(), testing::ExitedWithCode(0), "");
}

}  // namespace
