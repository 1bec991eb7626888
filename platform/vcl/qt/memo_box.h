#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

#include "caret_blink.h"
#include "clipboard_paste.h"
#include "clipboard_text.h"
#include "drop_mark.h"
#include "memo_clicks.h"
#include "memo_layout.h"
#include "memo_moves.h"
#include "memo_view.h"
#include "platform/vcl/memo_text.h"
#include "step_runner.h"
#include "text_input.h"

// The memo's widget, over a text of its own (TMemoText): only the rows shown are laid out
// (TMemoLayout) and painted, so a line of any length and a text of any number of lines cost
// what is shown of them. The view (TMemoView) keeps what is shown, the moves (TMemoMoves) and
// the clicked spans (TMemoClicks) are the caret's; the widget turns keys, mouse, clipboard,
// drags, the menu and input methods into them, as the toolkit's stock plain-text edit with one
// paragraph per line behaves.
class TMemoBox final : public QAbstractScrollArea {
 public:
  explicit TMemoBox(TMemoText& Text, QWidget* Parent = nullptr);
  ~TMemoBox() override;

  // What the peer hands the widget: the memory checks and the dispatch (widget_services.h).
  void SetServices(TWidgetServices Services) { FSteps.SetServices(std::move(Services)); }
  // Whether a step of Bytes fits, by the check the widget was handed: for what a tool asks,
  // which is answered with nothing rather than refused with a box.
  bool Fits(std::size_t Bytes) const { return FSteps.Fits(Bytes); }

  TMemoText& Text() const { return FText; }
  bool Flat() const { return FFlat; }
  void SetFlat(bool Flat);
  bool WordWrap() const { return FLayout.WordWrap(); }
  void SetWordWrap(bool Wrap);

  TMemoPos CursorPosition() const { return FCursor; }
  TMemoPos Anchor() const { return FAnchor; }
  void SetCursorPosition(TMemoPos Position);
  bool HasSelection() const { return FCursor != FAnchor; }
  TMemoPos SelectionStart() const { return std::min(FCursor, FAnchor); }
  TMemoPos SelectionEnd() const { return std::max(FCursor, FAnchor); }
  // The selection as plain text, LF between lines: the text offered already when it was
  // offered from this state of the text, else made, checked for memory first.
  QString SelectedText() const;
  void SetSelection(TMemoPos Anchor, TMemoPos Cursor);
  void SelectAll();

  // Edits as the user's keys make them: each is one step of the history.
  void Insert(const QString& Text);
  void Remove(TMemoPos From, TMemoPos To);
  void Cut();
  void Copy();
  void Paste();
  void Undo();
  void Redo();

  // In the viewport's coordinates: the rectangle of the unit at Position (empty when not
  // shown), the caret's rectangle, and the position nearest a point.
  QRect CharacterRect(TMemoPos Position);
  QRect CursorRect() { return CaretRect(FCursor); }
  QRect CaretRect(TMemoPos Position);
  TMemoPos PositionAt(QPoint Point);
  // Scrolls so that Position is shown; so that its row is the first shown.
  void EnsureVisible(TMemoPos Position);
  void ShowAtTop(TMemoPos Position);
  // The start of the first row shown.
  TMemoPos TopPosition();
  // For tests and benchmarks: rows and the index behind the scroll bar.
  const TMemoRows& Rows() const { return FLayout.Rows(); }
  int RowHeight() const;
  // Units laid out now, and changes of the text told, for tests of what a step costs.
  TMemoPos UnitsLaidOut() const { return FLayout.UnitsLaidOut(); }
  int ChangesTold() const { return FChangesTold; }

  QVariant inputMethodQuery(Qt::InputMethodQuery Query) const override;

 protected:
  bool event(QEvent* Event) override;
  bool viewportEvent(QEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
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
  void dropEvent(QDropEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;

 private:
  using TRowPlace = TMemoLayout::TRowPlace;

  // What the text tells of a change: the layouts, the cursors, the view's top and the
  // accessibility tools follow, each in a call of its own.
  void Changed(const TMemoChange& Change);
  void MoveCursors(const TMemoChange& Change);
  void TellAccessibility(const TMemoChange& Change);
  // One edit, throwing when it does not fit; the others run it as a step that reports that.
  // The caret goes after the text put in, or to Caret where that is given.
  void Edit(TMemoPos From, TMemoPos To, const TMemoFragment& With, TMemoEdit Kind,
            TMemoPos Caret = -1);
  TMemoFragment Pieces(const QString& Text) const;
  void Replace(TMemoPos From, TMemoPos To, const QString& With, TMemoEdit Kind,
               TMemoPos Caret = -1);
  void ReplaceFragment(TMemoPos From, TMemoPos To, const TMemoFragment& With, TMemoEdit Kind);
  // What a key removes, as one step.
  void RemoveFor(TMemoRemoval Key);
  void MoveCursor(TMemoPos Position, bool Select, bool KeepColumn = false);
  void CursorMoved(bool TextChanged);
  void ShareSelection();
  TTextOrigin SelectionOrigin() const { return {FStamp, SelectionStart(), SelectionEnd()}; }
  void PasteFrom(QClipboard::Mode Mode);
  void ApplyStep(const std::optional<TMemoStep>& Step);
  void TurnPage(bool Down, bool Select);
  // The layouts are made in the font and width the widget has now.
  void Reshape();

  // Where Position is shown: its row, its x in the row and the row's top; none when not shown.
  struct TShownAt {
    TRowPlace Place;
    qreal X = 0;
    qreal Top = 0;
  };
  std::optional<TShownAt> ShownAt(TMemoPos Position);
  // The public look-ups, before the range follows the rows they laid out.
  QRect CaretRectNow(TMemoPos Position);
  QRect CharacterRectNow(TMemoPos Position);
  TMemoPos PositionAtNow(QPoint Point);
  void EnsureCursorVisible();

  void UpdateCaret();
  void StartDrag();
  // A drag's entering, moves and leaving or drop, for the auto-scroll.
  void FollowDrag(QEvent* Event);
  void AutoScroll();
  void ExtendMouseSelection(QPoint Point);

  TMemoText& FText;
  TMemoPos FCursor = 0;
  TMemoPos FAnchor = 0;
  TMemoLayout FLayout;
  TMemoMoves FMoves;
  TMemoView FView;
  TMemoClicks FClicks;
  TStepRunner FSteps;
  TPasteRead FPaste;

  int FChangesTold = 0;
  std::uint64_t FStamp = NewTextStamp();  // the state of the text, for what the clipboard holds
  bool FFlat = false;

  TCaretBlink FCaret;
  TTripleClick FTripleClick;
  QBasicTimer FAutoScroll;
  QPoint FAutoScrollPoint;
  bool FDragOver = false;  // a drag is over the view: the auto-scroll is the drag's
  bool FMousePressed = false;
  QPoint FDragStart;
  bool FDragPending = false;
  QPointer<QMimeData> FDragData;  // the memo's drag's, while the drag lasts
  TDropMark FDrop{[this] { viewport()->update(); }};
};
