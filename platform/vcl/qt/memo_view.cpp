#include "memo_view.h"

#include <QScrollBar>
#include <QWindow>
#include <algorithm>
#include <climits>

qreal TMemoView::TextWidth() const {
  return std::max(1, FArea.viewport()->width() - 2 * kMargin);
}

bool TMemoView::LaidForWidth() const {
  return FLaidWidth == FArea.viewport()->width();
}

void TMemoView::Relayout() {
  FLayout.Reset(FArea.font(), TextWidth(), FLayout.WordWrap());
  FLaidWidth = FArea.viewport()->width();
  UpdateScrollBar();
  FArea.viewport()->update();
}

void TMemoView::RelayoutWhenShown() {
  const QWindow* shown = FArea.window()->windowHandle();
  if (shown == nullptr || !shown->isExposed()) {
    // Nothing of it is on the screen: it is laid out when it is drawn, or asked where a row
    // is, in the font and width it has then. A window being made shows sooner without it.
    FLayout.Forget();
    FLaidWidth = -1;
    return;
  }
  Relayout();
}

int TMemoView::TopMargin() const {
  return AtTextTop() ? kMargin : 0;
}

TMemoView::TRowPlace TMemoView::TopPlace() {
  TRowPlace place{FTopLine, 0, 0, 0};
  TMemoPos skip = FTopRow;
  const TMemoPos count = FLayout.ChunkCount(place.Line);
  for (; place.Chunk + 1 < count; ++place.Chunk) {
    // Chunks above the top are counted as the index has them, not laid out.
    const TMemoPos r = FLayout.Rows().ChunkRows(place.Line, place.Chunk);
    if (skip < r) {
      break;
    }
    skip -= r;
  }
  place.Row = static_cast<int>(
      std::min<TMemoPos>(skip, std::max(0, FLayout.ChunkRows(place.Line, place.Chunk) - 1)));
  return place;
}

std::vector<TMemoView::TRowPlace> TMemoView::ShownRows(qreal Bottom) {
  if (!LaidForWidth()) {
    Relayout();
  }
  std::vector<TRowPlace> rows;
  const TMemoPos lines = FText.LineCount();
  TRowPlace top = TopPlace();
  TMemoPos line = top.Line;
  TMemoPos chunk = top.Chunk;
  int row = top.Row;
  qreal y = TopMargin();
  while (y < Bottom && line < lines) {
    const TMemoLayout::TChunk& laid = FLayout.Chunk(line, chunk);
    for (; row < laid.Layout.lineCount() && y < Bottom; ++row) {
      rows.push_back({line, chunk, row, y});
      y += laid.Layout.lineAt(row).height();
    }
    if (row >= laid.Layout.lineCount()) {
      row = 0;
      if (++chunk >= FLayout.ChunkCount(line)) {
        chunk = 0;
        ++line;
      }
    }
  }
  return rows;
}

std::optional<qreal> TMemoView::RowTop(const TRowPlace& Place, qreal Bottom) {
  if (!LaidForWidth()) {
    Relayout();
  }
  TRowPlace at = TopPlace();
  if (Place.Before(at)) {
    return std::nullopt;
  }
  // Down from the top row as ShownRows goes, a chunk at a time, stopping at Place's row.
  qreal y = TopMargin();
  while (y < Bottom) {
    const TMemoLayout::TChunk& laid = FLayout.Chunk(at.Line, at.Chunk);
    const bool here = at.Line == Place.Line && at.Chunk == Place.Chunk;
    const int end = here ? Place.Row : laid.Layout.lineCount();
    for (int row = at.Row; row < end && y < Bottom; ++row) {
      y += laid.Layout.lineAt(row).height();
    }
    if (here) {
      break;
    }
    at.Row = 0;
    if (++at.Chunk >= FLayout.ChunkCount(at.Line)) {
      at.Chunk = 0;
      ++at.Line;
    }
  }
  if (y >= Bottom) {
    return std::nullopt;
  }
  return y;
}

