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
