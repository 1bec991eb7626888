// The floor of a listing: what it costs at least to write every unit of a text converted on
// its own (by a table of all 65,536 units, filled from the program's own conversion) and the
// one run of line lengths a listing of one-unit lines is, into fresh 4 KiB pages from the
// kernel (mapped, not faulted in ahead), and again into the same pages once they are warm.
// usage: listing_floor TEXT_UTF16LE REPS
// Prints "DIRECTION fresh|warm SECONDS" for each repetition, upper and lower.
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "case_listing/case_listing.h"

namespace {

using TClock = std::chrono::steady_clock;

struct TLineRun {  // as the memo keeps line lengths: a length and how many lines have it
  std::uint32_t Length;
  std::uint32_t Count;
};

// Units and their run, in one block of fresh pages.
struct TListing {
  char16_t* Units;
  TLineRun* Run;
  std::size_t Bytes;
};

TListing MapListing(std::size_t Count) {
  const std::size_t runAt =
      (Count * sizeof(char16_t) + alignof(TLineRun) - 1) & ~(alignof(TLineRun) - 1);
  const std::size_t bytes = runAt + sizeof(TLineRun);
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) {
    std::perror("listing_floor: mmap");
    std::exit(1);
  }
  madvise(block, bytes, MADV_NOHUGEPAGE);
  return {static_cast<char16_t*>(block),
          reinterpret_cast<TLineRun*>(static_cast<char*>(block) + runAt), bytes};
}

[[gnu::noinline]] void List(const std::vector<char16_t>& Text, const char16_t* Table,
                            TListing Listing) {
  char16_t* out = Listing.Units;
  for (const char16_t unit : Text) {
    *out++ = Table[unit];
  }
  *Listing.Run = {1, static_cast<std::uint32_t>(Text.size())};
}

double Seconds(TClock::duration Duration) {
  return std::chrono::duration<double>(Duration).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: listing_floor TEXT_UTF16LE REPS\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<char16_t> text(bytes.size() / 2);
  std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(text.size() * 2),
            reinterpret_cast<char*>(text.data()));
  const int reps = std::atoi(argv[2]);
  std::vector<char16_t> table(65536);
  unsigned long check = 0;
  for (const TCaseDirection direction : {cdUpper, cdLower}) {
    for (std::size_t u = 0; u < table.size(); ++u) {
      table[u] = ConvertCodeUnit(static_cast<char16_t>(u), direction);
    }
    const char* name = direction == cdUpper ? "upper" : "lower";
    for (int i = 0; i < reps; ++i) {
      const TClock::time_point start = TClock::now();
      const TListing listing = MapListing(text.size());
      List(text, table.data(), listing);
      const TClock::time_point fresh = TClock::now();
      List(text, table.data(), listing);
      const TClock::time_point warm = TClock::now();
      check += listing.Units[text.size() / 2] + listing.Run->Count;
      munmap(listing.Units, listing.Bytes);
      std::printf("%s fresh %.5f\n%s warm %.5f\n", name, Seconds(fresh - start), name,
                  Seconds(warm - fresh));
    }
  }
  return check == 0 ? 1 : 0;  // the listings are read, so they are written
}
