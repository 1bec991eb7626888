#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QTextLayout>

// The part of the edit box's text that is laid out, and the scroll that places it in the box.
// Only a stretch around the caret is laid out: enough units that it covers the box's width on
// either side of the caret, so a key costs what the visible part costs. The scroll is pinned to
// a position of the text, so that it survives a new stretch.
class TEditStretch final {
 public:
  // What the stretch is laid out from.
  struct TSource {
    const QString* Text = nullptr;
    qsizetype Cursor = 0;
    QString Preedit;  // shown at the caret while an input method composes
    int PreeditCursor = 0;
    QList<QTextLayout::FormatRange> PreeditFormats;
    QFont Font;
    bool RightToLeft = false;  // the line's direction
    bool AlignRight = false;   // a text that fits is drawn from the right edge
    int Width = 0;             // of the line, in pixels
    int CaretWidth = 1;
  };

  TEditStretch();

  void Invalidate() { FDirty = true; }
  bool IsDirty() const { return FDirty; }
  void Update(const TSource& Source);

  // The laid-out stretch is [StretchStart, StretchEnd) of the text; the layout's positions are
  // StretchStart less, and after the caret also hold the preedit.
  qsizetype StretchStart() const { return FStretchStart; }
  qsizetype StretchEnd() const { return FStretchEnd; }
  const QTextLayout& Layout() const { return FLayout; }
  // The line's x at the box's left text edge.
  qreal Scroll() const { return FScroll; }

  // Keeps the scroll's pin on the same text across an edit.
  void TextChanged(qsizetype Position, qsizetype Removed, qsizetype Inserted);
  // The scroll back to the text's start, as for a new text.
  void ResetScroll();

  // The x of a caret before Position, from the box's left text edge; Position is clamped to
  // the stretch. Preedit counts units of the preedit before the caret.
  qreal CursorX(qsizetype Position, int Preedit = 0) const;
  // The position nearest X (from the box's left text edge), never inside the preedit.
  qsizetype PositionAtX(int X, qsizetype Cursor, qsizetype PreeditSize) const;
  // The rectangle of the unit at Position, from the box's left text edge; empty outside the
  // stretch.
  QRectF UnitRect(qsizetype Position) const;

 private:
  void LayOut(const TSource& Source, qsizetype Start, qsizetype End);
  void PlaceCaret(const TSource& Source);

  QTextLayout FLayout;
  qsizetype FStretchStart = 0;
  qsizetype FStretchEnd = 0;
  bool FDirty = true;
  bool FKeepStretch = false;  // the next layout may keep the stretch's edges
  bool FRightToLeft = false;  // the direction the stretch was laid out in
  // The scroll, pinned: the line's left edge is FViewOffset pixels right of where FViewPosition
  // is drawn.
  qsizetype FViewPosition = 0;
  qreal FViewOffset = 0;
  qreal FScroll = 0;
};
