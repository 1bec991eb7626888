#include "memo_layout.h"

#include <QFontMetrics>
#include <QTextBoundaryFinder>
#include <algorithm>

#include "qstrings.h"

namespace {

// How far back from a chunk's nominal start a space is looked for, so that a chunk ends where
// the row would have wrapped anyway.
constexpr TMemoPos kChunkSlack = 256;
// Layouts kept beyond those on the screen.
constexpr std::size_t kKeptLayouts = 256;

// A paragraph's direction as the stock edit finds it: from its first strong character, a lone
// surrogate counting as none.
bool RightToLeft(const QString& Text) {
  return FirstStrongIsRightToLeft(Text).value_or(false);
}

// The direction the stock cursor's arrows take in a paragraph, which it finds on its own, from
// the first strong character with a lone surrogate counting as left to right.
bool ArrowsRightToLeft(const QString& Text) {
  return FirstStrongIsRightToLeft(Text, TLoneSurrogate::lsLeftToRight).value_or(false);
}

// Entries of lines [First, First + Removed) go; those of later lines move by Added - Removed.
// Only the entries of the lines changed and after them are touched.
template <typename TMap, typename TLineOf, typename TMoved>
void ChangeLines(TMap& Map, typename TMap::key_type From, typename TMap::key_type To,
                 TMemoPos Delta, TLineOf LineOf, TMoved Moved) {
  auto later = Map.erase(Map.lower_bound(From), Map.lower_bound(To));
  if (Delta == 0) {
    return;
  }
  std::vector<typename TMap::node_type> nodes;
  while (later != Map.end()) {
    nodes.push_back(Map.extract(later++));
  }
  for (auto& node : nodes) {
    node.key() = Moved(node.key(), LineOf(node.key()) + Delta);
    Map.insert(Map.end(), std::move(node));
  }
}

}  // namespace

QChar TMemoLayout::Shown(QChar c) {
  // Units the stock edit cannot hold in a paragraph, as it would take them for a break, shown
  // as the control pictures it is given for them, and the object replacement character, which
  // it would draw as nothing in a row of no height; every other unit is drawn as itself. Not
  // the edit box's spaces (edit_stretch.cpp): each follows the stock widget it replaces.
  switch (c.unicode()) {
    case u'\n':
      return QChar(0x240A);
    case u'\r':
      return QChar(0x240D);
    case 0x2029:
      return QChar(0x2424);
    case 0xFDD0:
      return QChar(0x2426);
    case 0xFDD1:
      return QChar(0x2425);
    case 0xFFFC:
      return QChar(0xFFFD);  // a row the toolkit would draw with no height at all
    default:
      return c;
  }
}

class TMemoLayout::TSource final : public TMemoRows::TSource {
 public:
  explicit TSource(const TMemoText& Text) : FText(Text) {}
  std::int64_t LineCount() const override { return FText.LineCount(); }
  std::int64_t LineLength(std::int64_t Line) const override { return FText.LineLength(Line); }
  std::int64_t UnitsOf(std::int64_t First, std::int64_t Last) const override {
    if (Last <= First) {
      return 0;
    }
    return FText.LineEnd(Last - 1) - FText.LineStart(First) - (Last - 1 - First);
  }

 private:
  const TMemoText& FText;
};

TMemoLayout::TMemoLayout(const TMemoText& Text, const TMemoPos& Caret)
    : FText(Text), FCaret(Caret), FSource(std::make_unique<TSource>(Text)), FRows(*FSource) {}

TMemoLayout::~TMemoLayout() = default;

void TMemoLayout::Reshape(const QFont& Font, qreal Width, bool WordWrap) {
  FFont = Font;
  FWordWrap = WordWrap;
  FWidth = WordWrap ? Width : 1e9;
}

void TMemoLayout::Reset(const QFont& Font, qreal Width, bool WordWrap) {
  Forget();
  Reshape(Font, Width, WordWrap);
  const qreal average = std::max(1, QFontMetrics(Font).averageCharWidth());
  FRows.Reset(std::max<std::int64_t>(1, static_cast<std::int64_t>(FWidth / average)));
}

void TMemoLayout::Forget() {
  FLayouts.clear();
  FStarts.clear();
}

TMemoPos TMemoLayout::UnitsLaidOut() const {
  TMemoPos units = 0;
  for (const auto& [key, chunk] : FLayouts) {
    units += chunk->End - chunk->Start;
  }
  return units;
}

TMemoPos TMemoLayout::ChunkCount(TMemoPos Line) const {
  return TMemoRows::ChunkCount(FText.LineLength(Line));
}

