#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPointF>

class TMemoStrings;

// The memo's text widget: a triple click selects one line of the list, not the paragraph that
// holds it, and copying or dragging takes its text from the lines themselves.
class TGroupedMemoEdit final : public QPlainTextEdit {
 public:
  TGroupedMemoEdit() = default;
  void SetLines(const TMemoStrings* Lines) { FLines = Lines; }

 protected:
  QMimeData* createMimeDataFromSelection() const override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;

 private:
  const TMemoStrings* FLines = nullptr;
  QElapsedTimer FDoubleClick;
  QPointF FDoubleClickAt;
};
