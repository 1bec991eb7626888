#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QString>
#include <QTextLayout>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "clipboard_text.h"
#include "platform/vcl/memo_rows.h"
#include "platform/vcl/memo_text.h"
#include "text_input.h"
#include "widget_services.h"

// The memo's widget, over a text of its own (TMemoText): only the rows shown are laid out and
// painted, each line word-wrapped to the width in chunks of a few thousand units, with a height
// index (TMemoRows) for every line not laid out, so a line of any length and a text of any
// number of lines cost what is shown of them. Keys, mouse, clipboard, drags, the menu and
// input methods behave as in the toolkit's stock plain-text edit with one paragraph per line.
class TMemoBox final : public QAbstractScrollArea {
 public:
  explicit TMemoBox(TMemoText& Text, QWidget* Parent = nullptr);
  ~TMemoBox() override;

  // What the peer hands the widget: the memory checks and the dispatch (widget_services.h).
  void SetServices(TWidgetServices Services) { FServices = std::move(Services); }
  // Whether a step of Bytes fits, by the check the widget was handed: for what a tool asks,
  // which is answered with nothing rather than refused with a box.
  bool Fits(std::size_t Bytes) const;

  TMemoText& Text() const { return FText; }
  bool Flat() const { return FFlat; }
  void SetFlat(bool Flat);
  bool WordWrap() const { return FWordWrap; }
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
  const TMemoRows& Rows() const { return FRows; }
  int RowHeight() const;
  // Units laid out now, and changes of the text told, for tests of what a step costs.
  TMemoPos UnitsLaidOut() const;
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
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dragLeaveEvent(QDragLeaveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  void changeEvent(QEvent* Event) override;
  void scrollContentsBy(int Dx, int Dy) override;

 private:
  class TSource;
  // One chunk of a line, laid out: units [Start, End) of the line.
  struct TChunk {
    TMemoPos Start = 0;
    TMemoPos End = 0;
    QTextLayout Layout;
    bool ArrowsRightToLeft = false;  // the arrows swapped, which the layout's direction is not
  };
  // A row on the screen: line, chunk, row of the chunk's layout, and its top.
  struct TRowPlace {
    TMemoPos Line = 0;
    TMemoPos Chunk = 0;
    int Row = 0;
    qreal Top = 0;
  };

  void Run(const std::function<void()>& Step) const;
  void Check(std::size_t Bytes) const;
  void Changed(const TMemoChange& Change);
  // One edit, throwing when it does not fit; the others run it as a step that reports that.
  // The caret goes after the text put in, or to Caret where that is given.
  void Edit(TMemoPos From, TMemoPos To, const TMemoFragment& With, TMemoEdit Kind,
            TMemoPos Caret = -1);
  TMemoFragment Pieces(const QString& Text) const;
  void Replace(TMemoPos From, TMemoPos To, const QString& With, TMemoEdit Kind,
               TMemoPos Caret = -1);
  void ReplaceFragment(TMemoPos From, TMemoPos To, const TMemoFragment& With, TMemoEdit Kind);
  void MoveCursor(TMemoPos Position, bool Select, bool KeepColumn = false);
  void CursorMoved(bool TextChanged);
  void ShareSelection();
  TTextOrigin SelectionOrigin() const { return {FStamp, SelectionStart(), SelectionEnd()}; }
  void PasteFrom(QClipboard::Mode Mode);
  void ApplyStep(const std::optional<TMemoStep>& Step);
  void TurnPage(bool Down, bool Select);

  // Layout.
  qreal WrapWidth() const;
  void Relayout();
  void RelayoutWhenShown();
  TMemoPos ChunkCount(TMemoPos Line) const;
  TMemoPos ChunkStart(TMemoPos Line, TMemoPos Chunk) const;
  TChunk& Chunk(TMemoPos Line, TMemoPos Chunk);
  // The chunk of Line holding line offset Offset (the end of a chunk belongs to the next one,
  // except at the line's end).
  TMemoPos ChunkAt(TMemoPos Line, TMemoPos Offset) const;
  int ChunkRows(TMemoPos Line, TMemoPos Chunk);
  void DropLayouts(TMemoPos First, TMemoPos Removed, TMemoPos Added);
  void TrimLayouts();
  int TopMargin() const;
  // The top row shown, its chunk laid out.
  TRowPlace TopPlace();
  // Rows from the top row down to Bottom pixels, each with its top.
  std::vector<TRowPlace> ShownRows(qreal Bottom);
  // Where Position is drawn, as a row place, and its x.
  bool Locate(TMemoPos Position, TRowPlace& Place, qreal& X);
  TMemoPos PositionInRow(const TRowPlace& Place, qreal X);
  // A row place moved by Rows rows, down or up.
  TRowPlace StepRows(TRowPlace Place, TMemoPos Rows);
  // The row of a place counted from its line's first, by the index for chunks before it.
  TMemoPos RowInLine(const TRowPlace& Place) const;
  void ScrollTo(TMemoPos Line, TMemoPos Row);
  void UpdateScrollBar();
  // The top at a row counted over the whole text, as the scroll bar counts.
  void TopAtRow(TMemoPos Row);
  void SyncScrollBar();
  // The public look-ups, before the range follows the rows they laid out.
  QRect CaretRectNow(TMemoPos Position);
  QRect CharacterRectNow(TMemoPos Position);
  TMemoPos PositionAtNow(QPoint Point);
  TMemoPos TopPositionNow();
  void EnsureCursorVisible();

  // Movement.
  TMemoPos NextPosition(TMemoPos Position, QTextLayout::CursorMode Mode);
  TMemoPos PreviousPosition(TMemoPos Position, QTextLayout::CursorMode Mode);
  TMemoPos WordEnd(TMemoPos Position);
  TMemoPos WordStart(TMemoPos Position);
  TMemoPos VisualMove(TMemoPos Position, bool Right, bool Word);
  TMemoPos RowStart(TMemoPos Position);
  TMemoPos RowEnd(TMemoPos Position);
  TMemoPos VerticalMove(TMemoPos Position, TMemoPos Rows);
  std::pair<TMemoPos, TMemoPos> WordAt(TMemoPos Position);
  std::pair<TMemoPos, TMemoPos> LineSpan(TMemoPos Position) const;

  void ShowCaret();
  void UpdateCaret();
  void StartDrag();
  void AutoScroll(QPoint Point);
  void ExtendMouseSelection(QPoint Point);

  TMemoText& FText;
  std::unique_ptr<TSource> FSource;
  TMemoRows FRows;
  TWidgetServices FServices;

  int FChangesTold = 0;
  std::uint64_t FStamp = NewTextStamp();  // the state of the text, for what the clipboard holds
  TMemoPos FCursor = 0;
  TMemoPos FAnchor = 0;
  qreal FColumnX = -1;  // the x kept by up and down moves
  // Where the caret was in the view when page turns began, while it stays where they put it.
  std::optional<qreal> FPageY;
  TMemoPos FPageCursor = -1;
  bool FFlat = false;
  bool FWordWrap = true;

  // The top of the view: the row Row of line Line.
  TMemoPos FTopLine = 0;
  TMemoPos FTopRow = 0;
  bool FSettingScrollBar = false;
  bool FRowsChanged = false;  // rows laid out since the range was set
  int FLaidWidth = -1;
  std::map<std::pair<TMemoPos, TMemoPos>, std::unique_ptr<TChunk>> FLayouts;

  QString FPreedit;
  TPreeditAttributes FPreeditLook;  // the composition's formats and caret

  QBasicTimer FBlink;
  bool FCaretShown = false;
  TTripleClick FTripleClick;
  QBasicTimer FAutoScroll;
  QPoint FAutoScrollPoint;
  bool FMousePressed = false;
  // The word a double click selected and the line a triple click selected, moved with the
  // text as the stock edit's cursors are; one the text has lost (start == end) is none. A
  // click that puts the caret down forgets both.
  struct TClickedSpan {
    TMemoPos Start = 0;
    TMemoPos End = 0;
    bool Selected() const { return Start != End; }
  };
  TClickedSpan FClickedWord;
  TClickedSpan FClickedLine;
  QPoint FDragStart;
  bool FDragPending = false;
  TMemoPos FDropPosition = -1;
};