TMemoPos TMemoLayout::ChunkStart(TMemoPos Line, TMemoPos Chunk) const {
  if (Chunk <= 0) {
    return 0;
  }
  std::vector<TMemoPos>& starts = FStarts[Line];
  starts.resize(static_cast<std::size_t>(ChunkCount(Line)));
  TMemoPos& found = starts[static_cast<std::size_t>(Chunk)];
  if (found > 0) {
    return found;
  }
  const TMemoPos nominal = Chunk * TMemoRows::kChunkUnits;
  const TMemoPos from = nominal - kChunkSlack;
  const TMemoPos start = FText.LineStart(Line);
  const TMemoPos end = std::min(nominal + 8, FText.LineLength(Line));
  const QString around = ToQString(FText.UnitsOf(start + from, start + end));
  found = nominal;
  // After a space, where a row would break anyway.
  for (TMemoPos p = nominal; p > from; --p) {
    if (IsSpaceUnit(around.at(p - 1 - from).unicode())) {
      return found = p;
    }
  }
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, around);
  graphemes.setPosition(static_cast<qsizetype>(nominal - from));
  if (!graphemes.isAtBoundary()) {
    const qsizetype back = graphemes.toPreviousBoundary();
    if (back > 0) {
      found = from + back;
    }
  }
  return found;
}

TMemoPos TMemoLayout::ChunkAt(TMemoPos Line, TMemoPos Offset) const {
  const TMemoPos count = ChunkCount(Line);
  if (count == 1) {
    return 0;
  }
  TMemoPos chunk = std::min(count - 1, Offset / TMemoRows::kChunkUnits);
  if (chunk > 0 && Offset < ChunkStart(Line, chunk)) {
    --chunk;
  } else if (chunk + 1 < count && Offset >= ChunkStart(Line, chunk + 1)) {
    ++chunk;
  }
  return chunk;
}

