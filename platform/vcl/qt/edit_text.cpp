#include "edit_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>

#include "platform/vcl/word_rules.h"

namespace {

// The most units between two edits that still join into one step.
constexpr qsizetype kJoinGap = 1024;
// Units read past the caret for a cluster step before the reach is widened.
constexpr qsizetype kClusterReach = 64;
// How far back a cluster step looks for a start no cluster crosses, and about how far on it
// looks for the script of a run that has none; a run of regional indicators longer than this
// may pair from the wrong one, and a longer run of no script may take the wrong one.
constexpr qsizetype kClusterLookBack = 1024;

// No cluster crosses the point before unit i: units below U+0300 are clusters of their own
// (CR LF is shown as two spaces). The unit after it has a script of its own, too: cut from
// what precedes it, a space or a digit takes the script of a mark further on, and one of an
// Indic script makes each following mark a cluster of its own where the whole text keeps them
// on their base.
bool SafeBreak(const QString& Text, qsizetype At) {
  return At <= 0 || At >= Text.size() ||
         (Text.at(At - 1).unicode() < 0x300 && Text.at(At).unicode() < 0x300 &&
          Text.at(At).script() > QChar::Script_Common);
}

// The scripts of [start, end) resolve as in the whole text: a run of units of no script of
// their own at its start takes the first script after it, which may lie beyond the end.
bool ScriptsSettled(const QString& Text, qsizetype Start, qsizetype End) {
  if (End >= Text.size() || SafeBreak(Text, End) || (Start > 0 && SafeBreak(Text, Start))) {
    return true;
  }
  for (qsizetype i = Start; i < End; ++i) {
    if (Text.at(i).script() > QChar::Script_Common) {
      return true;
    }
  }
  return false;
}

// Controls and separators show as spaces, in the stock line edit as in the box, and its caret
// steps over the clusters of what is shown: a mark after a CR joins the space shown for it.
QString Shown(const QString& Text, qsizetype Start, qsizetype End) {
  QString shown = Text.mid(Start, End - Start);
  for (QChar& c : shown) {
    if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator) {
      c = u' ';
    }
  }
  return shown;
}

qsizetype SafeStartBefore(const QString& Text, qsizetype Position) {
  const qsizetype limit = std::max<qsizetype>(0, Position - kClusterLookBack);
  qsizetype start = Position;
  while (start > limit && !SafeBreak(Text, start)) {
    --start;
  }
  return start;
}

// The stock line edit shows controls and separators as spaces, and its word steps see them so.
constexpr TWordClass ClassOf(QChar C) {
  return WordClassOf(C.unicode(), true);
}

}  // namespace

void TEditText::SetText(const QString& Text) {
  const QString old = FText;
  FText = Text;
  FHistory.clear();
  FDone = 0;
  FSeparate = false;
  FCursor = FAnchor = FText.size();
  if (OnChange) {
    OnChange(0, old, FText);
  }
}

QString TEditText::SelectedText() const {
  return FText.mid(SelectionStart(), SelectionEnd() - SelectionStart());
}

void TEditText::MoveCursor(qsizetype Position, bool Select) {
  Position = std::clamp<qsizetype>(Position, 0, FText.size());
  if (Position != FCursor) {
    FSeparate = true;
  }
  FCursor = Position;
  if (!Select) {
    FAnchor = FCursor;
  }
}

void TEditText::SetSelection(qsizetype Anchor, qsizetype Cursor) {
  FAnchor = std::clamp<qsizetype>(Anchor, 0, FText.size());
  FCursor = std::clamp<qsizetype>(Cursor, 0, FText.size());
}

bool TEditText::Closed() const {
  return FSeparate || FDone == 0 || FHistory[FDone - 1].Marked();
}

TEditText::TUndoRecord* TEditText::JoinTarget(qsizetype Start, qsizetype End, TEditKind Kind,
                                              qsizetype& CoverStart, qsizetype& CoverEnd) {
  const bool selection = Start != End && Start == SelectionStart() && End == SelectionEnd();
  if (Closed() || selection || Kind == TEditKind::ekEdit) {
    return nullptr;
  }
  TUndoRecord& last = FHistory[FDone - 1];
  const bool joinable = last.Tail == TTail::Selection ||
                        (Kind == TEditKind::ekTyping && last.Tail == TTail::Typing) ||
                        (Kind == TEditKind::ekBackspace && last.Tail == TTail::Backspace) ||
                        (Kind == TEditKind::ekDelete && last.Tail == TTail::Delete);
  // A joined step is one replacement covering both edits and what lies between them, which an
  // input method's commit away from the caret can leave; a far one starts a step of its own.
  const qsizetype lastEnd = last.Position + last.Inserted.size();
  CoverStart = std::min(last.Position, Start);
  CoverEnd = std::max(lastEnd, End);
  const bool near = (CoverEnd - CoverStart) - last.Inserted.size() - (End - Start) <= kJoinGap;
  return joinable && near ? &last : nullptr;
}

