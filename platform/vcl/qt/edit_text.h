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
    ekEdit,       // a step of its own: a paste, a drop, an edit from outside
    ekTyping,     // typed or committed at the caret
    ekBackspace,  // one character before the caret
    ekDelete,     // one character after the caret
  };

  // One edit as a key makes it: [Start, End) replaced by With, after the caret has moved to
  // SelectTo, selecting, where that is given (a word delete selects the word first, so that
  // undoing it selects it again).
  struct TEdit {
    qsizetype Start = 0;
    qsizetype End = 0;
    QString With;
    TEditKind Kind = TEditKind::ekEdit;
    qsizetype SelectTo = -1;
  };

  const QString& Text() const { return FText; }
  // Replaces the text, forgets the history and puts the caret at the end.
  void SetText(const QString& Text);

  qsizetype Cursor() const { return FCursor; }
  qsizetype Anchor() const { return FAnchor; }
  bool HasSelection() const { return FCursor != FAnchor; }
  qsizetype SelectionStart() const { return std::min(FCursor, FAnchor); }
  qsizetype SelectionEnd() const { return std::max(FCursor, FAnchor); }
  QString SelectedText() const;

  // Moves the caret, clamped to the text; with Select the anchor stays. A move ends any run.
  void MoveCursor(qsizetype Position, bool Select);
  // Sets the selection without ending a run, as the stock line edit's setSelection does.
  void SetSelection(qsizetype Anchor, qsizetype Cursor);

  // Replaces [Start, End) with With and puts the caret after it. Runs of the same kind merge.
  // Strong guarantee: when a block cannot be had, nothing has changed.
  void Replace(qsizetype Start, qsizetype End, const QString& With, TEditKind Kind);
  // Ends the run, so that the next edit is a step of its own.
  void Separate() { FSeparate = true; }

  // The edits of the keys, at the caret or on the selection, and each made.
  TEdit TypingEdit(const QString& Text) const;
  TEdit BackspaceEdit() const;  // one unit, or a whole surrogate pair, before the caret
  TEdit DeleteEdit() const;     // the character after the caret
  TEdit WordBackspaceEdit() const;
  TEdit WordDeleteEdit() const;
  TEdit PasteEdit(const QString& Text) const;
  // Strong guarantee, as Replace.
  void Make(const TEdit& Edit);
  void Type(const QString& Text) { Make(TypingEdit(Text)); }
  void Backspace() { Make(BackspaceEdit()); }
  void Delete() { Make(DeleteEdit()); }
  void WordBackspace() { Make(WordBackspaceEdit()); }
  void WordDelete() { Make(WordDeleteEdit()); }
  void Paste(const QString& Text) { Make(PasteEdit(Text)); }

  // Units Make, Undo and Redo copy at most, for the memory check before them: the text when it
  // is shared (with the clipboard, say) and not replaced whole, what the history keeps, and
  // what a run's step copies to join the edit to it.
  qsizetype UnitsFor(const TEdit& Edit) const;
  qsizetype UndoUnits() const;
  qsizetype RedoUnits() const;

  bool IsUndoAvailable() const { return FDone > 0; }
  bool IsRedoAvailable() const { return FDone < FHistory.size(); }
  // Strong guarantee, as Replace.
  void Undo();
  void Redo();

  // Grapheme cluster steps, as the caret moves.
  qsizetype NextCharacter(qsizetype Position) const;
  qsizetype PreviousCharacter(qsizetype Position) const;
  // What Backspace takes: one unit, or a whole surrogate pair; a combining mark goes alone.
  qsizetype BackspaceStart(qsizetype Position) const;
  // Word steps as the stock line edit's: over a word or a run of separators, then the spaces
  // (platform/vcl/word_rules.h).
  qsizetype NextWord(qsizetype Position) const;
  qsizetype PreviousWord(qsizetype Position) const;
  // The word a double click at Position selects: [first, second).
  std::pair<qsizetype, qsizetype> WordAt(qsizetype Position) const;

  // Told of every change of the text, in the order they happen.
  std::function<void(qsizetype Position, const QString& Removed, const QString& Inserted)> OnChange;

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
    // Where redo puts the caret: after the step's last edit, which an input method's commit
    // away from the caret leaves short of the step's end.
    qsizetype CursorAfter;
    TTail Tail;
    // Where redo puts them once a step has begun on its own after this one: where the first
    // such step began. The stock line edit keeps that mark for as long as this step lasts,
    // through undoing the step after it and making another; it also closes this step.
    qsizetype RedoAnchor = -1;
    qsizetype RedoCursor = -1;
    bool Marked() const { return RedoCursor >= 0; }
  };
  // The next edit cannot join the last step.
  bool Closed() const;

  void Apply(qsizetype Position, const QString& Removed, const QString& Inserted);
  // Units an edit copies of the text: none when it replaces the whole text, which it shares.
  qsizetype ApplyUnits(qsizetype Position, qsizetype Removed, qsizetype Inserted) const;
  // Units that Replace would copy from the last step to join the edit to it.
  qsizetype JoinUnits(qsizetype Start, qsizetype End, TEditKind Kind) const;
  // The step an edit joins, and the stretch of the text the joined step covers; none when the
  // edit is a step of its own.
  TUndoRecord* JoinTarget(qsizetype Start, qsizetype End, TEditKind Kind, qsizetype& CoverStart,
                          qsizetype& CoverEnd);

  QString FText;
  qsizetype FCursor = 0;
  qsizetype FAnchor = 0;
  std::vector<TUndoRecord> FHistory;
  std::size_t FDone = 0;  // steps applied; those after it can be redone
  // The next edit starts a step of its own: the caret has moved, or a paste was the last.
  // Undo and redo leave it as it was, as the stock line edit does.
  bool FSeparate = false;
};
