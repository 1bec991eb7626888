#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringView>
#include <optional>
#include <span>

#include "platform/vcl/word_rules.h"

class QKeyEvent;

// The stock text widgets' rules that the edit box and the memo both follow and that need the
// toolkit: which keys type their text, a paragraph's direction, the context menu's words. The
// word rules need no toolkit (platform/vcl/word_rules.h).

// A key that types its text, as the stock text widgets take it: printable, formatting or
// private-use text, never a control chord.
bool IsTypedText(const QKeyEvent* Event);

// How a lone surrogate counts when the first strong character is looked for: the toolkit's
// layout reads it as U+FFFD, of no direction, while its cursor's arrows take it as left to right.
enum class TLoneSurrogate { lsNoDirection, lsLeftToRight };

// The first strong character of a text: where it ends, and its direction.
struct TFirstStrong {
  qsizetype End = 0;
  bool RightToLeft = false;
};
std::optional<TFirstStrong> FindFirstStrong(
    QStringView Text, TLoneSurrogate LoneSurrogate = TLoneSurrogate::lsNoDirection);
// The direction of the first strong character: true for right to left, none without one.
std::optional<bool> FirstStrongIsRightToLeft(
    QStringView Text, TLoneSurrogate LoneSurrogate = TLoneSurrogate::lsNoDirection);

// A text's first-strong direction kept across its edits: only an edit that begins before the
// end of the first strong character makes it read the text again, from where the edit begins,
// so a key typed after it costs nothing however long the text.
class TFirstStrongDirection final {
 public:
  explicit TFirstStrongDirection(TLoneSurrogate LoneSurrogate = TLoneSurrogate::lsNoDirection)
      : FLoneSurrogate(LoneSurrogate) {}
  void Reset(QStringView Text);
  // Text is the text after the edit at Position, which took Removed units and put Inserted.
  void Edited(QStringView Text, qsizetype Position, qsizetype Removed, qsizetype Inserted);
  bool RightToLeft() const { return FFound && FFound->RightToLeft; }

 private:
  TLoneSurrogate FLoneSurrogate;
  std::optional<TFirstStrong> FFound;
};

// The stock text widgets' context menu, in their order: a separator before the entries that
// have one, a shortcut beside those with a key.
enum class TMenuCommand { mcUndo, mcRedo, mcCut, mcCopy, mcPaste, mcDelete, mcSelectAll };
struct TMenuEntry {
  TMenuCommand Command;
  const char* Text;  // the stock widget's source text, which its translations are found by
  std::optional<QKeySequence::StandardKey> Key;
  bool SeparatorBefore;
};
std::span<const TMenuEntry> TextMenuEntries();

// An entry's text with its shortcut, in the stock widget's words (Context names the stock
// widget's translation context), so the toolkit's translations serve it.
QString MenuText(const char* Context, const char* Text, QKeySequence::StandardKey Key);
QString MenuText(const char* Context, const TMenuEntry& Entry);
