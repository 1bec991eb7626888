#include "drop_mark.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QMimeData>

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
  FPosition = PositionAt(Event->position().toPoint());
  FRepaint();
  Event->acceptProposedAction();
}

void TDropMark::Leave() {
  FPosition = -1;
  FRepaint();
}