qsizetype TEditText::JoinUnits(qsizetype Start, qsizetype End, TEditKind Kind) const {
  Start = std::clamp<qsizetype>(Start, 0, FText.size());
  End = std::clamp<qsizetype>(End, Start, FText.size());
  qsizetype coverStart = 0;
  qsizetype coverEnd = 0;
  const TUndoRecord* last =
      const_cast<TEditText*>(this)->JoinTarget(Start, End, Kind, coverStart, coverEnd);
  if (!last) {
    return 0;
  }
  const qsizetype lastEnd = last->Position + last->Inserted.size();
  const bool extendsRemoved = coverStart < last->Position || coverEnd > lastEnd;
  return (coverEnd - coverStart) + (extendsRemoved ? last->Removed.size() : 0);
}

void TEditText::Replace(qsizetype Start, qsizetype End, const QString& With, TEditKind Kind) {
  Start = std::clamp<qsizetype>(Start, 0, FText.size());
  End = std::clamp<qsizetype>(End, Start, FText.size());
  if (Start == End && With.isEmpty()) {
    return;
  }
  const bool selection = Start != End && Start == SelectionStart() && End == SelectionEnd();
  qsizetype coverStart = 0;
  qsizetype coverEnd = 0;
  TUndoRecord* last = JoinTarget(Start, End, Kind, coverStart, coverEnd);
  const bool joins = last != nullptr;
  const bool closed = Closed();
  const qsizetype lastEnd = last ? last->Position + last->Inserted.size() : 0;
  // What may join the step: after an insertion more typing, after a removed selection any
  // run, after a run of removals more of the same.
  TTail tail = TTail::Closed;
  if (Kind == TEditKind::ekEdit) {
    tail = TTail::Closed;
  } else if (!With.isEmpty()) {
    tail = TTail::Typing;
  } else if (selection) {
    tail = TTail::Selection;
  } else {
    tail = Kind == TEditKind::ekBackspace ? TTail::Backspace
           : Kind == TEditKind::ekDelete  ? TTail::Delete
                                          : TTail::Typing;
  }

  // Every block is taken before anything changes.
  QString removed = FText.mid(Start, End - Start);
  QString joinedRemoved;
  QString joinedInserted;
  if (joins) {
    // The removed text is copied only when the join reaches past it, as a run of deletions does.
    if (coverStart < last->Position || coverEnd > lastEnd) {
      joinedRemoved = FText.mid(coverStart, last->Position - coverStart) + last->Removed +
                      FText.mid(lastEnd, coverEnd - lastEnd);
    } else {
      joinedRemoved = last->Removed;
    }
    joinedInserted =
        FText.mid(coverStart, Start - coverStart) + With + FText.mid(End, coverEnd - End);
  }
  FHistory.reserve(FDone + 1);
  // Where undo puts the caret: the selection the step removed, else where its first edit was,
  // as the stock line edit's undo leaves it.
  const bool hadSelection = HasSelection() && (selection || Kind != TEditKind::ekEdit);
  const qsizetype undoAt = Kind == TEditKind::ekBackspace ? End : Start;
  const qsizetype cursorBefore = hadSelection ? FCursor : undoAt;
  const qsizetype anchorBefore = hadSelection ? FAnchor : undoAt;
  // Where the redo of the step before leaves the caret, if this begins on its own: the stock
  // line edit's mark between steps holds the caret as its first edit had already moved it.
  const qsizetype redoAt = hadSelection                     ? FCursor
                           : Kind == TEditKind::ekBackspace ? End - 1
                           : With.isEmpty()                 ? Start
                                                            : Start + 1;
  Apply(Start, removed, With);
  FHistory.resize(FDone);  // what could be redone is gone; none of this allocates
  if (joins) {
    TUndoRecord& step = FHistory.back();
    step.Position = coverStart;
    step.Removed = std::move(joinedRemoved);
    step.Inserted = std::move(joinedInserted);
    step.CursorAfter = Start + With.size();
    step.Tail = tail == TTail::Selection ? step.Tail : tail;
  } else {
    const bool separated = closed || selection || Kind == TEditKind::ekEdit;
    FHistory.push_back(
        {Start, std::move(removed), With, cursorBefore, anchorBefore, Start + With.size(), tail});
    FDone = FHistory.size();
    if (separated && FDone > 1 && !FHistory[FDone - 2].Marked()) {
      FHistory[FDone - 2].RedoAnchor = hadSelection ? FAnchor : redoAt;
      FHistory[FDone - 2].RedoCursor = redoAt;
    }
  }
  FCursor = FAnchor = Start + With.size();
  FSeparate = Kind == TEditKind::ekEdit;
}

