/*
 * Reports one caret move as a selection event, when a range is selected without an edit, and then
 * in either case as a cursor event.
 */
#include "accessible_cursor.h"

#include <QAccessible>

void TellCursorMoved(QObject* Widget, std::ptrdiff_t Cursor, std::ptrdiff_t SelectionStart,
                     std::ptrdiff_t SelectionEnd, bool TextChanged) {
  if (!QAccessible::isActive()) {
    return;
  }
  if (!TextChanged && SelectionStart != SelectionEnd) {
    QAccessibleTextSelectionEvent event(Widget, static_cast<int>(SelectionStart),
                                        static_cast<int>(SelectionEnd));
    // The event starts with its cursor at the selection's end; a selection extended backwards has
    // it at the start.
    event.setCursorPosition(static_cast<int>(Cursor));
    QAccessible::updateAccessibility(&event);
  }
  QAccessibleTextCursorEvent event(Widget, static_cast<int>(Cursor));
  QAccessible::updateAccessibility(&event);
}
