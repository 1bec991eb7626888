#pragma once

#include <QString>
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

// What the edit box edits, with no widget: the text, the caret and the anchor of the selection,
// and the history. Positions are UTF-16 units. The history keeps one record per step, the
// removed and the inserted text, and merges runs into one step as the stock line edit does: a
// run of typing, a run of Backspaces, a run of Deletes, each ended by a move or another kind of
// edit; what follows the removal of a selection joins it.
//
// Word and character steps read the text itself, as far as the word or the cluster goes, so a
// word of any length is one word.
class TEditText final {
 public:
  enum class TEditKind {
    Edit,       // a step of its own: a paste, a drop, an edit from outside
    Typing,     // typed or committed at the caret
    Backspace,  // one character before the caret
    Delete,     // one character after the caret
  };

  const QString& Text() const { return FText; }
  // Replaces the text, forgets the history and puts the caret at the end.
  void SetText(const QString& text);

  qsizetype Cursor() const { return FCursor; }
  qsizetype Anchor() const { return FAnchor; }
  bool HasSelection() const { return FCursor != FAnchor; }
  qsizetype SelectionStart() const { return std::min(FCursor, FAnchor); }
  qsizetype SelectionEnd() const { return std::max(FCursor, FAnchor); }
  QString SelectedText() const;

  // Moves the caret, clamped to the text; with select the anchor stays. A move ends any run.
  void MoveCursor(qsizetype position, bool select);
  // Sets the selection without ending a run, as the stock line edit's setSelection does.
  void SetSelection(qsizetype anchor, qsizetype cursor);

  // Replaces [start, end) with `with` and puts the caret after it. Runs of the same kind merge.
  // Strong guarantee: when a block cannot be had, nothing has changed.
  void Replace(qsizetype start, qsizetype end, const QString& with, TEditKind kind);
  // Ends the run, so that the next edit is a step of its own.
  void Separate() { FSeparate = true; }

  // Units that Replace would copy from the last step to join the edit to it, besides the
  // edit's own: for the memory check before it.
  qsizetype JoinUnits(qsizetype start, qsizetype end, TEditKind kind) const;

  bool IsUndoAvailable() const { return FDone > 0; }
  bool IsRedoAvailable() const { return FDone < FHistory.size(); }
  void Undo();
  void Redo();

  // Grapheme cluster steps, as the caret moves.
  qsizetype NextCharacter(qsizetype position) const;
  qsizetype PreviousCharacter(qsizetype position) const;
  // What Backspace takes: one unit, or a whole surrogate pair; a combining mark goes alone.
  qsizetype BackspaceStart(qsizetype position) const;
  // Word steps as the stock line edit's: over a word or a run of punctuation, then the spaces.
  qsizetype NextWord(qsizetype position) const;
  qsizetype PreviousWord(qsizetype position) const;
  // The word a double click at position selects: [first, second).
  std::pair<qsizetype, qsizetype> WordAt(qsizetype position) const;

  // Told of every change of the text, in the order they happen.
  std::function<void(qsizetype position, const QString& removed, const QString& inserted)> OnChange;

 private:
  // What a step ended with, which decides what may join it.
  enum class TTail { Closed, Typing, Backspace, Delete, Selection };
  // One entry of the history: an edit, and where undoing and redoing it put the caret.
  struct TUndoRecord {
    qsizetype Position;
    QString Removed;
    QString Inserted;
    qsizetype CursorBefore;  // where undo puts the caret and the anchor
    qsizetype AnchorBefore;
    qsizetype RedoAnchor;  // where the redo of the step before puts them, if this began alone
    qsizetype RedoCursor;
    TTail Tail;
    bool SeparatedBefore;  // undone, it leaves the step before it closed
  };

  void Apply(qsizetype position, const QString& removed, const QString& inserted);
  // The step an edit joins, and the stretch of the text the joined step covers; none when the
  // edit is a step of its own.
  TUndoRecord* JoinTarget(qsizetype start, qsizetype end, TEditKind kind, qsizetype& coverStart,
                          qsizetype& coverEnd);

  QString FText;
  qsizetype FCursor = 0;
  qsizetype FAnchor = 0;
  std::vector<TUndoRecord> FHistory;
  std::size_t FDone = 0;  // steps applied; those after it can be redone
  // The next edit starts a step of its own: the caret has moved, or a paste was the last.
  // Undo and redo leave it as it was, as the stock line edit does.
  bool FSeparate = false;
};