void TEditText::Apply(qsizetype Position, const QString& Removed, const QString& Inserted) {
  const qsizetype count = Removed.size();
  if (Position == 0 && count == FText.size()) {
    FText = Inserted;  // shares the pasted text rather than copying it
  } else {
    FText.replace(Position, count, Inserted);
  }
  if (OnChange) {
    OnChange(Position, Removed, Inserted);
  }
}

qsizetype TEditText::ApplyUnits(qsizetype Position, qsizetype Removed, qsizetype Inserted) const {
  return Position == 0 && Removed == FText.size() ? 0 : FText.size() + Removed + Inserted;
}

qsizetype TEditText::UnitsFor(const TEdit& Edit) const {
  const qsizetype start = std::clamp<qsizetype>(Edit.Start, 0, FText.size());
  const qsizetype end = std::clamp<qsizetype>(Edit.End, start, FText.size());
  if (start == 0 && end == FText.size()) {
    return 0;  // both texts are shared
  }
  // The text and what it loses are copied, and an edit that joins the last step copies that
  // step; one that selects first removes a selection, which joins none.
  const qsizetype joined = Edit.SelectTo < 0 ? JoinUnits(start, end, Edit.Kind) : 0;
  return FText.size() + Edit.With.size() + (end - start) + joined;
}

qsizetype TEditText::UndoUnits() const {
  if (FDone == 0) {
    return 0;
  }
  const TUndoRecord& step = FHistory[FDone - 1];
  return ApplyUnits(step.Position, step.Inserted.size(), step.Removed.size());
}

qsizetype TEditText::RedoUnits() const {
  if (FDone == FHistory.size()) {
    return 0;
  }
  const TUndoRecord& step = FHistory[FDone];
  return ApplyUnits(step.Position, step.Removed.size(), step.Inserted.size());
}

void TEditText::Undo() {
  if (FDone == 0) {
    return;
  }
  const TUndoRecord& step = FHistory[FDone - 1];
  Apply(step.Position, step.Inserted, step.Removed);
  --FDone;
  FCursor = std::min(step.CursorBefore, FText.size());
  FAnchor = std::min(step.AnchorBefore, FText.size());
}

void TEditText::Redo() {
  if (FDone == FHistory.size()) {
    return;
  }
  const TUndoRecord& step = FHistory[FDone];
  Apply(step.Position, step.Removed, step.Inserted);
  ++FDone;
  FCursor = FAnchor = step.CursorAfter;
  // The stock line edit's redo goes on over its mark after the step, to the caret and selection
  // kept there.
  if (step.Marked()) {
    FCursor = std::min(step.RedoCursor, FText.size());
    FAnchor = std::min(step.RedoAnchor, FText.size());
  }
}

TEditText::TEdit TEditText::TypingEdit(const QString& Text) const {
  return {SelectionStart(), SelectionEnd(), Text, TEditKind::ekTyping};
}

TEditText::TEdit TEditText::PasteEdit(const QString& Text) const {
  return {SelectionStart(), SelectionEnd(), Text, TEditKind::ekEdit};
}

TEditText::TEdit TEditText::BackspaceEdit() const {
  if (HasSelection()) {
    return {SelectionStart(), SelectionEnd(), {}, TEditKind::ekBackspace};
  }
  return {BackspaceStart(FCursor), FCursor, {}, TEditKind::ekBackspace};
}

TEditText::TEdit TEditText::DeleteEdit() const {
  if (HasSelection()) {
    return {SelectionStart(), SelectionEnd(), {}, TEditKind::ekDelete};
  }
  return {FCursor, NextCharacter(FCursor), {}, TEditKind::ekDelete};
}

// A selection goes whole, as in later versions of the stock line edit (Qt 6.4's moves it by a
// word first).
TEditText::TEdit TEditText::WordBackspaceEdit() const {
  if (HasSelection()) {
    return {SelectionStart(), SelectionEnd(), {}, TEditKind::ekDelete};
  }
  const qsizetype start = PreviousWord(FCursor);
  return {start, FCursor, {}, TEditKind::ekDelete, start};
}

TEditText::TEdit TEditText::WordDeleteEdit() const {
  if (HasSelection()) {
    return {SelectionStart(), SelectionEnd(), {}, TEditKind::ekDelete};
  }
  const qsizetype end = NextWord(FCursor);
  return {FCursor, end, {}, TEditKind::ekDelete, end};
}

