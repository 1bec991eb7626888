/*
 * Keeps a memo's text as units without breaks (FUnits) beside an index of line lengths (FLines),
 * and turns flat positions, which count one per break, into places in the units. Edits, undo and
 * redo meet in Apply, which changes both stores together, while listed lines are added at the end
 * by a shorter path. A listing may also write one-unit lines straight into an open room; reads add
 * these through RoomLines and Place, and the mutating paths call CloseRoom first to take them into
 * the index. What changed goes through Tell, which passes it to the observer or folds it into one
 * held change.
 */
#include "memo_text.h"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "memo_break_writer.h"

namespace {

// Two changes told as one: C's lines and positions are in the text after Held.
TMemoChange Combine(const TMemoChange& Held, const TMemoChange& C) {
  // Both changes are measured in the text between them, then carried back to the old text and on
  // to the new. With 2 positions at 10 replaced by 5, then 4 at 13 by 1, the joint range there is
  // 10 to 17; it gives 17 - 5 + 2 - 10 = 4 removed and 17 + 1 - 4 - 10 = 4 added.
  TMemoChange result;
  const auto one = [](TMemoPos f1, TMemoPos r1, TMemoPos a1, TMemoPos f2, TMemoPos r2, TMemoPos a2,
                      TMemoPos& f, TMemoPos& r, TMemoPos& a) {
    f = std::min(f1, f2);
    const TMemoPos end = std::max(f1 + a1, f2 + r2);  // in the text between the two
    r = end - a1 + r1 - f;
    a = end + a2 - r2 - f;
  };
  one(Held.FirstLine, Held.LinesRemoved, Held.LinesAdded, C.FirstLine, C.LinesRemoved, C.LinesAdded,
      result.FirstLine, result.LinesRemoved, result.LinesAdded);
  one(Held.Position, Held.Removed, Held.Added, C.Position, C.Removed, C.Added, result.Position,
      result.Removed, result.Added);
  return result;
}

[[noreturn]] void RangeError(TMemoPos From, TMemoPos To, TMemoPos Length) {
  throw std::out_of_range("memo range " + std::to_string(From) + ".." + std::to_string(To) +
                          " outside 0.." + std::to_string(Length));
}

}  // namespace

TMemoText::TMemoText() = default;
TMemoText::~TMemoText() {
  // The hook runs while the members still exist, so a reader holding a range can copy it out here.
  if (FBeforeChange) {
    FBeforeChange(true);
  }
}

TMemoPos TMemoText::LineCount() const {
  return FLines.Lines() + RoomLines();
}
TMemoPos TMemoText::Length() const {
  // A text of n lines has n - 1 breaks; each line in the room adds its one unit and its break,
  // hence two.
  return FLines.Units() + FLines.Lines() - 1 + 2 * RoomLines();
}
TMemoPos TMemoText::Units() const {
  return FLines.Units() + RoomLines();
}

TMemoLineRuns::TLine TMemoText::Place(TMemoPos Line) const {
  const TMemoPos roomFirst = FLines.Lines() - 1;
  const TMemoPos room = RoomLines();
  if (room == 0 || Line < roomFirst) {
    return FLines.Line(Line);
  }
  const TMemoPos k = Line - roomFirst;
  const TMemoPos unitStart = FLines.Units() + k;
  return {unitStart + roomFirst + k, unitStart, k < room ? 1 : 0};
}

TMemoPos TMemoText::LineStart(TMemoPos Line) const {
  if (Line < 0 || Line >= LineCount()) {
    throw std::out_of_range("memo line " + std::to_string(Line));
  }
  return Place(Line).Start;
}

TMemoPos TMemoText::LineLength(TMemoPos Line) const {
  // The index's last line is also the text's last line when a room is open, as the room's lines go
  // before it, so no lookup is needed. There is at least one line, so a negative Line cannot match
  // here and reaches the range check.
  if (Line == LineCount() - 1) {
    return FLines.LastLength();  // what a listing asks before each line
  }
  if (Line < 0 || Line >= LineCount()) {
    throw std::out_of_range("memo line " + std::to_string(Line));
  }
  return Place(Line).Length;
}

TMemoPos TMemoText::LineAt(TMemoPos Position) const {
  Position = std::clamp<TMemoPos>(Position, 0, Length());
  const TMemoPos roomFirst = FLines.Lines() - 1;
  const TMemoPos roomStart = FLines.Units() + roomFirst;
  const TMemoPos room = RoomLines();
  if (room > 0 && Position >= roomStart) {
    return roomFirst + std::min((Position - roomStart) / 2, room);
  }
  return FLines.LineAt(Position);
}