void TMemoView::ScrollTo(TMemoPos Line, TMemoPos Row) {
  FTopLine = std::clamp<TMemoPos>(Line, 0, FText.LineCount() - 1);
  FTopRow = std::max<TMemoPos>(0, Row);
  UpdateScrollBar();
  FArea.viewport()->update();
}

void TMemoView::UpdateScrollBar() {
  // As the stock edit counts: the rows that fit at the bottom are the page, and the range ends
  // where they start, so the last line is always reachable.
  const TMemoPos lines = FText.LineCount();
  const qreal visible = FArea.viewport()->height() - kMargin - 1;
  qreal y = kMargin;  // below the last row
  TMemoPos fromBottom = 0;
  // The highest row of the last page: the top can go no further down.
  TRowPlace last{lines - 1, FLayout.ChunkCount(lines - 1) - 1, 0, 0};
  for (TMemoPos line = lines - 1; line >= 0 && y <= visible; --line) {
    for (TMemoPos chunk = FLayout.ChunkCount(line) - 1; chunk >= 0 && y <= visible; --chunk) {
      const TMemoLayout::TChunk& laid = FLayout.Chunk(line, chunk);
      for (int row = laid.Layout.lineCount() - 1; row >= 0; --row) {
        y += laid.Layout.lineAt(row).height();
        if (y > visible) {
          break;
        }
        ++fromBottom;
        last = {line, chunk, row, 0};
      }
    }
  }
  // Found by the rows themselves, not the index's estimates of the lines above them, so a view
  // held at the end shows the last page whole, as the stock edit's does.
  const TMemoPos lastRow = FLayout.RowInLine(last);
  if (FTopLine > last.Line || (FTopLine == last.Line && FTopRow >= lastRow)) {
    FTopLine = last.Line;
    FTopRow = lastRow;
  }
  const bool atEnd = FTopLine == last.Line && FTopRow == lastRow;
  const TMemoPos total = FLayout.Rows().TotalRows();
  // Rows of the top line above the chunk shown, where that line is long.
  const TMemoPos value = FLayout.Rows().RowsBefore(FTopLine) + FTopRow;
  // Where estimates above disagree with the rows below, the bar still ends at the end, and
  // still goes on where rows are left below.
  const TMemoPos maximum =
      atEnd ? value : std::max(value + 1, total - std::max<TMemoPos>(fromBottom, 1));
  QScrollBar* bar = FArea.verticalScrollBar();
  FSettingScrollBar = true;
  bar->setRange(0, static_cast<int>(std::min<TMemoPos>(maximum, INT_MAX)));
  bar->setPageStep(static_cast<int>(std::max<TMemoPos>(fromBottom, 1)));
  bar->setValue(static_cast<int>(std::min<TMemoPos>(value, INT_MAX)));
  FSettingScrollBar = false;
  FLayout.TakeRowsChanged();
  FLayout.Trim(FTopLine);
}

void TMemoView::SyncScrollBar() {
  // Rows laid out for the first time were estimated otherwise: the range follows at once, as
  // the stock edit's follows its document's size.
  if (FLayout.TakeRowsChanged()) {
    UpdateScrollBar();
  }
}

void TMemoView::ScrolledBy() {
  if (FSettingScrollBar) {
    return;
  }
  TopAtRow(FArea.verticalScrollBar()->value());
  FArea.viewport()->update();
}

void TMemoView::TopAtRow(TMemoPos Row) {
  const TMemoRows& rows = FLayout.Rows();
  const TMemoRows::TPlace place = rows.LineAtRow(Row);
  FTopLine = place.Line;
  FTopRow = place.Row;
  // The row within a line not laid out yet is good once the line is.
  if (!rows.Exact(FTopLine)) {
    FTopRow = std::min(FTopRow, std::max<TMemoPos>(0, rows.Rows(FTopLine) - 1));
  }
}

