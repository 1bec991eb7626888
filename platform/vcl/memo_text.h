#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "memo_fragment.h"
#include "memo_history.h"
#include "memo_line_runs.h"
#include "memo_units.h"
#include "memory.h"
#include "system.h"

// What one change did, told after it: lines [FirstLine, FirstLine + LinesRemoved) of the text
// before it became lines [FirstLine, FirstLine + LinesAdded), and flat positions
// [Position, Position + Removed) became [Position, Position + Added).
struct TMemoChange {
  TMemoPos FirstLine = 0;
  TMemoPos LinesRemoved = 0;
  TMemoPos LinesAdded = 0;
  TMemoPos Position = 0;
  TMemoPos Removed = 0;
  TMemoPos Added = 0;

  bool operator==(const TMemoChange&) const = default;
};

// What an undo or a redo changed, and where the caret goes, with nothing selected.
struct TMemoStep {
  TMemoPos From = 0;  // the range changed, in the text after the step
  TMemoPos To = 0;
  TMemoPos Caret = 0;
  // Text put back by an undo where the caret was at the start of what the edit removed (a
  // Delete, or a selection made backwards): a place marked there stays before it.
  bool PutBackAfter = false;
};

// The text of a memo with no toolkit: its lines exactly as they were put in (any unit,
// U+0000, U+000A, U+000D and U+2028 included, is a unit of its line), a line index, a history
// of edits and one observer of changes. There is always at least one line.
//
// Units are kept in blocks (TMemoUnits) and line lengths as runs of equal lengths kept in
// blocks (TMemoLineRuns), each with sums over its blocks (TMemoBlockSums), so a listing of
// one-unit lines costs about two bytes a unit and a lookup or an edit anywhere costs O(log n)
// plus the work within a block; the steps are kept by TMemoHistory.
//
// Every large block is checked with the memory left first (platform/vcl/memory.h): a step that
// does not fit throws EOutOfMemory before anything changes. Reads change nothing, and see the
// lines a listing's open room holds.
class TMemoText final {
 public:
  TMemoText();
  ~TMemoText();
  TMemoText(const TMemoText&) = delete;
  TMemoText& operator=(const TMemoText&) = delete;

  TMemoPos LineCount() const;
  // Units of every line and one position per break: LineStart(LineCount() - 1) +
  // LineLength(LineCount() - 1).
  TMemoPos Length() const;
  TMemoPos Units() const;  // units of every line, without the breaks
  TMemoPos LineStart(TMemoPos Line) const;
  TMemoPos LineLength(TMemoPos Line) const;
  TMemoPos LineEnd(TMemoPos Line) const { return LineStart(Line) + LineLength(Line); }
  // The line that holds Position; a position at the end of a line belongs to that line.
  // Clamped to the text.
  TMemoPos LineAt(TMemoPos Position) const;

  // Units [From, To) of one line (flat positions within one line, break excluded).
  UnicodeString UnitsOf(TMemoPos From, TMemoPos To) const;
  // The same into Out, which holds To - From units.
  void CopyUnits(TMemoPos From, TMemoPos To, char16_t* Out) const;
  UnicodeString Line(TMemoPos Line) const;
  // Flat positions [From, To) as plain text: each line's units, LF between lines. Checked for
  // memory first.
  UnicodeString Text(TMemoPos From, TMemoPos To) const;
  UnicodeString Text() const { return Text(0, Length()); }
  // The same into Out, which holds To - From units (From and To within the text): for a
  // caller that takes the block itself, so the text is copied once.
  void CopyText(TMemoPos From, TMemoPos To, char16_t* Out) const;
  // Flat positions [From, To) as line pieces, exactly. Checked for memory first.
  TMemoFragment Fragment(TMemoPos From, TMemoPos To) const;

  // Flat positions [From, To) become Pieces. Caret is where the caret stood before: undo and
  // redo put the caret where the stock edit puts it, at the end of what the step puts back, but
  // for an input method's commit away from the caret, whose undo puts the caret back where it
  // stood, and for a paste at 0 over nothing, whose undo puts it at the start of the second line
  // (the end of a text of one line). Throws EOutOfMemory, changing nothing, when the step does
  // not fit; std::out_of_range when From > To or To > Length().
  void Replace(TMemoPos From, TMemoPos To, const TMemoFragment& Pieces,
               TMemoEdit Kind = TMemoEdit::meOther, std::optional<TMemoPos> Caret = std::nullopt);
  void Insert(TMemoPos At, const TMemoFragment& Pieces, TMemoEdit Kind = TMemoEdit::meOther) {
    Replace(At, At, Pieces, Kind);
  }
  void Remove(TMemoPos From, TMemoPos To, TMemoEdit Kind = TMemoEdit::meOther) {
    Replace(From, To, TMemoFragment(), Kind);
  }
  // The whole text becomes one empty line; clears the history. The units' blocks are kept for
  // a listing held next (HoldChanges), and given back when it is released or an edit comes.
  void Clear();