void TMemoText::CopyUnits(TMemoPos From, TMemoPos To, char16_t* Out) const {
  if (From >= To) {
    return;
  }
  const TMemoLineRuns::TLine place = Place(LineAt(From));
  if (From < place.Start || To > place.Start + place.Length) {
    throw std::out_of_range("memo units " + std::to_string(From) + ".." + std::to_string(To) +
                            " are not within one line");
  }
  FUnits.Copy(place.UnitStart + (From - place.Start), place.UnitStart + (To - place.Start), Out);
}

UnicodeString TMemoText::UnitsOf(TMemoPos From, TMemoPos To) const {
  UnicodeString units;
  if (From < To) {
    ReserveBlock(units, static_cast<std::size_t>(To - From));
    units.resize(static_cast<std::size_t>(To - From));
    CopyUnits(From, To, units.data());
  }
  return units;
}

UnicodeString TMemoText::Line(TMemoPos Line) const {
  const TMemoPos start = LineStart(Line);
  return UnitsOf(start, start + LineLength(Line));
}

std::vector<TMemoLineRun> TMemoText::LineRuns(TMemoPos First, TMemoPos Last) const {
  const TMemoPos roomFirst = FLines.Lines() - 1;
  const TMemoPos room = RoomLines();
  if (room == 0 || Last < roomFirst) {
    return FLines.Runs(First, Last);
  }
  // The result is put together in the text's order: indexed lines up to the empty last one, then
  // the room's one-unit lines, then the empty line, which the room has pushed to the end. Each
  // part is added only where [First, Last] reaches it.
  std::vector<TMemoLineRun> runs;
  if (First < roomFirst) {
    runs = FLines.Runs(First, roomFirst - 1);
  }
  const TMemoPos from = std::max(First, roomFirst);
  const TMemoPos to = std::min(Last, roomFirst + room - 1);
  if (from <= to) {
    PushLineRun(runs, 1, static_cast<std::uint32_t>(to - from + 1));
  }
  if (Last == roomFirst + room) {
    PushLineRun(runs, 0, 1);
  }
  return runs;
}

// Takes whole lines and then shortens the two ends. For three lines of length 3 kept as one run,
// From 1 and To 9 give lengths 2, 3 and 1: six units and two breaks, which is To - From. From and
// To must be within the text.
std::vector<TMemoLineRun> TMemoText::RunsOf(TMemoPos From, TMemoPos To) const {
  const TMemoPos firstLine = LineAt(From);
  const TMemoPos lastLine = LineAt(To);
  std::vector<TMemoLineRun> runs = LineRuns(firstLine, lastLine);
  // The first and last lines are cut at From and To.
  const auto cut = [&runs](bool front, std::uint32_t length) {
    TMemoLineRun& run = front ? runs.front() : runs.back();
    if (run.Count == 1) {
      run.Length = length;
      return;
    }
    --run.Count;
    const TMemoLineRun one{length, 1};
    runs.insert(front ? runs.begin() : runs.end(), one);
  };
  const TMemoLineRuns::TLine first = Place(firstLine);
  const TMemoLineRuns::TLine last = Place(lastLine);
  if (firstLine == lastLine) {
    runs.assign(1, TMemoLineRun{static_cast<std::uint32_t>(To - From), 1});
  } else {
    cut(true, static_cast<std::uint32_t>(first.Start + first.Length - From));
    cut(false, static_cast<std::uint32_t>(To - last.Start));
  }
  return runs;
}

TMemoFragment TMemoText::Fragment(TMemoPos From, TMemoPos To) const {
  From = std::clamp<TMemoPos>(From, 0, Length());
  To = std::clamp<TMemoPos>(To, From, Length());
  TMemoFragment fragment;
  // The units of neighbouring lines are adjacent in FUnits, so the two ends alone give one stretch
  // to copy; the breaks survive only as the runs.
  const TMemoLineRuns::TLine first = Place(LineAt(From));
  const TMemoLineRuns::TLine last = Place(LineAt(To));
  const std::int64_t unitFrom = first.UnitStart + (From - first.Start);
  const std::int64_t unitTo = last.UnitStart + (To - last.Start);
  ReserveBlock(fragment.FUnits, static_cast<std::size_t>(unitTo - unitFrom));
  fragment.FUnits.resize(static_cast<std::size_t>(unitTo - unitFrom));
  FUnits.Copy(unitFrom, unitTo, fragment.FUnits.data());
  fragment.FRuns = RunsOf(From, To);
  fragment.FLines = LineAt(To) - LineAt(From) + 1;
  return fragment;
}

