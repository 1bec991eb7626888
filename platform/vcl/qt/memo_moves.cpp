/*
 * Works out where caret keys lead and which range a removal key takes, returning positions and
 * leaving the text itself unchanged. Steps by character or word run inside one laid-out chunk,
 * after line breaks have been dealt with as single units. Row moves first find the caret's row
 * through the layout, which lays out chunks on demand. Consecutive vertical moves share the x kept
 * in FColumnX, where a negative value means none is held, and asking for a removal drops it.
 */
#include "memo_moves.h"

#include <QChar>
#include <algorithm>

TMemoPos TMemoMoves::Next(TMemoPos Position, QTextLayout::CursorMode Mode) {
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos start = FText.LineStart(line);
  const TMemoPos offset = Position - start;
  if (offset >= FText.LineLength(line)) {
    return std::min(Position + 1, FText.Length());  // over the break
  }
  // An offset on a chunk boundary belongs to the later chunk, so there is text ahead to step over.
  const TMemoLayout::TChunk& laid = FLayout.Chunk(line, FLayout.ChunkAt(line, offset));
  const int at = laid.Layout.nextCursorPosition(static_cast<int>(offset - laid.Start), Mode);
  return start + laid.Start + at;
}

TMemoPos TMemoMoves::Previous(TMemoPos Position, QTextLayout::CursorMode Mode) {
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos start = FText.LineStart(line);
  const TMemoPos offset = Position - start;
  if (offset == 0) {
    return std::max<TMemoPos>(Position - 1, 0);
  }
  TMemoPos chunk = FLayout.ChunkAt(line, offset);
  TMemoLayout::TChunk* laid = &FLayout.Chunk(line, chunk);
  // At a chunk's first unit its own layout has nothing before it, so the step starts from the end
  // of the previous chunk. With chunk 1 starting at 4090, offset 4090 becomes 4090 in chunk 0
  // instead of 0 in chunk 1.
  if (offset == laid->Start && chunk > 0) {
    laid = &FLayout.Chunk(line, chunk - 1);
  }
  const int at = laid->Layout.previousCursorPosition(static_cast<int>(offset - laid->Start), Mode);
  return start + laid->Start + at;
}

bool TMemoMoves::ArrowsRightToLeft(TMemoPos Position) {
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos offset = Position - FText.LineStart(line);
  return FLayout.Chunk(line, FLayout.ChunkAt(line, offset)).ArrowsRightToLeft;
}

TMemoPos TMemoMoves::Visual(TMemoPos Position, bool Right, bool Word) {
  const bool rtl = ArrowsRightToLeft(Position);
  const QTextLayout::CursorMode mode = Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
  // In a right-to-left paragraph the right arrow goes back in the text and the left arrow forward.
  return Right != rtl ? Next(Position, mode) : Previous(Position, mode);
}

TMemoPos TMemoMoves::RowStart(TMemoPos Position) {
  TMemoLayout::TRowPlace place;
  qreal x = 0;
  if (!FLayout.Locate(Position, place, x)) {
    return Position;
  }
  return FLayout.RowStart(place);
}

TMemoPos TMemoMoves::RowEnd(TMemoPos Position) {
  TMemoLayout::TRowPlace place;
  qreal x = 0;
  if (!FLayout.Locate(Position, place, x)) {
    return Position;
  }
  const TMemoLayout::TChunk& laid = FLayout.Chunk(place.Line, place.Chunk);
  const QTextLine row = laid.Layout.lineAt(place.Row);
  int end = row.textStart() + row.textLength();
  // A wrapped row ends before the space it wrapped at, as the stock cursor's EndOfLine does.
  if (place.Row + 1 < laid.Layout.lineCount() && end > row.textStart() &&
      IsSpaceUnit(laid.Layout.text().at(end - 1).unicode())) {
    // A row holding units 0 to 5 with a space last ends at 4, since 5 is already the next row's
    // start.
    --end;
  }
  return FText.LineStart(place.Line) + laid.Start + end;
}

TMemoPos TMemoMoves::Vertical(TMemoPos Position, TMemoPos Rows) {
  TMemoLayout::TRowPlace place;
  qreal x = 0;
  if (!FLayout.Locate(Position, place, x)) {
    return Position;
  }
  // The first vertical move fixes the column, so crossing a short row does not pull later moves to
  // the left.
  if (FColumnX < 0) {
    FColumnX = x;
  }
  const TMemoLayout::TRowPlace moved = FLayout.StepRows(place, Rows);
  // A move that runs out of rows goes as far as it can; -1 means that there was no row at all to
  // go to.
  if (moved.SameRow(place)) {
    return -1;
  }
  return FLayout.PositionInRow(moved, FColumnX);
}

std::optional<TMemoRemoved> TMemoMoves::Removed(TMemoRemoval Key, TMemoPos Cursor,
                                                TMemoPos Anchor) {
  // The stock cursor takes its x afresh on every such key, one that removes nothing too.
  ForgetColumn();
  // A selection's removal is a step of its own, not one of a run of Delete or Backspace.
  if (Cursor != Anchor && Key != TMemoRemoval::mrEndOfLine) {
    return TMemoRemoved{std::min(Cursor, Anchor), std::max(Cursor, Anchor), TMemoEdit::meOther};
  }
  switch (Key) {
    case TMemoRemoval::mrBackspace: {
      if (Cursor <= 0) {
        return std::nullopt;
      }
      // One unit back, or a whole surrogate pair; a combining mark goes alone.
      TMemoPos start = Cursor - 1;
      if (start > 0) {
        // At a line's start the unit before is the break, which goes alone, so no pair is read
        // across it. With the line starting at 5 and the cursor at 7, units 5 and 6 are read, and
        // a surrogate pair there moves the start to 5.
        const UnicodeString pair = FText.LineStart(FText.LineAt(Cursor)) < start
                                       ? FText.UnitsOf(start - 1, start + 1)
                                       : UnicodeString();
        if (pair.size() == 2 && QChar(pair[1]).isLowSurrogate() &&
            QChar(pair[0]).isHighSurrogate()) {
          --start;
        }
      }
      return TMemoRemoved{start, Cursor, TMemoEdit::meBackspace};
    }
    case TMemoRemoval::mrDelete:
      if (Cursor >= FText.Length()) {
        return std::nullopt;
      }
      // Unlike Backspace, this takes all units up to the next cursor position, or the break at a
      // line's end.
      return TMemoRemoved{Cursor, Next(Cursor, QTextLayout::SkipCharacters), TMemoEdit::meDelete};
    case TMemoRemoval::mrStartOfWord:
      return TMemoRemoved{WordStart(Cursor), Cursor, TMemoEdit::meOther};
    case TMemoRemoval::mrEndOfWord:
      return TMemoRemoved{Cursor, WordEnd(Cursor), TMemoEdit::meOther};
    case TMemoRemoval::mrEndOfLine: {
      // From the anchor to the line's end, as the stock edit takes it.
      const TMemoPos end = FText.LineEnd(FText.LineAt(Cursor));
      const TMemoPos to = Cursor == end - 1 ? Next(Cursor, QTextLayout::SkipCharacters) : end;
      // The anchor may lie on either side: with the end at 10, anchor 3 gives 3 to 10 and anchor
      // 14 gives 10 to 14. Cursor and anchor both at the end give an empty range, not none.
      return TMemoRemoved{std::min(Anchor, to), std::max(Anchor, to), TMemoEdit::meOther};
    }
  }
  return std::nullopt;
}
