#pragma once

#include <QList>
#include <QTextLayout>

class QPalette;

// The selection as a laid-out text draws it, in the palette's highlight: units [From, To) of the
// layout's text, a composition of PreeditLength units standing in the layout at Cursor and the
// selection stepping over it. None when the selection is empty.
QList<QTextLayout::FormatRange> SelectionFormats(qsizetype From, qsizetype To, qsizetype Cursor,
                                                 int PreeditLength, const QPalette& Palette);
