#include "edit_text.h"

#include <QTextBoundaryFinder>
#include <algorithm>
#include <array>
#include <string_view>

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
bool SafeBreak(const QString& text, qsizetype i) {
  return i <= 0 || i >= text.size() ||
         (text.at(i - 1).unicode() < 0x300 && text.at(i).unicode() < 0x300 &&
          text.at(i).script() > QChar::Script_Common);
}

// The scripts of [start, end) resolve as in the whole text: a run of units of no script of
// their own at its start takes the first script after it, which may lie beyond the end.
bool ScriptsSettled(const QString& text, qsizetype start, qsizetype end) {
  if (end >= text.size() || SafeBreak(text, end) || (start > 0 && SafeBreak(text, start))) {
    return true;
  }
  for (qsizetype i = start; i < end; ++i) {
    if (text.at(i).script() > QChar::Script_Common) {
      return true;
    }
  }
  return false;
}

// Controls and separators show as spaces, in the stock line edit as in the box, and its caret
// steps over the clusters of what is shown: a mark after a CR joins the space shown for it.
QString Shown(const QString& text, qsizetype start, qsizetype end) {
  QString shown = text.mid(start, end - start);
  for (QChar& c : shown) {
    if ((c.unicode() < 0x20 && c != u'\t') || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator) {
      c = u' ';
    }
  }
  return shown;
}

qsizetype SafeStartBefore(const QString& text, qsizetype position) {
  const qsizetype limit = std::max<qsizetype>(0, position - kClusterLookBack);
  qsizetype start = position;
  while (start > limit && !SafeBreak(text, start)) {
    --start;
  }
  return start;
}

// What a unit is to a word step. The stock line edit shows controls and separators as spaces,
// and its word steps see them so; its punctuation that ends a word is a short list of ASCII.
enum TUnitClass : unsigned char { kWordUnit, kSpaceUnit, kSeparatorUnit };

constexpr std::array<unsigned char, 128> kAsciiClasses = [] {
  std::array<unsigned char, 128> classes{};
  for (int c = 0; c <= 0x20; ++c) {
    classes[c] = kSpaceUnit;
  }
  for (const char c : std::string_view(".,?!@#$:;-<>[](){}=/+%&^*'\"`~|")) {
    classes[static_cast<unsigned char>(c)] = kSeparatorUnit;
  }
  return classes;
}();

// Word steps read every unit of a word, so this decides without a table lookup in the toolkit:
// the spaces above U+00FF are those of Unicode's Zs, Zl and Zp.
inline TUnitClass ClassOf(QChar c) {
  const char16_t u = c.unicode();
  if (u < 0x80) {
    return static_cast<TUnitClass>(kAsciiClasses[u]);
  }
  const bool space = u < 0x1680 ? u == 0x85 || u == 0xA0
                                : u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 ||
                                      u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
  return space ? kSpaceUnit : kWordUnit;
}

}  // namespace

