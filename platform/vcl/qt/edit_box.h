#pragma once

#include <QClipboard>
#include <QString>
#include <QTextLayout>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>

#include "caret_blink.h"
#include "clipboard_paste.h"
#include "edit_stretch.h"
#include "edit_text.h"
#include "step_runner.h"
#include "text_input.h"
#include "text_rules.h"
#include "widget_services.h"

// The edit box's widget: one line of text of any length. The text, the caret and the history
// are a TEditText; a stretch around the caret is laid out by a TEditStretch; the widget turns
// events into their calls and paints. Every user step goes through its step runner, so running
// out of memory in any of them is the one box and changes nothing.
class TEditBox final : public QWidget {
 public:
  explicit TEditBox(QWidget* Parent = nullptr);
  ~TEditBox() override;

  void SetServices(TWidgetServices Services) { FSteps.SetServices(std::move(Services)); }

  const QString& Text() const { return FModel.Text(); }
  // Replaces the text, forgets the history and puts the caret at the end.
  void SetText(const QString& Text);
  // The flat look: a one-pixel border instead of the style's sunken frame.
  bool Flat() const { return FFlat; }
  void SetFlat(bool Flat);

  qsizetype CursorPosition() const { return FModel.Cursor(); }
  void SetCursorPosition(qsizetype Position);
  bool HasSelection() const { return FModel.HasSelection(); }
  qsizetype SelectionStart() const { return FModel.SelectionStart(); }
  qsizetype SelectionEnd() const { return FModel.SelectionEnd(); }
  QString SelectedText() const { return FModel.SelectedText(); }
  // Selects from Anchor to Cursor, either way round.
  void SetSelection(qsizetype Anchor, qsizetype Cursor);
  void SelectAll();

  // Edits as the user's keys do.
  void Insert(const QString& Text);
  void Remove(qsizetype Start, qsizetype End);
  void Cut();
  void Copy() const;
  void Paste();
  bool IsUndoAvailable() const { return FModel.IsUndoAvailable(); }
  bool IsRedoAvailable() const { return FModel.IsRedoAvailable(); }
  void Undo();
  void Redo();

  // For the accessibility interface: the rectangle of a unit, and the unit at a point.
  QRect CharacterRect(qsizetype Position);
  qsizetype PositionAt(QPoint Point);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;

 protected:
  bool event(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void inputMethodEvent(QInputMethodEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void timerEvent(QTimerEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dragLeaveEvent(QDragLeaveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

 private:
  using TEditKind = TEditText::TEditKind;
  using TEdit = TEditText::TEdit;

  // One edit as a step of its own; MakeEdit makes it inside a step, throwing when it does not
  // fit, with nothing changed.
  void Edit(const TEdit& Change);
  void MakeEdit(const TEdit& Change);
  void Replace(qsizetype Start, qsizetype End, const QString& With, TEditKind Kind);
  // Removes the selection as a key does, so that what follows may join it.
  void RemoveSelection(TEditKind Kind);
  void MoveCursor(qsizetype Position, bool Select);
  // After the caret moved, with the text or alone.
  void CursorMoved(bool TextChanged);
  void ShareSelection() const;
  // What a copy of the selection takes at its peak.
  std::size_t CopyBytes() const;
  void PasteFrom(QClipboard::Mode Mode);
  void KeyPressed(QKeyEvent* Event);
  // Ends a composition: the input method commits it if it can, else it is dropped.
  void EndComposition();
  void TextChanged(qsizetype Position, const QString& Removed, const QString& Inserted);
  void EnsureLayout();
  QRect LineRect() const;
  int TextTop() const;
  int CaretWidth() const;
  // Whether the arrows are mirrored: in right-to-left text Right steps back in the text.
  bool RightToLeft() const { return FDirection.RightToLeft(); }
  // Whether Point falls in the preedit; then FPreeditClick is where, for the input method.
  bool InPreedit(QPoint Point);
  // Where a selecting move to Y puts the caret once it is past the quick-selection threshold
  // above or below the press: an end of the line whatever the x, as in the stock line edit.
  std::optional<qsizetype> QuickSelectionEnd(int Y) const;
  void ShowCaret();

  TEditText FModel;
  TEditStretch FStretch;
  TStepRunner FSteps;
  TPasteRead FPaste;
  bool FFlat = false;
  TFirstStrongDirection FDirection;  // the paragraph's, kept across edits

  QString FPreedit;
  TPreeditAttributes FPreeditLook;  // the composition's formats and caret
  int FPreeditClick = 0;

  TCaretBlink FCaret;
  TTripleClick FTripleClick;
  bool FSelectingWords = false;
  qsizetype FWordAnchorStart = 0;
  qsizetype FWordAnchorEnd = 0;
  int FPressY = 0;
  int FQuickSelectionThreshold = 0;  // read as the stock line edit reads it: made and restyled
  bool FDragCaret = false;           // a drag of text is over: the caret shows, focus or none
};
