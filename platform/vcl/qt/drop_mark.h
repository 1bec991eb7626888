#pragma once

#include <QPoint>
#include <cstddef>
#include <functional>
#include <utility>

class QDragEnterEvent;
class QDragMoveEvent;
class QEvent;
class QWidget;

// Where a text dragged over a text widget would fall, drawn there as a second caret. Text
// alone is taken; the drop itself is the widget's.
class TDropMark final {
 public:
  // Repaint repaints what shows the mark: the widget, or the viewport of a scrolling one.
  explicit TDropMark(std::function<void()> Repaint) : FRepaint(std::move(Repaint)) {}

  // Takes a drag's entering, move or leaving, for the widget's event() or viewportEvent(); true
  // when Event was one of them.
  bool Take(QEvent* Event, const std::function<std::ptrdiff_t(QPoint)>& PositionAt);

  void Enter(QDragEnterEvent* Event) const;
  // The mark follows the pointer, at the text position PositionAt finds under it.
  void Move(QDragMoveEvent* Event, const std::function<std::ptrdiff_t(QPoint)>& PositionAt);
  void Leave();
  // Forgets the mark as a drop begins, without a repaint.
  void Drop() { FPosition = -1; }
  // -1 when there is no mark.
  std::ptrdiff_t Position() const { return FPosition; }

 private:
  std::function<void()> FRepaint;
  std::ptrdiff_t FPosition = -1;
};
