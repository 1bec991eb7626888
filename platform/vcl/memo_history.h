#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "memo_fragment.h"

// How an edit came about. The history merges runs of typing and of deletion into one step by
// where they fall, as the stock multi-line edit does, whatever the kind; but an input method's
// commit is a step of its own, which only typing that goes on from it joins; a program edit (a
// listing, Clear) is not the user's to undo: it clears the history. A paste is put in as the
// stock edit puts in a fragment, which at the very start of the text, unless it starts with a
// break, sets the first line's format first: undoing it there leaves the caret after the first
// line's break.
enum class TMemoEdit {
  meTyping,
  meBackspace,
  meDelete,
  meOther,
  meInputMethod,
  meProgram,
  mePaste
};

// One step of a memo's history: at flat Position, Removed gave way to Added.
struct TMemoRecord {
  TMemoPos Position;
  TMemoFragment Removed;
  TMemoFragment Added;
  TMemoEdit Kind;
  std::optional<TMemoPos> UndoneCaret;  // where an undo puts the caret, when not at the end
  bool CaretAtStart = false;            // of the text removed, before the edit
};

// The steps of a memo's edits, merged as the stock multi-line edit merges them, with the steps
// done before the ones undone.
class TMemoHistory final {
 public:
  bool Empty() const { return FRecords.empty(); }
  bool CanUndo() const { return FDone > 0; }
  bool CanRedo() const { return FDone < FRecords.size(); }

  // Takes room for Next before the edit is made, as a step of its own or merged into the last
  // step, so Add of it after the edit cannot fail.
  void Reserve(TMemoRecord& Next);
  // An edit just made, after Reserve of it: drops the steps undone, then merges it into the
  // last step or makes it a step of its own.
  void Add(TMemoRecord Record);
  // Ends the current run of typing or deletion, so the next edit starts a new step.
  void BreakMerge() { FMergeOpen = false; }

  // The step an undo (redo) would apply, or null; Undone (Redone) once it is applied.
  const TMemoRecord* ToUndo() const { return CanUndo() ? &FRecords[FDone - 1] : nullptr; }
  const TMemoRecord* ToRedo() const { return CanRedo() ? &FRecords[FDone] : nullptr; }
  void Undone();
  void Redone();

  void Clear();
  // Bytes held by the steps, for benchmarks.
  std::size_t Bytes() const;

 private:
  enum class TMerge { mgNone, mgAppendAdded, mgAppendRemoved, mgPrependRemoved };
  TMerge Merges(const TMemoRecord& Last, const TMemoRecord& Next) const;
  // How Next goes in after the steps done.
  TMerge MergeOf(const TMemoRecord& Next) const {
    return FDone == 0 ? TMerge::mgNone : Merges(FRecords[FDone - 1], Next);
  }

  std::vector<TMemoRecord> FRecords;
  std::size_t FDone = 0;  // records before this one are done; the rest are undone
  bool FMergeOpen = false;
};
