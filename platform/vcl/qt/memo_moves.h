#pragma once

#include <QTextLayout>
#include <optional>

#include "memo_layout.h"
#include "platform/vcl/memo_text.h"

// What a key removes when it removes text: the span and the step of the history it makes.
enum class TMemoRemoval {
  mrBackspace,    // the unit before the caret, a surrogate pair whole
  mrDelete,       // the character after the caret
  mrStartOfWord,  // back to the start of the word
  mrEndOfWord,    // on to the end of the word
  mrEndOfLine,    // from the anchor to the line's end
};
struct TMemoRemoved {
  TMemoPos From = 0;
  TMemoPos To = 0;
  TMemoEdit Kind = TMemoEdit::meOther;
};

// The caret's moves over the memo's laid-out text, as the stock cursor makes them: by
// character, word, row and line, along the text or as the arrows point, and what each key
// that removes text takes. The x that up and down keep is kept here.
class TMemoMoves final {
 public:
  TMemoMoves(const TMemoText& Text, TMemoLayout& Layout) : FText(Text), FLayout(Layout) {}

  TMemoPos Next(TMemoPos Position, QTextLayout::CursorMode Mode);
  TMemoPos Previous(TMemoPos Position, QTextLayout::CursorMode Mode);
  TMemoPos WordEnd(TMemoPos Position) { return Next(Position, QTextLayout::SkipWords); }
  TMemoPos WordStart(TMemoPos Position) { return Previous(Position, QTextLayout::SkipWords); }
  // Whether the arrows are swapped in the paragraph at Position.
  bool ArrowsRightToLeft(TMemoPos Position);
  // As the arrows move: along the text, swapped in a right-to-left paragraph.
  TMemoPos Visual(TMemoPos Position, bool Right, bool Word);
  TMemoPos RowStart(TMemoPos Position);
  TMemoPos RowEnd(TMemoPos Position);
  // Rows rows down or up, keeping the x of the first of such moves; -1 with no row to go to.
  TMemoPos Vertical(TMemoPos Position, TMemoPos Rows);
  // The next vertical move starts from its own x.
  void ForgetColumn() { FColumnX = -1; }

  // What a key removes with the caret and anchor where they are; none when it removes
  // nothing and makes no step. Either way the next vertical move starts from its own x.
  std::optional<TMemoRemoved> Removed(TMemoRemoval Key, TMemoPos Cursor, TMemoPos Anchor);

 private:
  const TMemoText& FText;
  TMemoLayout& FLayout;
  qreal FColumnX = -1;  // the x kept by up and down moves
};