void TEditText::SetText(const QString& text) {
  const QString old = FText;
  FText = text;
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

void TEditText::MoveCursor(qsizetype position, bool select) {
  position = std::clamp<qsizetype>(position, 0, FText.size());
  if (position != FCursor) {
    FSeparate = true;
  }
  FCursor = position;
  if (!select) {
    FAnchor = FCursor;
  }
}

void TEditText::SetSelection(qsizetype anchor, qsizetype cursor) {
  FAnchor = std::clamp<qsizetype>(anchor, 0, FText.size());
  FCursor = std::clamp<qsizetype>(cursor, 0, FText.size());
}

TEditText::TUndoRecord* TEditText::JoinTarget(qsizetype start, qsizetype end, TEditKind kind,
                                              qsizetype& coverStart, qsizetype& coverEnd) {
  const bool selection = start != end && start == SelectionStart() && end == SelectionEnd();
  // An undone step that began a step of its own leaves the one before it closed.
  const bool closed =
      FSeparate || FDone == 0 || (FDone < FHistory.size() && FHistory[FDone].SeparatedBefore);
  if (closed || selection || kind == TEditKind::Edit) {
    return nullptr;
  }
  TUndoRecord& last = FHistory[FDone - 1];
  const bool joinable = last.Tail == TTail::Selection ||
                        (kind == TEditKind::Typing && last.Tail == TTail::Typing) ||
                        (kind == TEditKind::Backspace && last.Tail == TTail::Backspace) ||
                        (kind == TEditKind::Delete && last.Tail == TTail::Delete);
  // A joined step is one replacement covering both edits and what lies between them, which an
  // input method's commit away from the caret can leave; a far one starts a step of its own.
  const qsizetype lastEnd = last.Position + last.Inserted.size();
  coverStart = std::min(last.Position, start);
  coverEnd = std::max(lastEnd, end);
  const bool near = (coverEnd - coverStart) - last.Inserted.size() - (end - start) <= kJoinGap;
  return joinable && near ? &last : nullptr;
}

qsizetype TEditText::JoinUnits(qsizetype start, qsizetype end, TEditKind kind) const {
  start = std::clamp<qsizetype>(start, 0, FText.size());
  end = std::clamp<qsizetype>(end, start, FText.size());
  qsizetype coverStart = 0;
  qsizetype coverEnd = 0;
  const TUndoRecord* last =
      const_cast<TEditText*>(this)->JoinTarget(start, end, kind, coverStart, coverEnd);
  if (!last) {
    return 0;
  }
  const qsizetype lastEnd = last->Position + last->Inserted.size();
  const bool extendsRemoved = coverStart < last->Position || coverEnd > lastEnd;
  return (coverEnd - coverStart) + (extendsRemoved ? last->Removed.size() : 0);
}

void TEditText::Replace(qsizetype start, qsizetype end, const QString& with, TEditKind kind) {
  start = std::clamp<qsizetype>(start, 0, FText.size());
  end = std::clamp<qsizetype>(end, start, FText.size());
  if (start == end && with.isEmpty()) {
    return;
  }
  const bool selection = start != end && start == SelectionStart() && end == SelectionEnd();
  qsizetype coverStart = 0;
  qsizetype coverEnd = 0;
  TUndoRecord* last = JoinTarget(start, end, kind, coverStart, coverEnd);
  const bool joins = last != nullptr;
  const bool closed =
      FSeparate || FDone == 0 || (FDone < FHistory.size() && FHistory[FDone].SeparatedBefore);
  const qsizetype lastEnd = last ? last->Position + last->Inserted.size() : 0;
  // What may join the step: after an insertion more typing, after a removed selection any
  // run, after a run of removals more of the same.
  TTail tail = TTail::Closed;
  if (kind == TEditKind::Edit) {
    tail = TTail::Closed;
  } else if (!with.isEmpty()) {
    tail = TTail::Typing;
  } else if (selection) {
    tail = TTail::Selection;
  } else {
    tail = kind == TEditKind::Backspace ? TTail::Backspace
           : kind == TEditKind::Delete  ? TTail::Delete
                                        : TTail::Typing;
  }

  // Every block is taken before anything changes.
  QString removed = FText.mid(start, end - start);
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
        FText.mid(coverStart, start - coverStart) + with + FText.mid(end, coverEnd - end);
  }
  FHistory.reserve(FDone + 1);
  // Where undo puts the caret: the selection the step removed, else where its first edit was,
  // as the stock line edit's undo leaves it.
  const bool hadSelection = HasSelection() && (selection || kind != TEditKind::Edit);
  const qsizetype undoAt = kind == TEditKind::Backspace ? end : start;
  const qsizetype cursorBefore = hadSelection ? FCursor : undoAt;
  const qsizetype anchorBefore = hadSelection ? FAnchor : undoAt;
  // Where the redo of the step before leaves the caret: the stock line edit's mark between
  // steps holds the caret as its first edit had already moved it.
  const qsizetype redoAt = hadSelection                   ? FCursor
                           : kind == TEditKind::Backspace ? end - 1
                           : with.isEmpty()               ? start
                                                          : start + 1;
  Apply(start, removed, with);
  FHistory.resize(FDone);  // what could be redone is gone; none of this allocates
  if (joins) {
    TUndoRecord& step = FHistory.back();
    step.Position = coverStart;
    step.Removed = std::move(joinedRemoved);
    step.Inserted = std::move(joinedInserted);
    step.Tail = tail == TTail::Selection ? step.Tail : tail;
  } else {
    const bool separated = closed || selection || kind == TEditKind::Edit;
    FHistory.push_back({start, std::move(removed), with, cursorBefore, anchorBefore,
                        hadSelection ? FAnchor : redoAt, redoAt, tail, separated});
    FDone = FHistory.size();
  }
  FCursor = FAnchor = start + with.size();
  FSeparate = kind == TEditKind::Edit;
}

void TEditText::Apply(qsizetype position, const QString& removed, const QString& inserted) {
  const qsizetype count = removed.size();
  if (position == 0 && count == FText.size()) {
    FText = inserted;  // shares the pasted text rather than copying it
  } else {
    FText.replace(position, count, inserted);
  }
  if (OnChange) {
    OnChange(position, removed, inserted);
  }
}

