#include "memo_history.h"

#include <algorithm>
#include <utility>

#include "memory.h"

namespace {

bool KeyInserts(const TMemoRecord& R) {
  return R.Kind == TMemoEdit::meTyping && R.Removed.Length() == 0 && R.Added.LineCount() == 1 &&
         R.Added.Length() > 0;
}

bool KeyRemoves(const TMemoRecord& R) {
  return (R.Kind == TMemoEdit::meBackspace || R.Kind == TMemoEdit::meDelete) &&
         R.Added.Length() == 0 && R.Removed.LineCount() == 1 && R.Removed.Length() > 0;
}

}  // namespace

void TMemoHistory::Reserve(TMemoRecord& Next) {
  switch (MergeOf(Next)) {
    case TMerge::mgNone:
      if (FDone + 1 > FRecords.capacity()) {
        ReserveExactly(FRecords, std::max<std::size_t>(16, FRecords.capacity() * 2));
      }
      return;
    case TMerge::mgAppendAdded:
      FRecords[FDone - 1].Added.ReserveAppend(Next.Added.Units().size());
      return;
    case TMerge::mgAppendRemoved:
      FRecords[FDone - 1].Removed.ReserveAppend(Next.Removed.Units().size());
      return;
    case TMerge::mgPrependRemoved:
      Next.Removed.ReserveAppend(FRecords[FDone - 1].Removed.Units().size());
      return;
  }
}

// The stock document's rules: a key's own edit (typing with no selection, Backspace or Delete
// of one character) merges into the step before it by where it falls, whatever moved the caret
// in between; any other edit (a paste, a cut, a selection's removal, an input method's commit)
// is a step of its own. Typing merges when it goes on where the step before it, of either sort,
// put text that did not end with a break; a removal merges into a key's removal before it that
// it touches on either side (so Backspace and Delete join one run). A break typed or removed is
// a step of its own.
TMemoHistory::TMerge TMemoHistory::Merges(const TMemoRecord& Last, const TMemoRecord& Next) const {
  if (!FMergeOpen) {
    return TMerge::mgNone;
  }
  if (KeyInserts(Next)) {
    const bool open = !Last.Added.Units().empty() && Last.Added.Runs().back().Length > 0;
    return open && Next.Position == Last.Position + Last.Added.Length() ? TMerge::mgAppendAdded
                                                                        : TMerge::mgNone;
  }
  if (KeyRemoves(Next) && KeyRemoves(Last)) {
    if (Next.Position == Last.Position) {
      return TMerge::mgAppendRemoved;
    }
    if (Next.Position + Next.Removed.Length() == Last.Position) {
      return TMerge::mgPrependRemoved;
    }
  }
  return TMerge::mgNone;
}

void TMemoHistory::Add(TMemoRecord Next) {
  const TMerge merge = MergeOf(Next);
  FRecords.resize(FDone);
  if (merge == TMerge::mgNone) {
    FRecords.push_back(std::move(Next));
    FDone = FRecords.size();
    FMergeOpen = true;
    return;
  }
  TMemoRecord& last = FRecords.back();
  switch (merge) {
    case TMerge::mgAppendAdded:
      last.Added.Append(Next.Added.Units());
      return;
    case TMerge::mgAppendRemoved:
      last.Removed.Append(Next.Removed.Units());
      return;
    case TMerge::mgPrependRemoved:
      Next.Removed.Append(last.Removed.Units());
      last.Removed = std::move(Next.Removed);
      last.Position = Next.Position;
      return;
    case TMerge::mgNone:
      break;
  }
}

void TMemoHistory::Undone() {
  --FDone;
  FMergeOpen = false;
}

void TMemoHistory::Redone() {
  ++FDone;
  FMergeOpen = false;
}

void TMemoHistory::Clear() {
  std::vector<TMemoRecord>().swap(FRecords);
  FDone = 0;
  FMergeOpen = false;
}

std::size_t TMemoHistory::Bytes() const {
  std::size_t bytes = FRecords.capacity() * sizeof(TMemoRecord);
  for (const TMemoRecord& record : FRecords) {
    bytes +=
        (record.Removed.Units().capacity() + record.Added.Units().capacity()) * sizeof(char16_t) +
        (record.Removed.Runs().size() + record.Added.Runs().size()) * sizeof(TMemoLineRun);
  }
  return bytes;
}