void TMemoView::KeepTop() {
  // As the stock edit keeps its top paragraph's; the top line is laid out, so the row is one
  // it has.
  FTopLine = std::min(FTopLine, FText.LineCount() - 1);
  if (FLayout.ChunkCount(FTopLine) == 1 && LaidForWidth()) {
    if (FTopRow >= FLayout.ChunkRows(FTopLine, 0)) {
      // Past the end of a line that lost rows: as many rows down from its start, in the lines
      // below, as the stock edit finds its top row again by its number.
      TopAtRow(FLayout.Rows().RowsBefore(FTopLine) + FTopRow);
    }
  }
}

void TMemoView::EnsureVisible(TMemoPos Position) {
  if (!LaidForWidth()) {
    Relayout();
  }
  TRowPlace place;
  qreal x = 0;
  if (!FLayout.Locate(Position, place, x)) {
    return;
  }
  // Above the top: it becomes the top row.
  const auto before = [this](const TRowPlace& a) {
    return a.Line != FTopLine ? a.Line < FTopLine : FLayout.RowInLine(a) < FTopRow;
  };
  if (before(place)) {
    ScrollTo(place.Line, FLayout.RowInLine(place));
    return;
  }
  const qreal height = FArea.viewport()->height();
  // As the stock edit measures it: to the bottom of the row's text, not of its leading.
  const qreal text = FLayout.RowOf(place).naturalTextRect().height();
  if (const std::optional<qreal> top = RowTop(place, height); top && *top + text < height) {
    return;
  }
  // Below: it becomes the bottom row, whole. The text's top margin is kept above any row of
  // its first line, as the stock edit keeps it above the rows of its first paragraph.
  TRowPlace top = place;
  qreal used = text;
  for (;;) {
    const TRowPlace up = FLayout.StepRows(top, -1);
    if (up.SameRow(top)) {
      break;
    }
    const qreal h = FLayout.RowHeight(up);
    const int margin = up.Line == 0 ? kMargin : 0;
    if (used + h + margin > height) {
      break;
    }
    used += h;
    top = up;
  }
  ScrollTo(top.Line, FLayout.RowInLine(top));
}

void TMemoView::ShowAtTop(TMemoPos Position) {
  TRowPlace place;
  qreal x = 0;
  if (FLayout.Locate(std::clamp<TMemoPos>(Position, 0, FText.Length()), place, x)) {
    ScrollTo(place.Line, FLayout.RowInLine(place));
  }
}

TMemoPos TMemoView::TopPosition() {
  const std::vector<TRowPlace> rows = ShownRows(1);
  if (rows.empty()) {
    return 0;
  }
  return FLayout.RowStart(rows.front());
}

void TMemoView::CursorMoved(TMemoPos Cursor) {
  if (Cursor != FPageCursor) {
    FPageY.reset();
  }
}

// As the stock edit turns a page. Down: the first row not shown whole becomes the top; up:
// the view goes up by its height, to a row of the line that holds the point a page above.
TMemoView::TPageEnd TMemoView::TurnView(bool Down) {
  const auto height = [this](const TRowPlace& p) { return FLayout.RowHeight(p); };
  const qreal page = FArea.viewport()->height();
  if (Down) {
    const std::vector<TRowPlace> rows = ShownRows(page);
    std::optional<TRowPlace> top;
    for (const TRowPlace& row : rows) {
      if (row.Top + height(row) > page) {
        top = row;
        break;
      }
    }
    if (!top && !rows.empty()) {
      const TRowPlace next = FLayout.StepRows(rows.back(), 1);
      if (!next.SameRow(rows.back())) {
        top = next;
      } else if (rows.back().Top + height(rows.back()) + kMargin > page) {
        top = rows.back();  // the text's last row fits, its bottom margin does not
      }
    }
    if (!top) {
      return TPageEnd::peWholeText;
    }
    ScrollTo(top->Line, FLayout.RowInLine(*top));
    return TPageEnd::peNone;
  }
  // Up from the top row to the first that starts more than a page above the view.
  const bool wasAtTop = AtTextTop();
  const std::vector<TRowPlace> shown = ShownRows(kMargin + 1);
  TRowPlace row = shown.empty() ? TRowPlace{} : shown.front();
  qreal y = shown.empty() ? 0 : shown.front().Top;
  std::optional<TRowPlace> above;
  for (;;) {
    const TRowPlace up = FLayout.StepRows(row, -1);
    if (up.SameRow(row)) {
      break;
    }
    row = up;
    y -= height(row);
    if (y < -page) {
      above = row;
      break;
    }
  }
  if (!above) {
    ScrollTo(0, 0);
    return wasAtTop ? TPageEnd::peTextTop : TPageEnd::peNone;
  }
  // The row after it, but for the last row of the line just above the view, which the stock
  // edit keeps.
  const TRowPlace next = FLayout.StepRows(*above, 1);
  const bool keep = next.Line != above->Line && next.Line == FTopLine;
  const TRowPlace top = keep ? *above : next;
  ScrollTo(top.Line, FLayout.RowInLine(top));
  return TPageEnd::peNone;
}

