/*
 * Turns a widget's drag events into one stored text position, which a move of text sets and a
 * leave clears, each then asking for a repaint.
 */
#include "drop_mark.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QMimeData>

bool TDropMark::Take(QEvent* Event, const std::function<std::ptrdiff_t(QPoint)>& PositionAt) {
  switch (Event->type()) {
    // True even for a drag without text, which is left unaccepted.
    case QEvent::DragEnter:
      Enter(static_cast<QDragEnterEvent*>(Event));
      return true;
    case QEvent::DragMove:
      Move(static_cast<QDragMoveEvent*>(Event), PositionAt);
      return true;
    case QEvent::DragLeave:
      Leave();
      return true;
    default:
      return false;
  }
}

void TDropMark::Enter(QDragEnterEvent* Event) const {
  if (Event->mimeData()->hasText()) {
    Event->acceptProposedAction();
  }
}

void TDropMark::Move(QDragMoveEvent* Event,
                     const std::function<std::ptrdiff_t(QPoint)>& PositionAt) {
  if (!Event->mimeData()->hasText()) {
    return;
  }
  // Stored before the repaint, so that a callback painting at once finds the new position.
  FPosition = PositionAt(Event->position().toPoint());
  FRepaint();
  Event->acceptProposedAction();
}

void TDropMark::Leave() {
  FPosition = -1;
  FRepaint();
}
