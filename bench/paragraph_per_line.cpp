#include "paragraph_per_line.h"

#include "bench/memo_strings.h"
#include "platform/vcl/qt/qstrings.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

TParagraphPerLineStrings::TParagraphPerLineStrings(QPlainTextEdit& Edit) : FEdit(&Edit) {
  QTextDocument* doc = Edit.document();
  FBlockCount = doc->blockCount();
  QObject::connect(doc, &QTextDocument::contentsChange, &Edit,
                   [this](int position, int removed, int added) {
                     if (!FInternal) {
                       UserChanged(position, removed, added);
                     }
                   });
}

// The document always holds one more paragraph than lines when its text ends with a break.
int TParagraphPerLineStrings::CommittedCount() const {
  return FEdit->document()->blockCount() - (EndsWithBreak() ? 1 : 0);
}

bool TParagraphPerLineStrings::EndsWithBreak() const {
  return FEdit->document()->lastBlock().length() <= 1;
}

int TParagraphPerLineStrings::Count() const {
  return CommittedCount() + static_cast<int>(FPendingStarts.size());
}

UnicodeString TParagraphPerLineStrings::Strings(int Index) const {
  if (Index < 0 || Index >= Count()) {
    IndexError(Index);
  }
  if (const auto it = FTrue.find(Index); it != FTrue.end()) {
    return it->second;
  }
  const int committed = CommittedCount();
  if (Index < committed) {
    return FromQString(FEdit->document()->findBlockByNumber(Index).text());
  }
  const auto k = static_cast<std::size_t>(Index - committed);
  const int start = FPendingStarts[k];
  const int end = k + 1 < FPendingStarts.size() ? FPendingStarts[k + 1] - 1
                                                : static_cast<int>(FPending.size()) - 1;
  return FromQString(FPending.mid(start, end - start));
}

void TParagraphPerLineStrings::Clear() {
  FTrue.clear();
  FPending.clear();
  FPendingStarts.clear();
  FInternal = true;
  FEdit->document()->clear();
  FInternal = false;
  FBlockCount = FEdit->document()->blockCount();
}

int TParagraphPerLineStrings::Add(const UnicodeString& S) {
  const int index = Count();
  QString shown = TMemoStrings::Shown(S);
  if (shown.size() != static_cast<qsizetype>(S.size()) ||
      !std::equal(S.begin(), S.end(), reinterpret_cast<const char16_t*>(shown.utf16()))) {
    FTrue.emplace(index, S);
  }
  if (UpdateCount() == 0) {
    Append((EndsWithBreak() ? QString() : QStringLiteral("\n")) + shown + u'\n');
    return index;
  }
  if (FPendingStarts.empty() && !EndsWithBreak()) {
    FPending += u'\n';
  }
  FPendingStarts.push_back(static_cast<int>(FPending.size()));
  FPending += shown;
  FPending += u'\n';
  return index;
}

void TParagraphPerLineStrings::Append(const QString& Text) {
  QTextDocument* doc = FEdit->document();
  // Lines set by the program are not the user's edits to undo, and keeping them for undo
  // would double the memory a long listing takes.
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  FInternal = true;
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(Text);
  FInternal = false;
  doc->setUndoRedoEnabled(undo);
  FBlockCount = doc->blockCount();
}

void TParagraphPerLineStrings::Flush() {
  if (FPendingStarts.empty()) {
    return;
  }
  QString text;
  text.swap(FPending);
  FPendingStarts.clear();
  FPendingStarts.shrink_to_fit();
  Append(text);
}

void TParagraphPerLineStrings::SetUpdateState(bool Updating) {
  if (!FEdit) {
    return;
  }
  if (Updating) {
    FEdit->setUpdatesEnabled(false);
    return;
  }
  Flush();
  FEdit->setUpdatesEnabled(true);  // schedules the one repaint
}

void TParagraphPerLineStrings::UserChanged(int Position, int /*Removed*/, int Added) {
  QTextDocument* doc = FEdit->document();
  const int blocks = doc->blockCount();
  const int delta = blocks - FBlockCount;
  FBlockCount = blocks;
  if (FTrue.empty()) {
    return;
  }
  // Paragraphs the edit touched now hold what the user sees; those after it moved by delta.
  const int first = doc->findBlock(Position).blockNumber();
  QTextBlock lastBlock = doc->findBlock(Position + Added);
  const int last = (lastBlock.isValid() ? lastBlock.blockNumber() : blocks - 1) - delta;
  std::map<int, UnicodeString> kept;
  for (auto& [index, text] : FTrue) {
    if (index < first) {
      kept.emplace(index, std::move(text));
    } else if (index > last) {
      kept.emplace(index + delta, std::move(text));
    }
  }
  FTrue.swap(kept);
}
