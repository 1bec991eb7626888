/*
 * Makes copying and triple clicks work by list line where one paragraph holds many, asking FLines
 * for the text and the line's span. While FLines is null, the stock behaviour stays.
 */
#include "memo_edit.h"

#include <QApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextCursor>

#include "memo_strings.h"
#include "platform/vcl/qt/clipboard_text.h"

QMimeData* TGroupedMemoEdit::createMimeDataFromSelection() const {
  if (!FLines) {
    return QPlainTextEdit::createMimeDataFromSelection();
  }
  const QTextCursor cursor = textCursor();
  return NewTextMimeData(FLines->PlainText(cursor.selectionStart(), cursor.selectionEnd()));
}

void TGroupedMemoEdit::mouseDoubleClickEvent(QMouseEvent* Event) {
  QPlainTextEdit::mouseDoubleClickEvent(Event);
  FDoubleClick.start();
  FDoubleClickAt = Event->position();
}

void TGroupedMemoEdit::mousePressEvent(QMouseEvent* Event) {
  // The same test the widget makes before it selects a whole paragraph.
  const bool triple =
      Event->button() == Qt::LeftButton && FDoubleClick.isValid() &&
      FDoubleClick.elapsed() < QApplication::doubleClickInterval() &&
      (Event->position() - FDoubleClickAt).manhattanLength() < QApplication::startDragDistance();
  // One press uses up the double click, so the press after it is not taken for a triple too.
  FDoubleClick.invalidate();
  // The base handles the press first; its paragraph selection would otherwise replace the line
  // selected below.
  QPlainTextEdit::mousePressEvent(Event);
  if (triple && FLines) {
    const auto [from, to] =
        FLines->LineSpan(cursorForPosition(Event->position().toPoint()).position());
    QTextCursor cursor(document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
  }
}
