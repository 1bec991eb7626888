#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "system.h"

// A position or a count in a memo's text. Positions are flat: line i starts at LineStart(i),
// and the break between two lines counts as one position.
using TMemoPos = std::ptrdiff_t;

// Lines of one length, one after another: the unit of the compact line lists below.
struct TMemoLineRun {
  std::uint32_t Length;
  std::uint32_t Count;
};

// Lines to put into a memo's text: a list of line pieces, so a unit U+000A inside a line is
// never taken for a break. The empty fragment is one empty line, as "" holds no break.
class TMemoFragment final {
 public:
  TMemoFragment();

  static TMemoFragment FromLines(std::span<const UnicodeString> Lines);
  static TMemoFragment FromLine(std::u16string_view Line);
  // User text split as the stock multi-line edit splits it: CR LF, LF, CR and U+2029 end a
  // line; U+2028 does not (it is a unit of the line, as in a stock paragraph).
  static TMemoFragment FromText(std::u16string_view Text);

  // Starts a new line after the last one, holding Line.
  void AddLine(std::u16string_view Line);
  // Appends units to the last line.
  void Append(std::u16string_view Units);

  TMemoPos LineCount() const { return FLines; }
  // Units of every line and one position per break.
  TMemoPos Length() const { return static_cast<TMemoPos>(FUnits.size()) + LineCount() - 1; }
  // Costs a walk over the line runs before it.
  std::u16string_view Line(TMemoPos Index) const;
  // Every line's units one after another, with no breaks.
  const UnicodeString& Units() const { return FUnits; }
  std::span<const TMemoLineRun> Runs() const { return FRuns; }
  // Lines with LF between them.
  UnicodeString PlainText() const;

  bool operator==(const TMemoFragment& Other) const;

 private:
  friend class TMemoText;
  void PushLength(std::size_t Length);

  UnicodeString FUnits;
  std::vector<TMemoLineRun> FRuns;  // never empty
  TMemoPos FLines = 1;
};

// How an edit came about. The history merges runs of typing and of deletion into one step by
// where they fall, as the stock multi-line edit does, whatever the kind; but an input method's
// commit is a step of its own, which only typing that goes on from it joins; a program edit (a
// listing, Clear) is not the user's to undo: it clears the history. A paste is put in as the
// stock edit puts in a fragment, which at the very start of the text sets the first line's
// format first: undoing it there leaves the caret after the first line's break.
enum class TMemoEdit {
  meTyping,
  meBackspace,
  meDelete,
  meOther,
  meInputMethod,
  meProgram,
  mePaste
};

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

// What an undo or a redo changed, and where the caret and anchor go.
struct TMemoStep {
  TMemoPos From = 0;  // the range changed, in the text after the step
  TMemoPos To = 0;
  TMemoPos Caret = 0;
  TMemoPos Anchor = 0;
  // Text put back by an undo where the caret was at the start of what the edit removed (a
  // Delete, or a selection made backwards): a place marked there stays before it.
  bool PutBackAfter = false;
};

// The text of a memo with no toolkit: its lines exactly as they were put in (any unit,
// U+0000, U+000A, U+000D and U+2028 included, is a unit of its line), a line index, a history
// of edits and one observer of changes. There is always at least one line.
//
// Units are kept in blocks and line lengths as runs of equal lengths kept in blocks, with a
// Fenwick tree over the blocks, so a listing of one-unit lines costs about two bytes a unit
// and a lookup or an edit anywhere costs O(log n) plus the work within a block.
//
// Every large block is checked with the memory left first (platform/vcl/memory.h): a step that
// does not fit throws EOutOfMemory before anything changes.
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

  // Flat positions [From, To) become Pieces. Caret and Anchor are where they stood before: undo
  // and redo put the caret where the stock edit puts it, at the end of what the step puts
  // back, but for an input method's commit away from the caret, whose undo puts the caret back
  // where it stood (Anchor is not kept), and for a paste at 0 over nothing, whose undo puts it
  // at the start of the second line (the end of a text of one line). Throws EOutOfMemory, changing
  // nothing, when the step does not fit; std::out_of_range when From > To or To > Length().
  void Replace(TMemoPos From, TMemoPos To, const TMemoFragment& Pieces,
               TMemoEdit Kind = TMemoEdit::meOther, std::optional<TMemoPos> Caret = std::nullopt,
               std::optional<TMemoPos> Anchor = std::nullopt);
  void Insert(TMemoPos At, const TMemoFragment& Pieces, TMemoEdit Kind = TMemoEdit::meOther) {
    Replace(At, At, Pieces, Kind);
  }
  void Remove(TMemoPos From, TMemoPos To, TMemoEdit Kind = TMemoEdit::meOther) {
    Replace(From, To, TMemoFragment(), Kind);
  }
  // The whole text becomes one empty line; clears the history.
  void Clear();

  // A listing's fast path: the last line, which must be empty, becomes Line and a new empty
  // line follows it. Not recorded; clears the history.
  void AppendLine(std::u16string_view Line);
  // A listing's line: after the last line when that is empty, else after a break put there
  // first, and an empty line after it; returns the new line's index. Not recorded.
  TMemoPos AppendListed(std::u16string_view Line);

  // A listing's room, inside HoldChanges after AppendListed of a one-unit line: where the next
  // one-unit lines may be written straight into the last block, a unit each, each becoming a
  // line after the last one as AppendListed would make it. Absent when no line can go there so
  // (changes not held, the last block full, the line before not of one unit). Close returns
  // how many lines were written; the text calls it once, before anything else reads or changes
  // it, or when CloseListingRoom comes.
  struct TListingRoom {
    char16_t* Next;
    char16_t* End;
  };
  std::optional<TListingRoom> OpenListingRoom(std::function<int()> Close);
  void CloseListingRoom();

  // Ends the current run of typing or deletion, so the next edit starts a new history step.
  // The stock edit ends a run only where the next edit does not go on from it, which the
  // history sees by itself: a caret moved away and back still merges there.
  void BreakMerge();
  // Absent when there is nothing to undo (redo). The caret and anchor of the step are both at
  // the end of what it put back, as the stock edit leaves them.
  std::optional<TMemoStep> Undo();
  std::optional<TMemoStep> Redo();
  bool IsUndoAvailable() const;
  bool IsRedoAvailable() const;
  void ClearHistory();

  using TObserver = std::function<void(const TMemoChange&)>;
  void SetObserver(TObserver Observer);
  // Between these (they nest), changes are kept and told as one when the outermost
  // ReleaseChanges comes; a listing counts the memory its blocks take against what was left
  // when the outermost HoldChanges came, so the thousands of blocks it takes cost no check each.
  void HoldChanges();
  void ReleaseChanges();
  bool ChangesHeld() const;

  // Bytes held by the units, the line index and the history, for benchmarks.
  std::size_t BytesUsed() const;

 private:
  // The lengths of the lines in [From, To), the first and last cut at From and To.
  std::vector<TMemoLineRun> RunsOf(TMemoPos From, TMemoPos To) const;

  struct TData;
  std::unique_ptr<TData> FData;
};