// The view turns, then the caret moves row by row, keeping its x, until it is as far down the
// view as it was when the turns began (or, at either end of the text, to the last or first row).
std::optional<TMemoPos> TMemoView::TurnPage(TMemoPos Cursor, bool Down) {
  EnsureVisible(Cursor);
  const auto height = [this](const TRowPlace& p) { return FLayout.RowHeight(p); };
  // How far the top row is into its line, or the top margin above the text's first row.
  const auto topOffset = [&]() -> qreal {
    if (AtTextTop()) {
      return -kMargin;
    }
    TRowPlace top = ShownRows(kMargin + 1).front();
    qreal offset = 0;
    while (top.Chunk > 0 || top.Row > 0) {
      top = FLayout.StepRows(top, -1);
      offset += height(top);
    }
    return offset;
  };
  // The top of the caret's row in the view, by the rows between it and the top row.
  const auto caretTop = [&]() -> std::optional<qreal> {
    TRowPlace place;
    qreal x = 0;
    const std::vector<TRowPlace> shown = ShownRows(kMargin + 1);
    if (shown.empty() || !FLayout.Locate(Cursor, place, x)) {
      return std::nullopt;
    }
    const TRowPlace top = shown.front();
    qreal y = top.Top;
    for (TRowPlace p = top; !p.SameRow(place);) {
      if (place.Before(p)) {
        p = FLayout.StepRows(p, -1);
        y -= height(p);
      } else {
        y += height(p);
        p = FLayout.StepRows(p, 1);
      }
    }
    return y;
  };
  if (FPageCursor != Cursor || !FPageY) {
    FPageY = caretTop();
  }
  const std::optional<qreal> start = FPageY;
  std::optional<qreal> target = start;  // the caret's top in the view, to reach
  switch (TurnView(Down)) {
    case TPageEnd::peWholeText:
      target = FArea.viewport()->height() + topOffset();  // to the text's last row
      break;
    case TPageEnd::peTextTop:
      target = 0;  // the text's first row
      break;
    case TPageEnd::peNone:
      break;
  }
  std::optional<qreal> y = caretTop();
  TMemoPos position = Cursor;
  bool moved = false;
  do {
    TRowPlace place;
    qreal x = 0;
    const TMemoPos next = FMoves.Vertical(position, Down ? 1 : -1);
    if (next < 0 || !FLayout.Locate(position, place, x)) {
      break;
    }
    if (y) {
      *y = Down ? *y + height(place) : *y - height(FLayout.StepRows(place, -1));
    }
    position = next;
    moved = true;
  } while (y && target && (Down ? *y < *target : *y > *target));
  // Turns one after another keep the place they started from, as the stock edit's do.
  FPageCursor = position;
  FPageY = start;
  if (!moved) {
    return std::nullopt;
  }
  return position;
}
