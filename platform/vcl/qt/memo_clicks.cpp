#include "memo_clicks.h"

#include <QString>
#include <algorithm>

namespace {

// A unit that ends a word: a space or a separator.
bool EndsWord(QChar C) {
  return IsSpaceUnit(C.unicode()) || IsWordSeparator(C.unicode());
}

}  // namespace

std::pair<TMemoPos, TMemoPos> TMemoClicks::WordAt(TMemoPos Position) {
  // As the stock cursor selects the word under it: back to the start of the word, then on to
  // its end, or over a run of separators.
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos lineStart = FText.LineStart(line);
  const TMemoPos offset = Position - lineStart;
  const TMemoLayout::TChunk& laid = FLayout.Chunk(line, FLayout.ChunkAt(line, offset));
  const QString& text = laid.Layout.text();
  const int length = static_cast<int>(text.size());
  const bool lastChunk = laid.End == FText.LineLength(line);
  int start = static_cast<int>(offset - laid.Start);
  if (start > 0 && !(start == length && lastChunk && EndsWord(text.at(start - 1)))) {
    start = laid.Layout.previousCursorPosition(start < length ? start + 1 : start,
                                               QTextLayout::SkipWords);
  }
  int end = start;
  if (end < length && IsWordSeparator(text.at(end).unicode())) {
    while (end < length && IsWordSeparator(text.at(end).unicode())) {
      ++end;
    }
  } else {
    while (end < length && !EndsWord(text.at(end))) {
      ++end;
    }
  }
  const TMemoPos base = lineStart + laid.Start;
  return {base + start, base + end};
}

std::pair<TMemoPos, TMemoPos> TMemoClicks::LineSpan(TMemoPos Position) const {
  const TMemoPos line = FText.LineAt(Position);
  return {FText.LineStart(line), std::min(FText.LineEnd(line) + 1, FText.Length())};
}

void TMemoClicks::TextChanged(const TMemoChange& Change) {
  // As the stock cursor moves with a removal and then an insertion at one place: an end in the
  // removed text goes to its start, and an end at the place then moves past the insertion.
  const auto follow = [&](TSpan& span) {
    for (const TMemoPos delta : {-Change.Removed, Change.Added}) {
      if (delta == 0) {
        continue;
      }
      for (TMemoPos* end : {&span.Start, &span.End}) {
        if (*end >= Change.Position) {
          *end = delta < 0 && *end < Change.Position - delta ? Change.Position : *end + delta;
        }
      }
    }
  };
  follow(FWord);
  follow(FLine);
}

void TMemoClicks::Undone(const TSpan& Word, const TSpan& Line, TMemoPos From, TMemoPos To,
                         TMemoPos Removed) {
  const auto keep = [&](TMemoPos Before, TMemoPos& Now) {
    if (Before >= From && Before <= From + Removed && Now == To) {
      Now = From;
    }
  };
  for (auto [before, span] : {std::pair{Word, &FWord}, std::pair{Line, &FLine}}) {
    keep(before.Start, span->Start);
    keep(before.End, span->End);
  }
}

std::optional<TMemoClicks::TExtended> TMemoClicks::Extend(TMemoPos Position, qreal X) {
  // The line first, as the stock edit tries it first.
  if (FLine.Selected()) {
    // Within the line first selected, that line stays selected.
    if (Position >= FLine.Start && Position <= FLine.End) {
      return TExtended{FLine.Start, FLine.End};
    }
    const auto [start, end] = LineSpan(Position);
    if (Position < FLine.Start) {
      return TExtended{FLine.End, start};
    }
    return TExtended{FLine.Start, std::max(end, FLine.End)};
  }
  if (!FWord.Selected()) {
    return TExtended{std::nullopt, Position};
  }
  // As the stock edit extends a double click: the first word stays selected, and a word is
  // taken whole toward the nearer of its ends, once the mouse is over it.
  if (Position >= FWord.Start && Position <= FWord.End) {
    return TExtended{FWord.Start, FWord.End};
  }
  // The stock cursor finds no word to take at a line's start, nor at its end after a space or a
  // separator: the selection stays as it is.
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos offset = Position - FText.LineStart(line);
  if (offset == 0) {
    return std::nullopt;
  }
  if (offset == FText.LineLength(line)) {
    const QChar before = TMemoLayout::Shown(QChar(FText.UnitsOf(Position - 1, Position)[0]));
    if (EndsWord(before)) {
      return std::nullopt;
    }
  }
  const auto [start, end] = WordAt(Position);
  TMemoLayout::TRowPlace startRow;
  TMemoLayout::TRowPlace endRow;
  qreal startX = 0;
  qreal endX = 0;
  if (start == end || !FLayout.Locate(start, startRow, startX) ||
      !FLayout.Locate(end, endRow, endX) || !startRow.SameRow(endRow)) {
    return std::nullopt;
  }
  if (X < startX || X > endX) {
    return std::nullopt;
  }
  return TExtended{Position < FWord.End ? FWord.End : FWord.Start,
                   X - startX < endX - X ? start : end};
}
