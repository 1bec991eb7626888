#pragma once

#include <QElapsedTimer>
#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <optional>
#include <utility>

class QInputMethodEvent;
class QKeyEvent;

// What the edit box and the memo decide alike about keys, directions and menus.

// A key that types its text, as the stock text widgets take it: printable, formatting or
// private-use text, never a control chord.
bool IsTypedText(const QKeyEvent* Event);

// How a lone surrogate counts when the first strong character is looked for: the toolkit's
// layout reads it as U+FFFD, of no direction, while its cursor's arrows take it as left to right.
enum class TLoneSurrogate { lsNoDirection, lsLeftToRight };

// The direction of the first strong character: true for right to left, none without one.
std::optional<bool> FirstStrongIsRightToLeft(
    QStringView Text, TLoneSurrogate LoneSurrogate = TLoneSurrogate::lsNoDirection);

// A context menu entry with its shortcut, in the stock widget's words (Context names the
// stock widget's translation context), so the toolkit's translations serve it.
QString MenuText(const char* Context, const char* Text, QKeySequence::StandardKey Key);

// What an input method's event says of the text being composed: its formats, where its caret
// stands and whether it is shown, and, when nothing is being composed, a selection to make
// (start and length from where the surrounding text it was given begins).
struct TPreeditAttributes {
  QList<QTextLayout::FormatRange> Formats;
  int Cursor = 0;
  bool CursorShown = true;
  std::optional<std::pair<int, int>> Selection;
};
TPreeditAttributes PreeditAttributes(const QInputMethodEvent& Event);

// A triple click as the stock text widgets see it: a press within the toolkit's double-click
// interval of a double click and closer to it than a drag starts. Scroll is the view's scroll
// position, for a widget that scrolls: a scroll in between moves the point clicked.
class TTripleClick final {
 public:
  void DoubleClicked(QPoint At, int Scroll = 0);
  bool IsThirdPress(QPoint At, int Scroll = 0) const;
  void Forget() { FSince.invalidate(); }

 private:
  QElapsedTimer FSince;
  int FInterval = 0;
  QPoint FAt;
  int FScroll = 0;
};
