#pragma once

#include <QChar>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/vcl/memo_rows.h"
#include "platform/vcl/memo_text.h"
#include "text_input.h"

// The memo's lines laid out, with no widget: each line word-wrapped to a width in chunks of a
// few thousand units, only the chunks asked for laid out and a few hundred of them kept, and a
// height index (TMemoRows) for every line not laid out. The text being composed by an input
// method is laid out at the caret.
class TMemoLayout final {
 public:
  // One chunk of a line, laid out: units [Start, End) of the line.
  struct TChunk {
    TMemoPos Start = 0;
    TMemoPos End = 0;
    QTextLayout Layout;
    bool ArrowsRightToLeft = false;  // the arrows swapped, which the layout's direction is not
  };
  // A row: line, chunk, row of the chunk's layout, and its top where it is shown.
  struct TRowPlace {
    TMemoPos Line = 0;
    TMemoPos Chunk = 0;
    int Row = 0;
    qreal Top = 0;

    bool SameRow(const TRowPlace& Other) const {
      return Line == Other.Line && Chunk == Other.Chunk && Row == Other.Row;
    }
    bool Before(const TRowPlace& Other) const {
      return std::tie(Line, Chunk, Row) < std::tie(Other.Line, Other.Chunk, Other.Row);
    }
  };

  // Caret is where the text being composed goes; the layout follows it as it moves.
  TMemoLayout(const TMemoText& Text, const TMemoPos& Caret);
  ~TMemoLayout();
  TMemoLayout(const TMemoLayout&) = delete;
  TMemoLayout& operator=(const TMemoLayout&) = delete;

  // How the memo draws a unit of its text.
  static QChar Shown(QChar Unit);

  bool WordWrap() const { return FWordWrap; }
  // Layouts made from now on are in Font, Width wide (wrapped or not); those made stay.
  void Reshape(const QFont& Font, qreal Width, bool WordWrap);
  // Everything laid out goes and the index starts afresh, for lines Width wide in Font.
  void Reset(const QFont& Font, qreal Width, bool WordWrap);
  // Everything laid out goes, the index kept.
  void Forget();
  // The index starts afresh for the text as it is now, at the same width, as after a failed
  // TextChanged, which left it counting the old text's lines.
  void ResetRows() { FRows.Reset(FRows.UnitsPerRow()); }

  const TMemoRows& Rows() const { return FRows; }
  // Whether rows were laid out for the first time since the last call: the index has changed.
  bool TakeRowsChanged() { return std::exchange(FRowsChanged, false); }
  TMemoPos UnitsLaidOut() const;

  TMemoPos ChunkCount(TMemoPos Line) const;
  TMemoPos ChunkStart(TMemoPos Line, TMemoPos Chunk) const;
  // The chunk of Line holding line offset Offset (the end of a chunk belongs to the next one,
  // except at the line's end).
  TMemoPos ChunkAt(TMemoPos Line, TMemoPos Offset) const;
  TChunk& Chunk(TMemoPos Line, TMemoPos Chunk);
  int ChunkRows(TMemoPos Line, TMemoPos Index) { return Chunk(Line, Index).Layout.lineCount(); }
  QTextLine RowOf(const TRowPlace& Place) {
    return Chunk(Place.Line, Place.Chunk).Layout.lineAt(Place.Row);
  }
  qreal RowHeight(const TRowPlace& Place) { return RowOf(Place).height(); }
  // The text's position where a row starts.
  TMemoPos RowStart(const TRowPlace& Place);

  // The text has changed: the changed lines' layouts go, the later lines' move with them.
  void TextChanged(const TMemoChange& Change);
  // Keeps no more than a few hundred layouts, those nearest Line.
  void Trim(TMemoPos Line);

  // The text being composed and how it looks; every layout that shows the old one goes.
  void SetPreedit(const QString& Text, const TPreeditAttributes& Look);
  const QString& Preedit() const { return FPreedit; }
  const TPreeditAttributes& PreeditLook() const { return FPreeditLook; }
  // Every layout that shows the text being composed goes.
  void DropComposed();
  // The layout of the chunk that holds Position goes.
  void DropChunkAt(TMemoPos Position);

  // Where Position is drawn, as a row place, and its x.
  bool Locate(TMemoPos Position, TRowPlace& Place, qreal& X);
  TMemoPos PositionInRow(const TRowPlace& Place, qreal X);
  // A row place moved by Rows rows, down or up.
  TRowPlace StepRows(TRowPlace Place, TMemoPos Rows);
  // The row of a place counted from its line's first, by the index for chunks before it.
  TMemoPos RowInLine(const TRowPlace& Place) const;

 private:
  class TSource;
  using TKey = std::pair<TMemoPos, TMemoPos>;  // line and chunk

  const TMemoText& FText;
  const TMemoPos& FCaret;
  std::unique_ptr<TSource> FSource;
  TMemoRows FRows;
  QFont FFont;
  qreal FWidth = 1;
  bool FWordWrap = true;
  bool FRowsChanged = false;
  std::map<TKey, std::unique_ptr<TChunk>> FLayouts;
  // The chunk starts of lines of many chunks, each found once (0 until then), going with the
  // line's layouts.
  mutable std::map<TMemoPos, std::vector<TMemoPos>> FStarts;
  QString FPreedit;
  TPreeditAttributes FPreeditLook;  // the composition's formats and caret
};
