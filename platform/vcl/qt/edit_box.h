#pragma once

#include <QBasicTimer>
#include <QClipboard>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <cstddef>
#include <functional>

#include "edit_stretch.h"
#include "edit_text.h"
#include "text_input.h"
#include "widget_services.h"

// The edit box's widget: one line of text of any length. The text, the caret and the history
// are a TEditText; a stretch around the caret is laid out by a TEditStretch; the widget turns
// events into their calls and paints.
class TEditBox final : public QWidget {
 public:
  explicit TEditBox(QWidget* parent = nullptr);
  ~TEditBox() override;

  void SetServices(TWidgetServices services) { FServices = std::move(services); }

  const QString& Text() const { return FModel.Text(); }
  // Replaces the text, forgets the history and puts the caret at the end.
  void SetText(const QString& text);
  // The flat look: a one-pixel border instead of the style's sunken frame.
  bool Flat() const { return FFlat; }
  void SetFlat(bool flat);

  qsizetype CursorPosition() const { return FModel.Cursor(); }
  void SetCursorPosition(qsizetype position);
  bool HasSelection() const { return FModel.HasSelection(); }
  qsizetype SelectionStart() const { return FModel.SelectionStart(); }
  qsizetype SelectionEnd() const { return FModel.SelectionEnd(); }
  QString SelectedText() const { return FModel.SelectedText(); }
  // Selects from anchor to cursor, either way round.
  void SetSelection(qsizetype anchor, qsizetype cursor);
  void SelectAll();

  // Edits as the user's keys do.
  void Insert(const QString& text);
  void Remove(qsizetype start, qsizetype end);
  void Cut();
  void Copy() const;
  void Paste();
  bool IsUndoAvailable() const { return FModel.IsUndoAvailable(); }
  bool IsRedoAvailable() const { return FModel.IsRedoAvailable(); }
  void Undo();
  void Redo();

  // For the accessibility interface: the rectangle of a unit, and the unit at a point.
  QRect CharacterRect(qsizetype position);
  qsizetype PositionAt(QPoint point);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  using TEditKind = TEditText::TEditKind;

  void Dispatch(const std::function<void()>& action) const;
  void Replace(qsizetype start, qsizetype end, const QString& with, TEditKind kind);
  // Removes the selection as a key does, so that what follows may join it.
  void RemoveSelection(TEditKind kind);
  void MoveCursor(qsizetype position, bool select);
  void Changed(bool textChanged);
  void ShareSelection() const;
  void PasteFrom(QClipboard::Mode mode);
  // Ends a composition: the input method commits it if it can, else it is dropped.
  void EndComposition();
  void TextChanged(qsizetype position, const QString& removed, const QString& inserted);
  void EnsureLayout();
  QRect LineRect() const;
  int TextTop() const;
  int CaretWidth() const;
  // Whether the arrows are mirrored: in right-to-left text Right steps back in the text.
  bool RightToLeft() const { return FRightToLeft; }
  // Whether point falls in the preedit; then FPreeditClick is where, for the input method.
  bool InPreedit(QPoint point);
  void ShowCaret();
  void StartDrag();

  TEditText FModel;
  TEditStretch FStretch;
  TWidgetServices FServices;
  bool FFlat = false;
  bool FRightToLeft = false;  // the paragraph's direction, from its first strong character

  QString FPreedit;
  TPreeditAttributes FPreeditLook;  // the composition's formats and caret
  int FPreeditClick = 0;

  QBasicTimer FBlink;
  bool FCaretShown = false;
  TTripleClick FTripleClick;
  bool FSelectingWords = false;
  qsizetype FWordAnchorStart = 0;
  qsizetype FWordAnchorEnd = 0;
  QPoint FDragStart;
  bool FDragPending = false;
  qsizetype FDropPosition = -1;
};
