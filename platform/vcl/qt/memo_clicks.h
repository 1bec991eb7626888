#pragma once

#include <optional>
#include <utility>

#include "memo_layout.h"
#include "platform/vcl/memo_text.h"

// The word a double click selected and the line a triple click selected, and how a drag from
// either extends the selection. Both move with the text as the stock edit's cursors do; one
// the text has lost (start == end) is none.
class TMemoClicks final {
 public:
  struct TSpan {
    TMemoPos Start = 0;
    TMemoPos End = 0;
    bool Selected() const { return Start != End; }
  };
  // Where a drag puts the anchor (none: where it is) and the caret.
  struct TExtended {
    std::optional<TMemoPos> Anchor;
    TMemoPos Cursor = 0;
  };

  TMemoClicks(const TMemoText& Text, TMemoLayout& Layout) : FText(Text), FLayout(Layout) {}

  // The word at Position as a double click selects it, and the line with its break.
  std::pair<TMemoPos, TMemoPos> WordAt(TMemoPos Position);
  std::pair<TMemoPos, TMemoPos> LineSpan(TMemoPos Position) const;

  const TSpan& Word() const { return FWord; }
  const TSpan& Line() const { return FLine; }
  void SetWord(TSpan Word) { FWord = Word; }
  void SetLine(TSpan Line) { FLine = Line; }
  // A click that puts the caret down forgets both.
  void Forget() { FWord = FLine = TSpan(); }

  // The text has changed: the ends move as the stock cursors move.
  void TextChanged(const TMemoChange& Change);
  // An undo put back text over [From, To) that the stock history puts back without moving
  // the cursors there: ends that the removal of the undone text, Removed units, left at From
  // stay before it. Word and Line are the spans before the undo.
  void Undone(const TSpan& Word, const TSpan& Line, TMemoPos From, TMemoPos To, TMemoPos Removed);

  // How a drag to Position, at x X of the text, extends a selection from a click; none when
  // the selection stays as it is.
  std::optional<TExtended> Extend(TMemoPos Position, qreal X);

 private:
  const TMemoText& FText;
  TMemoLayout& FLayout;
  TSpan FWord;
  TSpan FLine;
};