UnicodeString TMemoText::Text(TMemoPos From, TMemoPos To) const {
  From = std::clamp<TMemoPos>(From, 0, Length());
  To = std::clamp<TMemoPos>(To, From, Length());
  UnicodeString text;
  ReserveBlock(text, static_cast<std::size_t>(To - From));
  text.resize(static_cast<std::size_t>(To - From));
  CopyText(From, To, text.data());
  return text;
}

void TMemoText::CopyText(TMemoPos From, TMemoPos To, char16_t* Out) const {
  if (From < 0 || From > To || To > Length()) {
    RangeError(From, To, Length());
  }
  const std::vector<TMemoLineRun> runs = RunsOf(From, To);
  const TMemoLineRuns::TLine first = Place(LineAt(From));
  const TMemoLineRuns::TLine last = Place(LineAt(To));
  const std::int64_t unitFrom = first.UnitStart + (From - first.Start);
  const std::int64_t unitTo = last.UnitStart + (To - last.Start);
  // The pieces handed over follow the storage of the units, not the lines, so the writer gets the
  // line lengths to know where a break goes between units.
  TMemoBreakWriter writer(runs, Out);
  FUnits.ForEachPiece(unitFrom, unitTo,
                      [&](const char16_t* units, std::size_t count) { writer.Feed(units, count); });
  writer.Finish();
}

// Replaces [From, To) in the units and the index but leaves the history and the observer to the
// caller. It reads FLines directly, so a room must be closed before the call, and From and To must
// already be valid.
TMemoChange TMemoText::Apply(TMemoPos From, TMemoPos To, const TMemoFragment& Pieces) {
  if (FHoldDepth == 0) {
    FUnits.DropSpares();  // no listing is coming to take them
  }
  const TMemoPos firstLine = FLines.LineAt(From);
  const TMemoPos lastLine = FLines.LineAt(To);
  const TMemoLineRuns::TLine first = FLines.Line(firstLine);
  const TMemoLineRuns::TLine last = lastLine == firstLine ? first : FLines.Line(lastLine);
  // The head and tail are what stays of the first and last lines touched. Replacing [2, 7) of
  // "abcd", "efgh" by the pieces "X", "Y" keeps a head of 2 and a tail of 2, so the new lines are
  // "abX" and "Ygh", of length 3 each.
  const std::int64_t head = From - first.Start;
  const std::int64_t tail = last.Start + last.Length - To;
  const std::int64_t unitFrom = first.UnitStart + head;
  const std::int64_t unitTo = last.UnitStart + (To - last.Start);

  // The new lines' lengths: the first piece joins the kept head, the last the kept tail.
  std::vector<TMemoLineRun> runs;
  // A single run of three or more equal pieces can turn into three runs, as its first and last
  // pieces are joined to other text, so two more than the fragment has are enough.
  ReserveExactly(runs, Pieces.Runs().size() + 2);
  const std::span<const TMemoLineRun> pieces = Pieces.Runs();
  const TMemoPos count = Pieces.LineCount();
  std::uint32_t firstPiece = pieces.front().Length;
  std::uint32_t lastPiece = pieces.back().Length;
  if (count == 1) {
    // With one piece, head, piece and tail share a line; this is how removing a break joins two
    // lines.
    PushLineRun(runs, LineLengthOf(head + firstPiece + tail), 1);
  } else {
    PushLineRun(runs, LineLengthOf(head + firstPiece), 1);
    // The pieces between the first and the last, as they are.
    std::int64_t skipFirst = 1;
    std::int64_t left = count - 2;
    for (const TMemoLineRun& run : pieces) {
      std::int64_t n = run.Count;
      const std::int64_t skipped = std::min(skipFirst, n);
      skipFirst -= skipped;
      n -= skipped;
      n = std::min(n, left);
      if (n > 0) {
        PushLineRun(runs, run.Length, static_cast<std::uint32_t>(n));
        left -= n;
      }
    }
    PushLineRun(runs, LineLengthOf(lastPiece + tail), 1);
  }
  // Everything that may fail comes before the first change.
  // The new units go in after the old ones, which go once the index has taken the change.
  FRoom.Check(TMemoUnits::BytesToInsert(Pieces.Units().size()));
  const auto added = static_cast<std::int64_t>(Pieces.Units().size());
  // Inserting at unitTo leaves the old units in place at [unitFrom, unitTo). If the index then
  // refuses the change, erasing the new units alone restores the text; if it accepts, the old
  // range still has the same bounds to erase.
  FUnits.Insert(unitTo, Pieces.Units().data(), Pieces.Units().size());
  try {
    FLines.Replace(firstLine, lastLine - firstLine + 1, runs);
  } catch (...) {
    FUnits.Erase(unitTo, unitTo + added);
    throw;
  }
  FUnits.Erase(unitFrom, unitTo);
  return TMemoChange{firstLine, lastLine - firstLine + 1, count, From, To - From, Pieces.Length()};
}