TMemoLayout::TChunk& TMemoLayout::Chunk(TMemoPos Line, TMemoPos Index) {
  const TKey key(Line, Index);
  auto it = FLayouts.find(key);
  if (it != FLayouts.end()) {
    return *it->second;
  }
  auto made = std::make_unique<TChunk>();
  TChunk& chunk = *made;
  FLayouts.emplace(key, std::move(made));
  const TMemoPos count = ChunkCount(Line);
  chunk.Start = ChunkStart(Line, Index);
  chunk.End = Index + 1 < count ? ChunkStart(Line, Index + 1) : FText.LineLength(Line);
  const TMemoPos lineStart = FText.LineStart(Line);
  QString shown = ToQString(FText.UnitsOf(lineStart + chunk.Start, lineStart + chunk.End));
  // The paragraph's direction, from its first strong character, as the stock edit takes it.
  bool rtl = RightToLeft(shown);
  chunk.ArrowsRightToLeft = ArrowsRightToLeft(shown);
  if (Index > 0) {
    const QString head =
        ToQString(FText.UnitsOf(lineStart, lineStart + std::min<TMemoPos>(chunk.Start, 256)));
    rtl = RightToLeft(head);
    chunk.ArrowsRightToLeft = ArrowsRightToLeft(head);
  }
  for (QChar& c : shown) {
    c = Shown(c);
  }
  chunk.Layout.setText(shown);
  chunk.Layout.setFont(FFont);
  chunk.Layout.setCacheEnabled(true);
  QTextOption option(Qt::AlignLeft);
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(FWordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  chunk.Layout.setTextOption(option);
  const TMemoPos cursorLine = FText.LineAt(FCaret);
  const TMemoPos cursorOffset = FCaret - FText.LineStart(cursorLine);
  if (!FPreedit.isEmpty() && cursorLine == Line && ChunkAt(Line, cursorOffset) == Index) {
    const int at = static_cast<int>(cursorOffset - chunk.Start);
    chunk.Layout.setPreeditArea(at, FPreedit);
    QList<QTextLayout::FormatRange> formats = FPreeditLook.Formats;
    for (QTextLayout::FormatRange& range : formats) {
      range.start += at;
    }
    chunk.Layout.setFormats(formats);
  }
  qreal y = 0;
  chunk.Layout.beginLayout();
  for (;;) {
    QTextLine row = chunk.Layout.createLine();
    if (!row.isValid()) {
      break;
    }
    row.setLeadingIncluded(true);
    row.setLineWidth(FWidth);
    row.setPosition(QPointF(0, y));
    y += row.height();
  }
  chunk.Layout.endLayout();
  if (FRows.SetChunkRows(Line, Index, std::max(1, chunk.Layout.lineCount()))) {
    FRowsChanged = true;
  }
  return chunk;
}

TMemoPos TMemoLayout::RowStart(const TRowPlace& Place) {
  const TChunk& laid = Chunk(Place.Line, Place.Chunk);
  return FText.LineStart(Place.Line) + laid.Start + laid.Layout.lineAt(Place.Row).textStart();
}

void TMemoLayout::TextChanged(const TMemoChange& Change) {
  // A line edited in place is laid out again at once when it was laid out, as the stock edit
  // lays out a changed paragraph; lines added or removed count as estimated until shown.
  const bool relay = Change.LinesRemoved == 1 && Change.LinesAdded == 1 &&
                     FRows.Exact(Change.FirstLine) && ChunkCount(Change.FirstLine) == 1;
  const TMemoPos first = Change.FirstLine;
  const TMemoPos after = first + Change.LinesRemoved;
  const TMemoPos delta = Change.LinesAdded - Change.LinesRemoved;
  ChangeLines(
      FLayouts, TKey(first, 0), TKey(after, 0), delta, [](const TKey& k) { return k.first; },
      [](const TKey& k, TMemoPos line) { return TKey(line, k.second); });
  ChangeLines(
      FStarts, first, after, delta, [](TMemoPos line) { return line; },
      [](TMemoPos, TMemoPos line) { return line; });
  FRows.LinesChanged(Change.FirstLine, Change.LinesRemoved, Change.LinesAdded);
  if (relay) {
    Chunk(Change.FirstLine, 0);
  }
}

void TMemoLayout::Trim(TMemoPos Line) {
  if (FLayouts.size() <= kKeptLayouts) {
    return;
  }
  while (FLayouts.size() > kKeptLayouts) {
    auto first = FLayouts.begin();
    auto last = std::prev(FLayouts.end());
    if (Line - first->first.first > last->first.first - Line) {
      FLayouts.erase(first);
    } else {
      FLayouts.erase(last);
    }
  }
  // A line's chunk starts go with the last of its layouts.
  for (auto it = FStarts.begin(); it != FStarts.end();) {
    const auto laid = FLayouts.lower_bound(TKey(it->first, 0));
    const bool kept = laid != FLayouts.end() && laid->first.first == it->first;
    it = kept ? std::next(it) : FStarts.erase(it);
  }
}

void TMemoLayout::SetPreedit(const QString& Text, const TPreeditAttributes& Look) {
  DropComposed();
  FPreedit = Text;
  FPreeditLook = Look;
}

void TMemoLayout::DropComposed() {
  for (auto it = FLayouts.begin(); it != FLayouts.end();) {
    it = it->second->Layout.preeditAreaPosition() >= 0 ? FLayouts.erase(it) : std::next(it);
  }
}

void TMemoLayout::DropChunkAt(TMemoPos Position) {
  const TMemoPos line = FText.LineAt(Position);
  FLayouts.erase(TKey(line, ChunkAt(line, Position - FText.LineStart(line))));
}

bool TMemoLayout::Locate(TMemoPos Position, TRowPlace& Place, qreal& X) {
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos offset = Position - FText.LineStart(line);
  const TMemoPos chunk = ChunkAt(line, offset);
  TChunk& laid = Chunk(line, chunk);
  int at = static_cast<int>(offset - laid.Start);
  if (Position == FCaret && !FPreedit.isEmpty()) {
    at += FPreeditLook.Cursor;
  }
  const QTextLine row = laid.Layout.lineForTextPosition(at);
  if (!row.isValid()) {
    return false;
  }
  Place = {line, chunk, row.lineNumber(), 0};
  X = row.cursorToX(at);
  return true;
}

TMemoPos TMemoLayout::PositionInRow(const TRowPlace& Place, qreal X) {
  TChunk& laid = Chunk(Place.Line, Place.Chunk);
  const QTextLine row = laid.Layout.lineAt(Place.Row);
  int at = row.xToCursor(X, QTextLine::CursorBetweenCharacters);
  const TMemoPos lineStart = FText.LineStart(Place.Line);
  TMemoPos position = lineStart + laid.Start + at;
  if (!FPreedit.isEmpty()) {
    const TMemoPos preeditAt = FCaret;
    if (position > preeditAt) {
      position = std::max(preeditAt, position - static_cast<TMemoPos>(FPreedit.size()));
    }
  }
  // The end of a wrapped row that is not the chunk's last is the start of the next row.
  return std::clamp(position, lineStart + laid.Start, lineStart + laid.End);
}

TMemoLayout::TRowPlace TMemoLayout::StepRows(TRowPlace Place, TMemoPos Rows) {
  const TMemoPos lines = FText.LineCount();
  while (Rows > 0) {
    const int count = ChunkRows(Place.Line, Place.Chunk);
    if (Place.Row + 1 < count) {
      ++Place.Row;
    } else if (Place.Chunk + 1 < ChunkCount(Place.Line)) {
      ++Place.Chunk;
      Place.Row = 0;
    } else if (Place.Line + 1 < lines) {
      ++Place.Line;
      Place.Chunk = 0;
      Place.Row = 0;
    } else {
      break;
    }
    --Rows;
  }
  while (Rows < 0) {
    if (Place.Row > 0) {
      --Place.Row;
    } else if (Place.Chunk > 0) {
      --Place.Chunk;
      Place.Row = ChunkRows(Place.Line, Place.Chunk) - 1;
    } else if (Place.Line > 0) {
      --Place.Line;
      Place.Chunk = ChunkCount(Place.Line) - 1;
      Place.Row = ChunkRows(Place.Line, Place.Chunk) - 1;
    } else {
      break;
    }
    ++Rows;
  }
  return Place;
}

TMemoPos TMemoLayout::RowInLine(const TRowPlace& Place) const {
  TMemoPos row = Place.Row;
  for (TMemoPos c = 0; c < Place.Chunk; ++c) {
    row += FRows.ChunkRows(Place.Line, c);
  }
  return row;
}
