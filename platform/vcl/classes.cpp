#include "classes.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <new>
#include <string>

TComponent::TComponent(TComponent* AOwner)
    : FOwner(AOwner), FLoading(AOwner != nullptr && AOwner->Loading()) {
  if (FOwner) {
    FOwner->FComponents.push_back(this);
  }
}

TComponent::~TComponent() {
  DestroyComponents();
  if (FOwner) {
    std::erase(FOwner->FComponents, this);
  }
}

void TComponent::DestroyComponents() {
  // Each destructor shortens the vector, so the loop looks at its end afresh instead of holding an
  // iterator.
  while (!FComponents.empty()) {
    delete FComponents.back();  // removes itself from the list
  }
}

TComponent* TComponent::FindComponent(std::string_view Name) const {
  for (TComponent* c : FComponents) {
    if (c->FName == Name) {
      return c;
    }
  }
  return nullptr;
}

bool TComponent::SetProperty(std::string_view, const TLayoutValue&, TLayoutBinder&) {
  return false;
}

UnicodeString TStrings::Text() const {
  UnicodeString text;
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    text += Strings(i);
    text += u"\r\n";
  }
  return text;
}

void TStrings::BeginUpdate() {
  // Counted once the control has taken it, so a failure there leaves no bracket open.
  if (FUpdateCount == 0) {
    SetUpdateState(true);
  }
  ++FUpdateCount;
}

void TStrings::EndUpdate() {
  // An unmatched EndUpdate must not leave the counter below zero, where the next
  // BeginUpdate would no longer stop the redrawing.
  if (FUpdateCount == 0) {
    return;
  }
  if (--FUpdateCount == 0) {
    SetUpdateState(false);
  }
}

void TStrings::IndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void TStrings::OpenRoom(char16_t* Next, char16_t* End, int Index) {
  // Indexes stay ints and the count a uint32: the room ends before either would not.
  const auto size = std::min({static_cast<std::size_t>(End - Next),
                              static_cast<std::size_t>(std::numeric_limits<int>::max() - Index),
                              std::size_t{std::numeric_limits<std::uint32_t>::max()}});
  FRoom = Next;
  FRoomUsed = 0;
  FRoomSize = static_cast<std::uint32_t>(size);
  FRoomFirst = Index;
}

int TStrings::CloseRoom() {
  const int lines = RoomLines();
  FRoom = nullptr;
  FRoomUsed = 0;
  FRoomSize = 0;
  return lines;
}

UnicodeString TStringList::Strings(int Index) const {
  if (Index < 0 || Index >= Count()) {
    IndexError(Index);
  }
  // The last run whose first line is at or before Index.
  const auto run = std::prev(std::upper_bound(
      FRuns.begin(), FRuns.end(), Index, [](int i, const TRun& r) { return i < r.FirstLine; }));
  const std::size_t start =
      run->FirstUnit + static_cast<std::size_t>(Index - run->FirstLine) * run->Length;
  return UnicodeString(FUnits.get() + start, run->Length);
}

void TStringList::Clear() {
  CloseRoom();
  FSize = 0;
  FCount = 0;
  FRuns.clear();
}

void TStringList::Settle() {
  const int lines = CloseRoom();
  FSize += static_cast<std::size_t>(lines);
  FCount += lines;
}

int TStringList::AddLine(const UnicodeString& S) {
  // Room lines must be counted before FSize is used, or this line would overwrite them; closing
  // the room also drops its pointer into a buffer that may be replaced below.
  Settle();
  const std::size_t n = S.size();
  if (n > FCapacity - FSize) {
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(char16_t) - FSize) {
      throw std::bad_alloc();
    }
    // Doubling keeps the copying per line low on average: a full buffer of 64 units that needs one
    // more grows to 128.
    const std::size_t capacity = std::max({FSize + n, FCapacity * 2, std::size_t{64}});
    // If this throws, the old buffer and its lines are still in place.
    auto units = std::make_unique_for_overwrite<char16_t[]>(capacity);
    std::copy_n(FUnits.get(), FSize, units.get());
    FUnits = std::move(units);
    FCapacity = capacity;
  }
  if (FRuns.empty() || FRuns.back().Length != n) {
    FRuns.push_back({FSize, n, FCount});  // the one step that may still fail
  }
  std::copy_n(S.data(), n, FUnits.get() + FSize);
  FSize += n;
  const int index = FCount++;
  // The last run now has length 1, so lines written into the room simply extend it and need no run
  // of their own.
  if (n == 1) {
    OpenRoom(FUnits.get() + FSize, FUnits.get() + FCapacity, FCount);
  }
  return index;
}
