/*
 * Puts Qt's input events into the terms a text widget works in. An input method event's attribute
 * list becomes one struct, a query is answered from the surrounding stretch, and a press is
 * compared with the double click recorded before it.
 */
#include "text_input.h"

#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QStyleHints>
#include <QTextCharFormat>
#include <algorithm>

TPreeditAttributes PreeditAttributes(const QInputMethodEvent& Event) {
  TPreeditAttributes out;
  const QString& preedit = Event.preeditString();
  for (const QInputMethodEvent::Attribute& a : Event.attributes()) {
    if (a.type == QInputMethodEvent::TextFormat) {
      const QTextCharFormat format = qvariant_cast<QTextFormat>(a.value).toCharFormat();
      if (format.isValid()) {
        QTextLayout::FormatRange range;
        range.start = a.start;
        range.length = a.length;
        range.format = format;
        out.Formats.append(range);
      }
    } else if (a.type == QInputMethodEvent::Cursor) {
      // Keeps the caret within the composed text: 7 in a text of 3 units becomes 3.
      out.Cursor = std::clamp(a.start, 0, static_cast<int>(preedit.size()));
      out.CursorShown = a.length != 0;
    } else if (a.type == QInputMethodEvent::Selection && preedit.isEmpty()) {
      // Passed on as they came, not clamped to any text.
      out.Selection = std::make_pair(a.start, a.length);
    }
  }
  return out;
}

void TTripleClick::DoubleClicked(QPoint At, int Scroll) {
  FInterval.setSingleShot(true);
  FInterval.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
  FAt = At;
  FScroll = Scroll;
}

// The distance is the horizontal and vertical offsets added: with a drag distance of 10, a press
// (4, 5) away counts and one (5, 5) away does not.
bool TTripleClick::IsThirdPress(QPoint At, int Scroll) const {
  return FInterval.isActive() && Scroll == FScroll &&
         (At - FAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
}

std::optional<QVariant> SurroundingAnswer(Qt::InputMethodQuery Query, const TSurrounding& S) {
  switch (Query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorPosition:
      return static_cast<int>(S.Cursor - S.Start);
    case Qt::ImAnchorPosition:
      // The anchor may lie outside the stretch: 50 against [100, 200) answers 0. Cursor is not
      // clamped, so it must lie inside.
      return static_cast<int>(std::clamp(S.Anchor, S.Start, S.End) - S.Start);
    case Qt::ImSurroundingText:
      return S.Text(S.Start, S.End);
    case Qt::ImTextBeforeCursor:
      return S.Text(S.Start, S.Cursor);
    case Qt::ImTextAfterCursor:
      return S.Text(S.Cursor, S.End);
    case Qt::ImAbsolutePosition:
      return static_cast<qlonglong>(S.Cursor);
    case Qt::ImReadOnly:
      return false;
    default:
      return std::nullopt;
  }
}