void TMemoText::Replace(TMemoPos From, TMemoPos To, const TMemoFragment& Pieces, TMemoEdit Kind,
                        std::optional<TMemoPos> Caret) {
  CloseRoom();
  BeforeChange();
  if (From < 0 || From > To || To > Length()) {
    RangeError(From, To, Length());
  }
  if (From == To && Pieces.Length() == 0) {
    return;  // nothing to change, tell or undo
  }
  // A program's edit is not recorded, and the positions in older steps would no longer fit the
  // text, so the history goes. It is cleared after Apply, so an edit that fails leaves it intact.
  if (Kind == TMemoEdit::meProgram) {
    const TMemoChange change = Apply(From, To, Pieces);
    FHistory.Clear();
    Tell(change);
    return;
  }
  // The step's record keeps its own copy of the pieces, checked as the rest.
  FRoom.Check(BytesFor(Pieces.Units().size(), sizeof(char16_t)) +
              BytesFor(Pieces.Runs().size(), sizeof(TMemoLineRun)));
  // The text to be removed is copied now, since Apply erases it.
  TMemoRecord record{From, Fragment(From, To), Pieces, Kind, std::nullopt};
  record.CaretAtStart = From < To && Caret && *Caret == From;
  if (Kind == TMemoEdit::meInputMethod && Caret && *Caret != From) {
    record.UndoneCaret = *Caret;
  } else if (Kind == TMemoEdit::mePaste && To == 0 && Pieces.Runs().front().Length > 0) {
    // The stock edit sets the first line's format only when the fragment does not start with a
    // break. The undo restores this very text, so the place is known now.
    record.UndoneCaret = std::min(LineLength(0) + 1, Length());
  }
  // Room for the step is taken before Apply, so running out of memory here leaves the text as it
  // was.
  FHistory.Reserve(record);
  const TMemoChange change = Apply(From, To, Pieces);
  FHistory.Add(std::move(record));
  Tell(change);
}

void TMemoText::Clear() {
  CloseRoom();
  BeforeChange();
  // The old line count and length are read before the clearing, since the observer is told them
  // afterwards.
  const TMemoChange change{0, LineCount(), 1, 0, Length(), 0};
  FLines.Clear();  // the one that may fail
  FUnits.Clear();
  FHistory.Clear();
  Tell(change);
}

TMemoPos TMemoText::AppendListed(std::u16string_view Line) {
  CloseRoom();
  BeforeChange();
  if (FLines.LastLength() != 0) {
    // The user's last line has no break after it yet.
    TMemoFragment pieces;
    pieces.AddLine(Line);
    pieces.AddLine(u"");
    Replace(Length(), Length(), pieces, TMemoEdit::meProgram);
    return LineCount() - 2;
  }
  const TMemoPos line = FLines.Lines() - 1;
  const TMemoPos at = FLines.Units() + line;
  const std::uint32_t length = LineLengthOf(Line.size());
  FUnits.Append(Line.data(), Line.size());
  try {
    FLines.AppendLine(length);
  } catch (...) {
    FUnits.Erase(FUnits.Size() - length, FUnits.Size());
    throw;
  }
  if (!FHistory.Empty()) {
    FHistory.Clear();
  }
  Tell(TMemoChange{line, 1, 2, at, 0, static_cast<TMemoPos>(length) + 1});
  return line;
}

std::optional<TMemoText::TListingRoom> TMemoText::OpenListingRoom(std::function<int()> Written,
                                                                  std::function<int()> Close) {
  CloseRoom();
  // Closing a room does not clear the history, so a room opens only when there is none to clear.
  if (FHoldDepth == 0 || !FHistory.Empty()) {
    return std::nullopt;
  }
  const std::uint32_t lines = FLines.RoomFor(1);
  if (lines == 0 || !FUnits.HasRoom(1)) {
    return std::nullopt;
  }
  auto [next, end] = FUnits.BeginRoom();
  // The room is cut to what the index can also take, so that the lines written can be entered
  // there in one go on closing.
  if (static_cast<std::size_t>(end - next) > lines) {
    end = next + lines;
  }
  FRoomWritten = std::move(Written);
  FRoomClose = std::move(Close);
  return TListingRoom{next, end};
}

