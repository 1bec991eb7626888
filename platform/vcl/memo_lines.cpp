#include "memo_lines.h"

#include <limits>

#include "memo_text.h"
#include "memory.h"

TMemoLines::TMemoLines(TMemoText& Text) : FText(Text) {}

TMemoLines::~TMemoLines() {
  FText.CloseListingRoom();  // the text outlives the lines, and must not call back into them
}

int TMemoLines::Count() const {
  const TMemoPos lines = FText.LineCount();
  const TMemoPos count = FText.LineLength(lines - 1) == 0 ? lines - 1 : lines;
  return static_cast<int>(std::min<TMemoPos>(count, std::numeric_limits<int>::max()));
}

UnicodeString TMemoLines::Strings(int Index) const {
  if (Index < 0 || Index >= Count()) {
    IndexError(Index);
  }
  return FText.Line(Index);
}

void TMemoLines::Clear() {
  FText.Clear();
}

int TMemoLines::AddLine(const UnicodeString& S) {
  const int index = static_cast<int>(FText.AppendListed(S));
  if (S.size() == 1) {
    if (const auto room =
            FText.OpenListingRoom([this] { return RoomLines(); }, [this] { return CloseRoom(); })) {
      OpenRoom(room->Next, room->End, index + 1);
    }
  }
  return index;
}

UnicodeString TMemoLines::Text() const {
  const TMemoPos count = Count();
  if (count == 0) {
    return {};
  }
  // From the line pieces, not the plain text: a line may hold LF units of its own.
  const TMemoFragment lines = FText.Fragment(0, FText.LineEnd(count - 1));
  UnicodeString text;
  ReserveBlock(text, lines.Units().size() + 2 * static_cast<std::size_t>(count));
  std::size_t at = 0;
  for (const TMemoLineRun& run : lines.Runs()) {
    for (std::uint32_t i = 0; i < run.Count; ++i) {
      text.append(lines.Units(), at, run.Length);
      text += u"\r\n";
      at += run.Length;
    }
  }
  return text;
}

void TMemoLines::SetUpdateState(bool Updating) {
  if (Updating) {
    FText.HoldChanges();
  } else {
    FText.ReleaseChanges();
  }
}