void TEditText::Undo() {
  if (FDone == 0) {
    return;
  }
  const TUndoRecord& step = FHistory[--FDone];
  Apply(step.Position, step.Inserted, step.Removed);
  FCursor = std::min(step.CursorBefore, FText.size());
  FAnchor = std::min(step.AnchorBefore, FText.size());
}

void TEditText::Redo() {
  if (FDone == FHistory.size()) {
    return;
  }
  const TUndoRecord& step = FHistory[FDone++];
  Apply(step.Position, step.Removed, step.Inserted);
  FCursor = FAnchor = step.Position + step.Inserted.size();
  // The stock line edit's redo goes on to restore the caret and selection the next step began
  // with, when that step began on its own.
  if (FDone < FHistory.size() && FHistory[FDone].SeparatedBefore) {
    FCursor = std::min(FHistory[FDone].RedoCursor, FText.size());
    FAnchor = std::min(FHistory[FDone].RedoAnchor, FText.size());
  }
}

qsizetype TEditText::NextCharacter(qsizetype position) const {
  const qsizetype size = FText.size();
  position = std::clamp<qsizetype>(position, 0, size);
  if (position == size) {
    return size;
  }
  // A unit below U+0300 starts a cluster whatever the script around it, so the common case
  // needs no finder.
  if (FText.at(position).unicode() < 0x300 &&
      (position + 1 == size || FText.at(position + 1).unicode() < 0x300)) {
    return position + 1;
  }
  const qsizetype start = SafeStartBefore(FText, position);
  for (qsizetype reach = kClusterReach;; reach *= 2) {
    const qsizetype end = std::min(size, position + reach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Shown(FText, start, end));
    finder.setPosition(position - start);
    const qsizetype next = start + finder.toNextBoundary();
    if ((next < end && (reach >= kClusterLookBack || ScriptsSettled(FText, start, end))) ||
        end == size || SafeBreak(FText, end)) {
      return next;
    }
  }
}

qsizetype TEditText::PreviousCharacter(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, FText.size());
  if (position == 0) {
    return 0;
  }
  if (FText.at(position - 1).unicode() < 0x300) {
    return position - 1;
  }
  const qsizetype start = SafeStartBefore(FText, position - 1);
  // The cluster before position may reach past it, and the script of what precedes it may be
  // decided after it: the finder needs what follows too.
  qsizetype end = std::min(FText.size(), position + kClusterReach);
  for (qsizetype reach = 2 * kClusterReach;
       reach <= 2 * kClusterLookBack && !ScriptsSettled(FText, start, end); reach *= 2) {
    end = std::min(FText.size(), position + reach);
  }
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, Shown(FText, start, end));
  finder.setPosition(position - start);
  return start + std::max<qsizetype>(0, finder.toPreviousBoundary());
}

qsizetype TEditText::BackspaceStart(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, FText.size());
  if (position == 0) {
    return 0;
  }
  qsizetype start = position - 1;
  if (start > 0 && FText.at(start).isLowSurrogate() && FText.at(start - 1).isHighSurrogate()) {
    --start;
  }
  return start;
}

qsizetype TEditText::NextWord(qsizetype position) const {
  const qsizetype size = FText.size();
  qsizetype at = std::clamp<qsizetype>(position, 0, size);
  if (at == size) {
    return size;
  }
  const QChar* text = FText.constData();
  const TUnitClass first = ClassOf(text[at]);
  if (first == kSeparatorUnit) {
    while (++at < size && ClassOf(text[at]) == kSeparatorUnit) {
    }
  } else {
    while (at < size && ClassOf(text[at]) == kWordUnit) {
      ++at;
    }
  }
  while (at < size && ClassOf(text[at]) == kSpaceUnit) {
    ++at;
  }
  return at;
}

qsizetype TEditText::PreviousWord(qsizetype position) const {
  qsizetype at = std::clamp<qsizetype>(position, 0, FText.size());
  const QChar* text = FText.constData();
  while (at > 0 && ClassOf(text[at - 1]) == kSpaceUnit) {
    --at;
  }
  if (at > 0 && ClassOf(text[at - 1]) == kSeparatorUnit) {
    while (--at > 0 && ClassOf(text[at - 1]) == kSeparatorUnit) {
    }
  } else {
    while (at > 0 && ClassOf(text[at - 1]) == kWordUnit) {
      --at;
    }
  }
  return at;
}

std::pair<qsizetype, qsizetype> TEditText::WordAt(qsizetype position) const {
  position = std::clamp<qsizetype>(position, 0, FText.size());
  const qsizetype start = PreviousWord(std::min(position + 1, FText.size()));
  qsizetype end = NextWord(start);
  // The word without the spaces after it, unless the click was on them.
  while (end > position && end > start && FText.at(end - 1).isSpace()) {
    --end;
  }
  return {start, end};
}