void TMemoText::CloseListingRoom() {
  CloseRoom();
}

void TMemoText::CloseRoom() {
  if (!FRoomClose) {
    return;
  }
  // FRoomClose is emptied before the call, so Close runs once, RoomLines gives 0 from here on, and
  // a further CloseRoom coming from the observer returns at once.
  const std::function<int()> close = std::exchange(FRoomClose, nullptr);
  FRoomWritten = nullptr;
  const int lines = close();
  FUnits.EndRoom(static_cast<std::size_t>(lines));
  if (lines == 0) {
    return;
  }
  // The place is worked out before AppendLines, while the index still lacks the new lines. Three
  // lines written tell 1 line become 4 and 6 positions added, a unit and a break for each.
  const TMemoPos line = FLines.Lines() - 1;  // the empty last line
  const TMemoPos at = FLines.Units() + line;
  FLines.AppendLines(1, static_cast<std::uint32_t>(lines));
  Tell(TMemoChange{line, 1, lines + 1, at, 0, 2 * static_cast<TMemoPos>(lines)});
}

void TMemoText::Tell(const TMemoChange& Change) {
  if (FHoldDepth > 0) {
    if (!FHeld) {
      FHeld = Change;
    } else if (Change.LinesRemoved == 1 && Change.Removed == 0 &&
               Change.FirstLine == FHeld->FirstLine + FHeld->LinesAdded - 1 &&
               Change.Position == FHeld->Position + FHeld->Added) {
      // A listing's next line after the last one held: the held change grows by it.
      FHeld->LinesAdded += Change.LinesAdded - 1;
      FHeld->Added += Change.Added;
    } else {
      FHeld = Combine(*FHeld, Change);
    }
    return;
  }
  if (FObserver) {
    FObserver(Change);
  }
}

void TMemoText::BreakMerge() {
  FHistory.BreakMerge();
}

std::optional<TMemoStep> TMemoText::Undo() {
  CloseRoom();
  const TMemoRecord* record = FHistory.ToUndo();
  if (!record) {
    return std::nullopt;
  }
  BeforeChange();
  // The range now holding the added text gets the removed text back. If "xy" replaced "abc" at 4,
  // [4, 6) becomes "abc" and the step ends at 7. Apply is used rather than Replace so that no new
  // step is recorded, and the history moves only after it succeeds.
  const TMemoChange change =
      Apply(record->Position, record->Position + record->Added.Length(), record->Removed);
  FHistory.Undone();
  Tell(change);
  const TMemoPos end = record->Position + record->Removed.Length();
  const TMemoPos caret = std::min(record->UndoneCaret.value_or(end), Length());
  return TMemoStep{record->Position, end, caret, record->CaretAtStart};
}

std::optional<TMemoStep> TMemoText::Redo() {
  CloseRoom();
  const TMemoRecord* record = FHistory.ToRedo();
  if (!record) {
    return std::nullopt;
  }
  BeforeChange();
  // The mirror of Undo: in the same example [4, 7) becomes "xy" again and the caret goes to 6.
  const TMemoChange change =
      Apply(record->Position, record->Position + record->Removed.Length(), record->Added);
  FHistory.Redone();
  Tell(change);
  const TMemoPos end = record->Position + record->Added.Length();
  return TMemoStep{record->Position, end, end, false};
}

bool TMemoText::IsUndoAvailable() const {
  return FHistory.CanUndo();
}
bool TMemoText::IsRedoAvailable() const {
  return FHistory.CanRedo();
}

void TMemoText::ClearHistory() {
  FHistory.Clear();
}

void TMemoText::SetObserver(TObserver Observer) {
  FObserver = std::move(Observer);
}

void TMemoText::HoldChanges() {
  if (FHoldDepth == 0) {
    FRoom.Open();  // may fail: the depth counts it only once it has opened
  }
  ++FHoldDepth;
}

void TMemoText::ReleaseChanges() {
  // The room is closed while the depth still counts, so its lines join the held change instead of
  // being told on their own. This happens on inner releases too.
  CloseRoom();
  if (FHoldDepth == 0 || --FHoldDepth > 0) {
    return;
  }
  FRoom.Close();
  FUnits.DropSpares();  // what the listing did not take again
  // The depth is 0 by now, so Tell reaches the observer. FHeld is emptied first, so if the
  // observer holds changes itself, it starts with none kept.
  if (std::optional<TMemoChange> held = std::exchange(FHeld, std::nullopt)) {
    Tell(*held);
  }
}

std::size_t TMemoText::BytesUsed() const {
  return FUnits.Bytes() + FLines.Bytes() + FHistory.Bytes();
}
