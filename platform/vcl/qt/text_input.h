#pragma once

#include <QKeySequence>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringView>
#include <QTextLayout>
#include <QTimer>
#include <QVariant>
#include <functional>
#include <optional>
#include <utility>

#include "text_rules.h"

class QInputMethodEvent;

// What the edit box and the memo read alike from input methods and clicks. The rules both
// follow are text_rules.h, included here for the widgets that include this file for them.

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

// The stretch of a widget's text an input method is shown around the caret, [Start, End), and
// what both widgets answer alike of it: where the caret and the anchor stand in it, its text
// around, before and after the caret, and the caret's place in the whole text. Text gives the
// widget's units [From, To).
struct TSurrounding {
  qsizetype Start = 0;
  qsizetype End = 0;
  qsizetype Cursor = 0;
  qsizetype Anchor = 0;
  std::function<QString(qsizetype From, qsizetype To)> Text;
};
// None for a query the widget answers itself.
std::optional<QVariant> SurroundingAnswer(Qt::InputMethodQuery Query,
                                          const TSurrounding& Surrounding);

// A triple click as the stock text widgets see it: a press within the toolkit's double-click
// interval of a double click and closer to it than a drag starts. Scroll is the view's scroll
// position, for a widget that scrolls: a scroll in between moves the point clicked. The
// interval ends when its timer's event is run, as the stock widgets' does, not by the clock: a
// press that waited while the program was busy is still the third.
class TTripleClick final {
 public:
  void DoubleClicked(QPoint At, int Scroll = 0);
  bool IsThirdPress(QPoint At, int Scroll = 0) const;
  void Forget() { FInterval.stop(); }

 private:
  QTimer FInterval;  // single-shot: inactive once its event has run
  QPoint FAt;
  int FScroll = 0;
};
