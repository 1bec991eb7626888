#pragma once

#include <QAbstractScrollArea>
#include <optional>
#include <vector>

#include "memo_layout.h"
#include "memo_moves.h"
#include "platform/vcl/memo_text.h"

// What of the memo's laid-out text its viewport shows: the top line and the row within it,
// the rows shown, scrolling, the scroll bar's range and page turns, as the stock edit keeps
// them. The area is the memo's widget, whose viewport and scroll bar these are.
class TMemoView final {
 public:
  using TRowPlace = TMemoLayout::TRowPlace;
  // The stock document's margin around its text.
  static constexpr int kMargin = 4;

  TMemoView(const TMemoText& Text, TMemoLayout& Layout, TMemoMoves& Moves,
            QAbstractScrollArea& Area)
      : FText(Text), FLayout(Layout), FMoves(Moves), FArea(Area) {}

  // The width rows are wrapped to, in the viewport as it is now.
  qreal TextWidth() const;
  // Lays out afresh for the viewport's width and the widget's font; when the window is not on
  // the screen, only when it is drawn or asked where a row is.
  void Relayout();
  void RelayoutWhenShown();
  // Whether the layouts are for the viewport's width.
  bool LaidForWidth() const;

  TMemoPos TopLine() const { return FTopLine; }
  bool AtTextTop() const { return FTopLine == 0 && FTopRow == 0; }
  // The top row shown, its chunk laid out.
  TRowPlace TopPlace();
  // Rows from the top row down to Bottom pixels, each with its top.
  std::vector<TRowPlace> ShownRows(qreal Bottom);
  // The top of Place's row, when the row starts above Bottom; only rows from the top row to
  // it are laid out.
  std::optional<qreal> RowTop(const TRowPlace& Place, qreal Bottom);
  // The start of the first row shown.
  TMemoPos TopPosition();

  void ScrollTo(TMemoPos Line, TMemoPos Row);
  // Scrolls so that Position is shown; so that its row is the first shown.
  void EnsureVisible(TMemoPos Position);
  void ShowAtTop(TMemoPos Position);
  void UpdateScrollBar();
  // The range follows rows laid out for the first time, which were estimated otherwise.
  void SyncScrollBar();
  // The scroll bar was moved.
  void ScrolledBy();
  // After a change of the text: the top line's number and the row within it are kept.
  void KeepTop();

  // What a turn of the view alone found at the end it went towards: the whole text shown,
  // with no row to go down to, or the text's top already at the top.
  enum class TPageEnd { peNone, peWholeText, peTextTop };
  // Turns the view a page down or up as the stock edit turns it, leaving the caret.
  TPageEnd TurnView(bool Down);
  // Where Cursor goes on a page turn, as the stock edit turns a page; none when it has no row
  // to go to. The view has been turned.
  std::optional<TMemoPos> TurnPage(TMemoPos Cursor, bool Down);
  // The caret has moved to Cursor: a page turn from there starts afresh unless a turn put it
  // there.
  void CursorMoved(TMemoPos Cursor);

 private:
  int TopMargin() const;
  // The top at a row counted over the whole text, as the scroll bar counts.
  void TopAtRow(TMemoPos Row);

  const TMemoText& FText;
  TMemoLayout& FLayout;
  TMemoMoves& FMoves;
  QAbstractScrollArea& FArea;

  // The top of the view: the row Row of line Line.
  TMemoPos FTopLine = 0;
  TMemoPos FTopRow = 0;
  bool FSettingScrollBar = false;
  int FLaidWidth = -1;
  // Where the caret was in the view when page turns began, while it stays where they put it.
  std::optional<qreal> FPageY;
  TMemoPos FPageCursor = -1;
};
