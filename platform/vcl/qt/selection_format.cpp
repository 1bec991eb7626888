/*
 * Turns a selection in the text's own units into at most one highlight range of the layout.
 */
#include "selection_format.h"

#include <QPalette>

QList<QTextLayout::FormatRange> SelectionFormats(qsizetype From, qsizetype To, qsizetype Cursor,
                                                 int PreeditLength, const QPalette& Palette) {
  if (From >= To) {
    return {};
  }
  QTextLayout::FormatRange range;
  // An end past Cursor moves, one at it stays: [2, 5) with Cursor 3 and PreeditLength 4 gives
  // start 2, length 7.
  range.start = static_cast<int>(From) + (From > Cursor ? PreeditLength : 0);
  range.length = static_cast<int>(To) + (To > Cursor ? PreeditLength : 0) - range.start;
  range.format.setBackground(Palette.brush(QPalette::Highlight));
  range.format.setForeground(Palette.brush(QPalette::HighlightedText));
  return {range};
}