  // A listing's line: after the last line when that is empty, else after a break put there
  // first, and an empty line after it; returns the new line's index. Not recorded.
  TMemoPos AppendListed(std::u16string_view Line);

  // A listing's room, inside HoldChanges after AppendListed of a one-unit line: where the next
  // one-unit lines may be written straight into the last block, a unit each, each becoming a
  // line after the last one as AppendListed would make it. Absent when no line can go there so
  // (changes not held, the last block full, the line before not of one unit). Written says how
  // many lines have been written so far, for reads while the room is open; Close ends the
  // writing and returns that count. The text calls Close once, before anything else changes it,
  // or when CloseListingRoom comes.
  struct TListingRoom {
    char16_t* Next;
    char16_t* End;
  };
  std::optional<TListingRoom> OpenListingRoom(std::function<int()> Written,
                                              std::function<int()> Close);
  void CloseListingRoom();

  // Ends the current run of typing or deletion, so the next edit starts a new history step.
  // The stock edit ends a run only where the next edit does not go on from it, which the
  // history sees by itself: a caret moved away and back still merges there.
  void BreakMerge();
  // Absent when there is nothing to undo (redo). The step's caret is at the end of what it put
  // back, as the stock edit leaves it.
  std::optional<TMemoStep> Undo();
  std::optional<TMemoStep> Redo();
  bool IsUndoAvailable() const;
  bool IsRedoAvailable() const;
  void ClearHistory();

  using TObserver = std::function<void(const TMemoChange&)>;
  void SetObserver(TObserver Observer);
  // Called before each change of the text, and as the text goes (Going), for one that reads a
  // range of it as it is now with no copy: it copies the range then. Throwing refuses the
  // change before anything changes; as the text goes it must not throw.
  using TBeforeChange = std::function<void(bool Going)>;
  void SetBeforeChange(TBeforeChange Hook) { FBeforeChange = std::move(Hook); }
  // Between these (they nest), changes are kept and told as one when the outermost
  // ReleaseChanges comes; a listing counts the memory its blocks take against what was left
  // when the outermost HoldChanges came, so the thousands of blocks it takes cost no check each.
  void HoldChanges();
  void ReleaseChanges();

  // Bytes held by the units, the line index and the history, for benchmarks.
  std::size_t BytesUsed() const;

 private:
  // Lines an open listing's room holds beyond the line runs: one-unit lines before the empty
  // last line.
  TMemoPos RoomLines() const { return FRoomClose ? FRoomWritten() : 0; }
  // Where line Line is, 0 <= Line < LineCount(), a room's lines counted.
  TMemoLineRuns::TLine Place(TMemoPos Line) const;
  // The runs of lines [First, Last], a room's lines counted.
  std::vector<TMemoLineRun> LineRuns(TMemoPos First, TMemoPos Last) const;
  // The lengths of the lines in [From, To), the first and last cut at From and To.
  std::vector<TMemoLineRun> RunsOf(TMemoPos From, TMemoPos To) const;
  // Takes the lines written into a listing's room, as many AppendListed would have made.
  void CloseRoom();
  void BeforeChange() {
    if (FBeforeChange) {
      FBeforeChange(false);
    }
  }
  void Tell(const TMemoChange& Change);
  // The step itself, with no history.
  TMemoChange Apply(TMemoPos From, TMemoPos To, const TMemoFragment& Pieces);

  TMemoryBudget FRoom;
  TMemoUnits FUnits{FRoom};
  TMemoLineRuns FLines{FRoom};
  TMemoHistory FHistory;
  TObserver FObserver;
  TBeforeChange FBeforeChange;
  int FHoldDepth = 0;
  std::optional<TMemoChange> FHeld;
  // While a listing's room is open.
  std::function<int()> FRoomWritten;
  std::function<int()> FRoomClose;
};
