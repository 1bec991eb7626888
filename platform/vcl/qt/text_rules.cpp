/*
 * Decides which keys type text, which way a text reads and what the context menu lists. Direction
 * comes from FindFirstStrong's scan; TFirstStrongDirection keeps its result, and Edited rescans
 * only where a change can matter. Edited builds on the result for the text before the edit, so
 * each edit has to be reported, in order, or followed by Reset.
 */
#include "text_rules.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <algorithm>
#include <array>

bool IsTypedText(const QKeyEvent* Event) {
  const QString text = Event->text();
  if (text.isEmpty()) {
    return false;
  }
  const QChar c = text.at(0);
  // Tested before the modifiers, so a format character such as a zero-width joiner counts even
  // with Ctrl held.
  if (c.category() == QChar::Other_Format) {
    return true;
  }
  // Compared for equality: Ctrl with Alt is not refused here and goes on to the test below.
  if (Event->modifiers() == Qt::ControlModifier ||
      Event->modifiers() == (Qt::ShiftModifier | Qt::ControlModifier)) {
    return false;
  }
  // Neither half of a surrogate pair is printable by itself, so a whole pair is let in separately.
  return c.isPrint() || c.category() == QChar::Other_PrivateUse ||
         (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate());
}

// End is the index just past the character found: "12a" gives 3, digits not being strong.
std::optional<TFirstStrong> FindFirstStrong(QStringView Text, TLoneSurrogate LoneSurrogate) {
  for (qsizetype i = 0; i < Text.size(); ++i) {
    char32_t c = Text[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < Text.size() && Text[i + 1].isLowSurrogate()) {
      c = QChar::surrogateToUcs4(Text[i], Text[i + 1]);
      // Steps onto the low half, so that End counts both units.
      ++i;
    } else if (QChar::isSurrogate(c)) {
      if (LoneSurrogate == TLoneSurrogate::lsLeftToRight) {
        return TFirstStrong{i + 1, false};
      }
      continue;
    }
    switch (QChar::direction(c)) {
      case QChar::DirL:
        return TFirstStrong{i + 1, false};
      case QChar::DirR:
      case QChar::DirAL:
        return TFirstStrong{i + 1, true};
      default:
        break;
    }
  }
  return std::nullopt;
}

std::optional<bool> FirstStrongIsRightToLeft(QStringView Text, TLoneSurrogate LoneSurrogate) {
  const std::optional<TFirstStrong> found = FindFirstStrong(Text, LoneSurrogate);
  return found ? std::optional<bool>(found->RightToLeft) : std::nullopt;
}

void TFirstStrongDirection::Reset(QStringView Text) {
  FFound = FindFirstStrong(Text, FLoneSurrogate);
}

// Text is the text after the edit, while FFound still describes the one before it.
void TFirstStrongDirection::Edited(QStringView Text, qsizetype Position, qsizetype Removed,
                                   qsizetype Inserted) {
  // The first strong character and all before it are as they were, unless it is a lone high
  // surrogate that what was put after it pairs.
  if (FFound && (Position > FFound->End ||
                 (Position == FFound->End && !Text[Position - 1].isHighSurrogate()))) {
    return;
  }
  if (!FFound && Removed == 0 && Inserted == 0) {
    return;
  }
  // Nothing before Position is strong; the unit before it starts the read, as the edit may
  // have split or joined a surrogate pair there.
  const qsizetype from = std::max<qsizetype>(0, std::min(Position, Text.size()) - 1);
  // With no strong character before the edit, none can follow what it put in.
  const qsizetype to = FFound ? Text.size() : std::min(Text.size(), Position + Inserted + 1);
  // With "a" put into "123" at 2, units 1 to 3 of "12a3" are read; "a" ends at 2 there, and adding
  // from makes it 3.
  FFound = FindFirstStrong(Text.mid(from, to - from), FLoneSurrogate);
  if (FFound) {
    FFound->End += from;
  }
}

// The table is static, so the span outlives the call.
std::span<const TMenuEntry> TextMenuEntries() {
  static constexpr std::array<TMenuEntry, 7> entries = {{
      {TMenuCommand::mcUndo, "&Undo", QKeySequence::Undo, false},
      {TMenuCommand::mcRedo, "&Redo", QKeySequence::Redo, false},
      {TMenuCommand::mcCut, "Cu&t", QKeySequence::Cut, true},
      {TMenuCommand::mcCopy, "&Copy", QKeySequence::Copy, false},
      {TMenuCommand::mcPaste, "&Paste", QKeySequence::Paste, false},
      {TMenuCommand::mcDelete, "Delete", std::nullopt, false},
      {TMenuCommand::mcSelectAll, "Select All", QKeySequence::SelectAll, true},
  }};
  return entries;
}

QString MenuText(const char* Context, const char* Text, QKeySequence::StandardKey Key) {
  QString s = QCoreApplication::translate(Context, Text);
  const QString shortcut = QKeySequence(Key).toString(QKeySequence::NativeText);
  // A key with no shortcut on this platform gets no tab, which would otherwise start an empty
  // shortcut column.
  if (!shortcut.isEmpty()) {
    s += u'\t' + shortcut;
  }
  return s;
}

QString MenuText(const char* Context, const TMenuEntry& Entry) {
  return Entry.Key ? MenuText(Context, Entry.Text, *Entry.Key)
                   : QCoreApplication::translate(Context, Entry.Text);
}