void TEditText::Make(const TEdit& Edit) {
  if (Edit.SelectTo < 0) {
    Replace(Edit.Start, Edit.End, Edit.With, Edit.Kind);
    return;
  }
  const qsizetype cursor = FCursor;
  const bool separate = FSeparate;
  MoveCursor(Edit.SelectTo, true);
  try {
    Replace(Edit.Start, Edit.End, Edit.With, Edit.Kind);
  } catch (...) {
    FCursor = cursor;  // the selection made for the edit goes with it
    FSeparate = separate;
    throw;
  }
}

qsizetype TEditText::NextCharacter(qsizetype Position) const {
  const qsizetype size = FText.size();
  Position = std::clamp<qsizetype>(Position, 0, size);
  if (Position == size) {
    return size;
  }
  // A unit below U+0300 starts a cluster whatever the script around it, so the common case
  // needs no finder.
  if (FText.at(Position).unicode() < 0x300 &&
      (Position + 1 == size || FText.at(Position + 1).unicode() < 0x300)) {
    return Position + 1;
  }
  const qsizetype start = SafeStartBefore(FText, Position);
  for (qsizetype reach = kClusterReach;; reach *= 2) {
    const qsizetype end = std::min(size, Position + reach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Shown(FText, start, end));
    finder.setPosition(Position - start);
    const qsizetype next = start + finder.toNextBoundary();
    if ((next < end && (reach >= kClusterLookBack || ScriptsSettled(FText, start, end))) ||
        end == size || SafeBreak(FText, end)) {
      return next;
    }
  }
}

qsizetype TEditText::PreviousCharacter(qsizetype Position) const {
  Position = std::clamp<qsizetype>(Position, 0, FText.size());
  if (Position == 0) {
    return 0;
  }
  if (FText.at(Position - 1).unicode() < 0x300) {
    return Position - 1;
  }
  const qsizetype start = SafeStartBefore(FText, Position - 1);
  // The cluster before position may reach past it, and the script of what precedes it may be
  // decided after it: the finder needs what follows too.
  qsizetype end = std::min(FText.size(), Position + kClusterReach);
  for (qsizetype reach = 2 * kClusterReach;
       reach <= 2 * kClusterLookBack && !ScriptsSettled(FText, start, end); reach *= 2) {
    end = std::min(FText.size(), Position + reach);
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Shown(FText, start, end));
  finder.setPosition(Position - start);
  return start + std::max<qsizetype>(0, finder.toPreviousBoundary());
}

qsizetype TEditText::BackspaceStart(qsizetype Position) const {
  Position = std::clamp<qsizetype>(Position, 0, FText.size());
  if (Position == 0) {
    return 0;
  }
  qsizetype start = Position - 1;
  if (start > 0 && FText.at(start).isLowSurrogate() && FText.at(start - 1).isHighSurrogate()) {
    --start;
  }
  return start;
}

qsizetype TEditText::NextWord(qsizetype Position) const {
  const qsizetype size = FText.size();
  qsizetype at = std::clamp<qsizetype>(Position, 0, size);
  if (at == size) {
    return size;
  }
  const QChar* text = FText.constData();
  const TWordClass first = ClassOf(text[at]);
  if (first == TWordClass::wcSeparator) {
    while (++at < size && ClassOf(text[at]) == TWordClass::wcSeparator) {
    }
  } else {
    while (at < size && ClassOf(text[at]) == TWordClass::wcWord) {
      ++at;
    }
  }
  while (at < size && ClassOf(text[at]) == TWordClass::wcSpace) {
    ++at;
  }
  return at;
}

qsizetype TEditText::PreviousWord(qsizetype Position) const {
  qsizetype at = std::clamp<qsizetype>(Position, 0, FText.size());
  const QChar* text = FText.constData();
  while (at > 0 && ClassOf(text[at - 1]) == TWordClass::wcSpace) {
    --at;
  }
  if (at > 0 && ClassOf(text[at - 1]) == TWordClass::wcSeparator) {
    while (--at > 0 && ClassOf(text[at - 1]) == TWordClass::wcSeparator) {
    }
  } else {
    while (at > 0 && ClassOf(text[at - 1]) == TWordClass::wcWord) {
      --at;
    }
  }
  return at;
}

std::pair<qsizetype, qsizetype> TEditText::WordAt(qsizetype Position) const {
  Position = std::clamp<qsizetype>(Position, 0, FText.size());
  const qsizetype start = PreviousWord(std::min(Position + 1, FText.size()));
  qsizetype end = NextWord(start);
  // The word without the spaces after it, unless the click was on them.
  while (end > Position && end > start && FText.at(end - 1).isSpace()) {
    --end;
  }
  return {start, end};
}
