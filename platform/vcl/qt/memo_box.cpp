#include "memo_box.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QFontMetrics>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QTextBoundaryFinder>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <tuple>

#include "clipboard_text.h"
#include "platform/vcl/memory.h"
#include "qstrings.h"
#include "text_input.h"

namespace {

// The stock document's margin around its text.
constexpr int kMargin = 4;
// Units of text an input method is shown on either side of the caret.
constexpr TMemoPos kSurrounding = 256;
// How far back from a chunk's nominal start a space is looked for, so that a chunk ends where
// the row would have wrapped anyway.
constexpr TMemoPos kChunkSlack = 256;
// Layouts kept beyond those on the screen.
constexpr std::size_t kKeptLayouts = 256;

// Units the stock edit cannot hold in a paragraph, as it would take them for a break, shown as
// the control pictures it is given for them, and the object replacement character, which it
// would draw as nothing in a row of no height; every other unit is drawn as itself. Not the
// edit box's spaces (edit_stretch.cpp): each follows the stock widget it replaces.
QChar Shown(QChar c) {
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

}  // namespace

namespace {

// The lines of First, then those of Second, the last of First and the first of Second joined.
TMemoFragment Joined(const TMemoFragment& First, const TMemoFragment& Second) {
  TMemoFragment joined = First;
  std::size_t at = 0;
  bool first = true;
  for (const TMemoLineRun& run : Second.Runs()) {
    for (std::uint32_t i = 0; i < run.Count; ++i) {
      const std::u16string_view line(Second.Units().data() + at, run.Length);
      if (first) {
        joined.Append(line);
        first = false;
      } else {
        joined.AddLine(line);
      }
      at += run.Length;
    }
  }
  return joined;
}

}  // namespace

class TMemoBox::TSource final : public TMemoRows::TSource {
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

TMemoBox::TMemoBox(TMemoText& Text, QWidget* Parent)
    : QAbstractScrollArea(Parent),
      FText(Text),
      FSource(std::make_unique<TSource>(Text)),
      FRows(*FSource) {
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  setAttribute(Qt::WA_KeyCompression, false);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  verticalScrollBar()->setSingleStep(1);
  FText.SetObserver([this](const TMemoChange& change) { Changed(change); });
}

TMemoBox::~TMemoBox() {
  FText.SetObserver(nullptr);
}

void TMemoBox::Run(const std::function<void()>& Step) const {
  if (FServices.Dispatch) {
    FServices.Dispatch(Step);
  } else {
    Step();
  }
}

void TMemoBox::Check(std::size_t Bytes) const {
  if (FServices.CheckMemory) {
    FServices.CheckMemory(Bytes);
  }
}

bool TMemoBox::Fits(std::size_t Bytes) const {
  return !FServices.MemoryFits || FServices.MemoryFits(Bytes);
}

void TMemoBox::SetFlat(bool Flat) {
  FFlat = Flat;
  if (Flat) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
  } else {
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  }
}

void TMemoBox::SetWordWrap(bool Wrap) {
  if (FWordWrap != Wrap) {
    FWordWrap = Wrap;
    Relayout();
  }
}

int TMemoBox::RowHeight() const {
  return QFontMetrics(font()).lineSpacing();
}

TMemoPos TMemoBox::UnitsLaidOut() const {
  TMemoPos units = 0;
  for (const auto& [key, chunk] : FLayouts) {
    units += chunk->End - chunk->Start;
  }
  return units;
}

// --- The text and its changes -------------------------------------------------------------

void TMemoBox::Changed(const TMemoChange& Change) {
  ++FChangesTold;
  FStamp = NewTextStamp();
  // A line edited in place is laid out again at once when it was laid out, as the stock edit
  // lays out a changed paragraph; lines added or removed count as estimated until shown.
  const bool relay = Change.LinesRemoved == 1 && Change.LinesAdded == 1 &&
                     FRows.Exact(Change.FirstLine) && ChunkCount(Change.FirstLine) == 1;
  DropLayouts(Change.FirstLine, Change.LinesRemoved, Change.LinesAdded);
  FRows.LinesChanged(Change.FirstLine, Change.LinesRemoved, Change.LinesAdded);
  if (relay) {
    Chunk(Change.FirstLine, 0);
  }
  const auto shift = [&](TMemoPos& p) {
    if (p >= Change.Position + Change.Removed) {
      p += Change.Added - Change.Removed;
    } else if (p > Change.Position) {
      p = Change.Position;
    }
  };
  shift(FCursor);
  shift(FAnchor);
  FColumnX = -1;  // every change, a listing's too, starts the up and down moves' x afresh
  // As the stock cursor moves with a removal and then an insertion at one place: an end in the
  // removed text goes to its start, and an end at the place then moves past the insertion.
  const auto follow = [&](TClickedSpan& span) {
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
  follow(FClickedWord);
  follow(FClickedLine);
  const TMemoPos length = FText.Length();
  FCursor = std::clamp<TMemoPos>(FCursor, 0, length);
  FAnchor = std::clamp<TMemoPos>(FAnchor, 0, length);
  // The view keeps its top line's number and the row within it, as the stock edit keeps its top
  // paragraph's; the top line is laid out, so the row is one it has.
  FTopLine = std::min(FTopLine, FText.LineCount() - 1);
  if (ChunkCount(FTopLine) == 1 && FLaidWidth == viewport()->width()) {
    if (FTopRow >= ChunkRows(FTopLine, 0)) {
      // Past the end of a line that lost rows: as many rows down from its start, in the lines
      // below, as the stock edit finds its top row again by its number.
      TopAtRow(FRows.RowsBefore(FTopLine) + FTopRow);
    }
  }
  if (QAccessible::isActive()) {
    // As the stock edit tells it: the removed text by its length only.
    // The text added goes along when it is short and fits; a reader asks for the rest.
    const QString removed(static_cast<qsizetype>(std::min<TMemoPos>(Change.Removed, 1 << 20)),
                          u' ');
    QString added;
    if (Change.Added <= (1 << 20)) {
      try {
        Check(BytesFor(static_cast<std::size_t>(Change.Added), 3 * sizeof(char16_t)));
        added = QString(static_cast<qsizetype>(Change.Added), Qt::Uninitialized);
        FText.CopyText(Change.Position, Change.Position + Change.Added,
                       reinterpret_cast<char16_t*>(added.data()));
      } catch (const std::bad_alloc&) {
        added.clear();
      }
    }
    const int at = static_cast<int>(Change.Position);
    if (Change.Removed == 0) {
      QAccessibleTextInsertEvent event(this, at, added);
      QAccessible::updateAccessibility(&event);
    } else if (Change.Added == 0) {
      QAccessibleTextRemoveEvent event(this, at, removed);
      QAccessible::updateAccessibility(&event);
    } else {
      QAccessibleTextUpdateEvent event(this, at, removed, added);
      QAccessible::updateAccessibility(&event);
    }
  }
  UpdateScrollBar();
  viewport()->update();
}

void TMemoBox::Edit(TMemoPos From, TMemoPos To, const TMemoFragment& With, TMemoEdit Kind,
                    TMemoPos Caret) {
  // The text checks every block it takes before it changes, so a step that does not fit
  // throws and leaves everything as it was.
  const TMemoPos cursor = FCursor;
  FText.Replace(From, To, With, Kind, cursor);
  FCursor = FAnchor = Caret >= 0 ? Caret : From + With.Length();
  FColumnX = -1;
  CursorMoved(true);
  EnsureCursorVisible();
}

void TMemoBox::ReplaceFragment(TMemoPos From, TMemoPos To, const TMemoFragment& With,
                               TMemoEdit Kind) {
  Run([&] { Edit(From, To, With, Kind); });
}

TMemoFragment TMemoBox::Pieces(const QString& Text) const {
  // The pieces are a copy of the text, their line lengths beside it.
  Check(BytesFor(static_cast<std::size_t>(Text.size()), 4));
  return TMemoFragment::FromText(std::u16string_view(
      reinterpret_cast<const char16_t*>(Text.utf16()), static_cast<std::size_t>(Text.size())));
}

void TMemoBox::Replace(TMemoPos From, TMemoPos To, const QString& With, TMemoEdit Kind,
                       TMemoPos Caret) {
  if (From == To && With.isEmpty()) {
    return;
  }
  Run([&] { Edit(From, To, Pieces(With), Kind, Caret); });
}

void TMemoBox::Insert(const QString& Text) {
  Replace(SelectionStart(), SelectionEnd(), Text, TMemoEdit::meOther);
}

void TMemoBox::Remove(TMemoPos From, TMemoPos To) {
  From = std::clamp<TMemoPos>(From, 0, FText.Length());
  To = std::clamp<TMemoPos>(To, From, FText.Length());
  if (From < To) {
    ReplaceFragment(From, To, TMemoFragment(), TMemoEdit::meOther);
  }
}

QString TMemoBox::SelectedText() const {
  // A copy after a select all finds the selection's offer: the text is made once, not twice.
  if (std::optional<QString> offered = OfferedFrom(SelectionOrigin())) {
    return *offered;
  }
  Check(BytesFor(static_cast<std::size_t>(SelectionEnd() - SelectionStart()),
                 kPlainTextCopyBytesPerUnit));
  // The copy is made once, into the block the clipboard will share.
  QString text(static_cast<qsizetype>(SelectionEnd() - SelectionStart()), Qt::Uninitialized);
  FText.CopyText(SelectionStart(), SelectionEnd(), reinterpret_cast<char16_t*>(text.data()));
  return text;
}

void TMemoBox::Cut() {
  if (HasSelection()) {
    Run([this] {
      OfferText(SelectedText(), QClipboard::Clipboard, SelectionOrigin());
      Edit(SelectionStart(), SelectionEnd(), TMemoFragment(), TMemoEdit::meOther);
    });
  }
}

void TMemoBox::Copy() {
  if (HasSelection()) {
    Run([this] { OfferText(SelectedText(), QClipboard::Clipboard, SelectionOrigin()); });
  }
}

void TMemoBox::Paste() {
  PasteFrom(QClipboard::Clipboard);
}

void TMemoBox::PasteFrom(QClipboard::Mode Mode) {
  Run([this, Mode] {
    // Fetched with its size checked first; nothing to paste leaves the selection, as in the
    // stock edit.
    const QString text = ClipboardText(Mode);
    if (!text.isEmpty()) {
      Replace(SelectionStart(), SelectionEnd(), text, TMemoEdit::mePaste);
    }
  });
}

void TMemoBox::ApplyStep(const std::optional<TMemoStep>& Step) {
  if (!Step) {
    return;
  }
  FCursor = FAnchor = std::clamp<TMemoPos>(Step->Caret, 0, FText.Length());
  FColumnX = -1;
  CursorMoved(true);
  EnsureCursorVisible();
}

void TMemoBox::Undo() {
  Run([this] {
    const TClickedSpan word = FClickedWord;
    const TClickedSpan line = FClickedLine;
    const TMemoPos length = FText.Length();
    const std::optional<TMemoStep> step = FText.Undo();
    // As the stock history puts such text back without moving the cursors at its place: the
    // ends the removal of the undone text left there stay before it.
    if (step && step->PutBackAfter) {
      const TMemoPos removed = step->To - step->From - (FText.Length() - length);
      const auto keep = [&](TMemoPos Before, TMemoPos& Now) {
        if (Before >= step->From && Before <= step->From + removed && Now == step->To) {
          Now = step->From;
        }
      };
      for (auto [before, span] : {std::pair{word, &FClickedWord}, std::pair{line, &FClickedLine}}) {
        keep(before.Start, span->Start);
        keep(before.End, span->End);
      }
    }
    ApplyStep(step);
  });
}

void TMemoBox::Redo() {
  Run([this] { ApplyStep(FText.Redo()); });
}

void TMemoBox::SetCursorPosition(TMemoPos Position) {
  MoveCursor(std::clamp<TMemoPos>(Position, 0, FText.Length()), false);
  EnsureCursorVisible();
}

void TMemoBox::SetSelection(TMemoPos Anchor, TMemoPos Cursor) {
  FAnchor = std::clamp<TMemoPos>(Anchor, 0, FText.Length());
  MoveCursor(std::clamp<TMemoPos>(Cursor, 0, FText.Length()), true);
  EnsureCursorVisible();
}

void TMemoBox::SelectAll() {
  FAnchor = 0;
  MoveCursor(FText.Length(), true);
  ShareSelection();
}

void TMemoBox::MoveCursor(TMemoPos Position, bool Select, bool KeepColumn) {
  FCursor = Position;
  if (!Select) {
    FAnchor = Position;
  }
  if (!KeepColumn) {
    FColumnX = -1;
  }
  CursorMoved(false);
}

void TMemoBox::CursorMoved(bool TextChanged) {
  if (FCursor != FPageCursor) {
    FPageY.reset();
  }
  ShowCaret();
  viewport()->update();
  if (hasFocus()) {
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
  }
  if (QAccessible::isActive()) {
    if (!TextChanged && HasSelection()) {
      QAccessibleTextSelectionEvent event(this, static_cast<int>(SelectionStart()),
                                          static_cast<int>(SelectionEnd()));
      event.setCursorPosition(static_cast<int>(FCursor));
      QAccessible::updateAccessibility(&event);
    }
    QAccessibleTextCursorEvent event(this, static_cast<int>(FCursor));
    QAccessible::updateAccessibility(&event);
  }
}

void TMemoBox::ShareSelection() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!HasSelection() || !clipboard->supportsSelection()) {
    return;
  }
  // Offered to other programs unasked, so when memory is short it is not offered, rather
  // than refused with a box.
  try {
    OfferText(SelectedText(), QClipboard::Selection, SelectionOrigin());
  } catch (const std::bad_alloc&) {
  }
}

// --- Layout ------------------------------------------------------------------------------

qreal TMemoBox::WrapWidth() const {
  return FWordWrap ? std::max(1, viewport()->width() - 2 * kMargin) : 1e9;
}

void TMemoBox::Relayout() {
  FLayouts.clear();
  const qreal width = WrapWidth();
  const qreal average = std::max(1, QFontMetrics(font()).averageCharWidth());
  FRows.Reset(std::max<std::int64_t>(1, static_cast<std::int64_t>(width / average)));
  FLaidWidth = viewport()->width();
  UpdateScrollBar();
  viewport()->update();
}

void TMemoBox::RelayoutWhenShown() {
  const QWindow* shown = window()->windowHandle();
  if (shown == nullptr || !shown->isExposed()) {
    // Nothing of it is on the screen: it is laid out when it is drawn, or asked where a row
    // is, in the font and width it has then. A window being made shows sooner without it.
    FLayouts.clear();
    FLaidWidth = -1;
    return;
  }
  Relayout();
}

TMemoPos TMemoBox::ChunkCount(TMemoPos Line) const {
  return TMemoRows::ChunkCount(FText.LineLength(Line));
}

TMemoPos TMemoBox::ChunkStart(TMemoPos Line, TMemoPos Chunk) const {
  if (Chunk <= 0) {
    return 0;
  }
  const TMemoPos nominal = Chunk * TMemoRows::kChunkUnits;
  const TMemoPos from = nominal - kChunkSlack;
  const TMemoPos start = FText.LineStart(Line);
  const TMemoPos end = std::min(nominal + 8, FText.LineLength(Line));
  const QString around = ToQString(FText.UnitsOf(start + from, start + end));
  // After a space, where a row would break anyway.
  for (TMemoPos p = nominal; p > from; --p) {
    if (around.at(p - 1 - from).isSpace()) {
      return p;
    }
  }
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, around);
  graphemes.setPosition(static_cast<qsizetype>(nominal - from));
  if (!graphemes.isAtBoundary()) {
    const qsizetype back = graphemes.toPreviousBoundary();
    if (back > 0) {
      return from + back;
    }
  }
  return nominal;
}

TMemoPos TMemoBox::ChunkAt(TMemoPos Line, TMemoPos Offset) const {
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

TMemoBox::TChunk& TMemoBox::Chunk(TMemoPos Line, TMemoPos Index) {
  const auto key = std::make_pair(Line, Index);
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
  chunk.Layout.setFont(font());
  chunk.Layout.setCacheEnabled(true);
  QTextOption option(Qt::AlignLeft);
  option.setTextDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
  option.setWrapMode(FWordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
  chunk.Layout.setTextOption(option);
  const TMemoPos cursorLine = FText.LineAt(FCursor);
  const TMemoPos cursorOffset = FCursor - FText.LineStart(cursorLine);
  if (!FPreedit.isEmpty() && cursorLine == Line && ChunkAt(Line, cursorOffset) == Index) {
    const int at = static_cast<int>(cursorOffset - chunk.Start);
    chunk.Layout.setPreeditArea(at, FPreedit);
    QList<QTextLayout::FormatRange> formats = FPreeditLook.Formats;
    for (QTextLayout::FormatRange& range : formats) {
      range.start += at;
    }
    chunk.Layout.setFormats(formats);
  }
  const qreal width = WrapWidth();
  qreal y = 0;
  chunk.Layout.beginLayout();
  for (;;) {
    QTextLine row = chunk.Layout.createLine();
    if (!row.isValid()) {
      break;
    }
    row.setLeadingIncluded(true);
    row.setLineWidth(width);
    row.setPosition(QPointF(0, y));
    y += row.height();
  }
  chunk.Layout.endLayout();
  if (FRows.SetChunkRows(Line, Index, std::max(1, chunk.Layout.lineCount()))) {
    FRowsChanged = true;
  }
  return chunk;
}

int TMemoBox::ChunkRows(TMemoPos Line, TMemoPos Index) {
  return Chunk(Line, Index).Layout.lineCount();
}

void TMemoBox::DropLayouts(TMemoPos First, TMemoPos Removed, TMemoPos Added) {
  std::map<std::pair<TMemoPos, TMemoPos>, std::unique_ptr<TChunk>> kept;
  for (auto& [key, chunk] : FLayouts) {
    if (key.first < First) {
      kept.emplace(key, std::move(chunk));
    } else if (key.first >= First + Removed) {
      kept.emplace(std::make_pair(key.first + Added - Removed, key.second), std::move(chunk));
    }
  }
  FLayouts = std::move(kept);
}

void TMemoBox::TrimLayouts() {
  if (FLayouts.size() <= kKeptLayouts) {
    return;
  }
  // Keeps the ones around the top of the view.
  const auto top = std::make_pair(FTopLine, TMemoPos(0));
  while (FLayouts.size() > kKeptLayouts) {
    auto first = FLayouts.begin();
    auto last = std::prev(FLayouts.end());
    if (top.first - first->first.first > last->first.first - top.first) {
      FLayouts.erase(first);
    } else {
      FLayouts.erase(last);
    }
  }
}

int TMemoBox::TopMargin() const {
  return FTopLine == 0 && FTopRow == 0 ? kMargin : 0;
}

TMemoBox::TRowPlace TMemoBox::TopPlace() {
  TRowPlace place{FTopLine, 0, 0, 0};
  TMemoPos skip = FTopRow;
  const TMemoPos count = ChunkCount(place.Line);
  for (; place.Chunk + 1 < count; ++place.Chunk) {
    // Chunks above the top are counted as the index has them, not laid out.
    const TMemoPos r = FRows.ChunkRows(place.Line, place.Chunk);
    if (skip < r) {
      break;
    }
    skip -= r;
  }
  place.Row = static_cast<int>(
      std::min<TMemoPos>(skip, std::max(0, ChunkRows(place.Line, place.Chunk) - 1)));
  return place;
}

std::vector<TMemoBox::TRowPlace> TMemoBox::ShownRows(qreal Bottom) {
  if (FLaidWidth != viewport()->width()) {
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
    const TChunk& laid = Chunk(line, chunk);
    for (; row < laid.Layout.lineCount() && y < Bottom; ++row) {
      rows.push_back({line, chunk, row, y});
      y += laid.Layout.lineAt(row).height();
    }
    if (row >= laid.Layout.lineCount()) {
      row = 0;
      if (++chunk >= ChunkCount(line)) {
        chunk = 0;
        ++line;
      }
    }
  }
  return rows;
}

bool TMemoBox::Locate(TMemoPos Position, TRowPlace& Place, qreal& X) {
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos offset = Position - FText.LineStart(line);
  const TMemoPos chunk = ChunkAt(line, offset);
  TChunk& laid = Chunk(line, chunk);
  int at = static_cast<int>(offset - laid.Start);
  if (Position == FCursor && !FPreedit.isEmpty()) {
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

TMemoPos TMemoBox::PositionInRow(const TRowPlace& Place, qreal X) {
  TChunk& laid = Chunk(Place.Line, Place.Chunk);
  const QTextLine row = laid.Layout.lineAt(Place.Row);
  int at = row.xToCursor(X, QTextLine::CursorBetweenCharacters);
  const TMemoPos lineStart = FText.LineStart(Place.Line);
  TMemoPos position = lineStart + laid.Start + at;
  if (!FPreedit.isEmpty()) {
    const TMemoPos preeditAt = FCursor;
    if (position > preeditAt) {
      position = std::max(preeditAt, position - static_cast<TMemoPos>(FPreedit.size()));
    }
  }
  // The end of a wrapped row that is not the chunk's last is the start of the next row.
  return std::clamp(position, lineStart + laid.Start, lineStart + laid.End);
}

TMemoBox::TRowPlace TMemoBox::StepRows(TRowPlace Place, TMemoPos Rows) {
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

TMemoPos TMemoBox::RowInLine(const TRowPlace& Place) const {
  TMemoPos row = Place.Row;
  for (TMemoPos c = 0; c < Place.Chunk; ++c) {
    row += FRows.ChunkRows(Place.Line, c);
  }
  return row;
}

void TMemoBox::ScrollTo(TMemoPos Line, TMemoPos Row) {
  FTopLine = std::clamp<TMemoPos>(Line, 0, FText.LineCount() - 1);
  FTopRow = std::max<TMemoPos>(0, Row);
  UpdateScrollBar();
  viewport()->update();
}

void TMemoBox::UpdateScrollBar() {
  // As the stock edit counts: the rows that fit at the bottom are the page, and the range ends
  // where they start, so the last line is always reachable.
  const TMemoPos lines = FText.LineCount();
  const qreal visible = viewport()->height() - kMargin - 1;
  qreal y = kMargin;  // below the last row
  TMemoPos fromBottom = 0;
  // The highest row of the last page: the top can go no further down.
  TRowPlace last{lines - 1, ChunkCount(lines - 1) - 1, 0, 0};
  for (TMemoPos line = lines - 1; line >= 0 && y <= visible; --line) {
    for (TMemoPos chunk = ChunkCount(line) - 1; chunk >= 0 && y <= visible; --chunk) {
      const TChunk& laid = Chunk(line, chunk);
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
  const TMemoPos lastRow = RowInLine(last);
  if (FTopLine > last.Line || (FTopLine == last.Line && FTopRow >= lastRow)) {
    FTopLine = last.Line;
    FTopRow = lastRow;
  }
  const bool atEnd = FTopLine == last.Line && FTopRow == lastRow;
  const TMemoPos total = FRows.TotalRows();
  // Rows of the top line above the chunk shown, where that line is long.
  const TMemoPos value = FRows.RowsBefore(FTopLine) + FTopRow;
  // Where estimates above disagree with the rows below, the bar still ends at the end, and
  // still goes on where rows are left below.
  const TMemoPos maximum =
      atEnd ? value : std::max(value + 1, total - std::max<TMemoPos>(fromBottom, 1));
  QScrollBar* bar = verticalScrollBar();
  FSettingScrollBar = true;
  bar->setRange(0, static_cast<int>(std::min<TMemoPos>(maximum, INT_MAX)));
  bar->setPageStep(static_cast<int>(std::max<TMemoPos>(fromBottom, 1)));
  bar->setValue(static_cast<int>(std::min<TMemoPos>(value, INT_MAX)));
  FSettingScrollBar = false;
  FRowsChanged = false;
  TrimLayouts();
}

void TMemoBox::SyncScrollBar() {
  // Rows laid out for the first time were estimated otherwise: the range follows at once, as
  // the stock edit's follows its document's size.
  if (FRowsChanged) {
    UpdateScrollBar();
  }
}

void TMemoBox::scrollContentsBy(int, int) {
  if (FSettingScrollBar) {
    return;
  }
  TopAtRow(verticalScrollBar()->value());
  viewport()->update();
}

void TMemoBox::TopAtRow(TMemoPos Row) {
  const TMemoRows::TPlace place = FRows.LineAtRow(Row);
  FTopLine = place.Line;
  FTopRow = place.Row;
  // The row within a line not laid out yet is good once the line is.
  if (!FRows.Exact(FTopLine)) {
    FTopRow = std::min(FTopRow, std::max<TMemoPos>(0, FRows.Rows(FTopLine) - 1));
  }
}

void TMemoBox::EnsureVisible(TMemoPos Position) {
  if (FLaidWidth != viewport()->width()) {
    Relayout();
  }
  TRowPlace place;
  qreal x = 0;
  if (!Locate(Position, place, x)) {
    return;
  }
  // Above the top: it becomes the top row.
  const auto before = [this](const TRowPlace& a) {
    return a.Line != FTopLine ? a.Line < FTopLine : RowInLine(a) < FTopRow;
  };
  if (before(place)) {
    ScrollTo(place.Line, RowInLine(place));
    return;
  }
  const qreal height = viewport()->height();
  const std::vector<TRowPlace> rows = ShownRows(height);
  for (const TRowPlace& shown : rows) {
    if (shown.Line == place.Line && shown.Chunk == place.Chunk && shown.Row == place.Row) {
      // As the stock edit measures it: to the bottom of the row's text, not of its leading.
      const qreal bottom =
          shown.Top +
          Chunk(shown.Line, shown.Chunk).Layout.lineAt(shown.Row).naturalTextRect().height();
      if (bottom < height) {
        return;
      }
      break;
    }
  }
  // Below: it becomes the bottom row, whole. The text's top margin is kept above any row of
  // its first line, as the stock edit keeps it above the rows of its first paragraph.
  TRowPlace top = place;
  qreal used = Chunk(place.Line, place.Chunk).Layout.lineAt(place.Row).naturalTextRect().height();
  for (;;) {
    const TRowPlace up = StepRows(top, -1);
    if (up.Line == top.Line && up.Chunk == top.Chunk && up.Row == top.Row) {
      break;
    }
    const qreal h = Chunk(up.Line, up.Chunk).Layout.lineAt(up.Row).height();
    const int margin = up.Line == 0 ? kMargin : 0;
    if (used + h + margin > height) {
      break;
    }
    used += h;
    top = up;
  }
  ScrollTo(top.Line, RowInLine(top));
}

void TMemoBox::ShowAtTop(TMemoPos Position) {
  TRowPlace place;
  qreal x = 0;
  if (Locate(std::clamp<TMemoPos>(Position, 0, FText.Length()), place, x)) {
    ScrollTo(place.Line, RowInLine(place));
  }
}

TMemoPos TMemoBox::TopPosition() {
  const TMemoPos result = TopPositionNow();
  SyncScrollBar();
  return result;
}

TMemoPos TMemoBox::TopPositionNow() {
  const std::vector<TRowPlace> rows = ShownRows(1);
  if (rows.empty()) {
    return 0;
  }
  const TChunk& laid = Chunk(rows.front().Line, rows.front().Chunk);
  return FText.LineStart(rows.front().Line) + laid.Start +
         laid.Layout.lineAt(rows.front().Row).textStart();
}

void TMemoBox::EnsureCursorVisible() {
  EnsureVisible(FCursor);
}

// --- Movement ----------------------------------------------------------------------------

TMemoPos TMemoBox::NextPosition(TMemoPos Position, QTextLayout::CursorMode Mode) {
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos start = FText.LineStart(line);
  const TMemoPos offset = Position - start;
  if (offset >= FText.LineLength(line)) {
    return std::min(Position + 1, FText.Length());  // over the break
  }
  const TChunk& laid = Chunk(line, ChunkAt(line, offset));
  const int at = laid.Layout.nextCursorPosition(static_cast<int>(offset - laid.Start), Mode);
  return start + laid.Start + at;
}

TMemoPos TMemoBox::PreviousPosition(TMemoPos Position, QTextLayout::CursorMode Mode) {
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos start = FText.LineStart(line);
  const TMemoPos offset = Position - start;
  if (offset == 0) {
    return std::max<TMemoPos>(Position - 1, 0);
  }
  TMemoPos chunk = ChunkAt(line, offset);
  TChunk* laid = &Chunk(line, chunk);
  if (offset == laid->Start && chunk > 0) {
    laid = &Chunk(line, chunk - 1);
  }
  const int at = laid->Layout.previousCursorPosition(static_cast<int>(offset - laid->Start), Mode);
  return start + laid->Start + at;
}

TMemoPos TMemoBox::WordEnd(TMemoPos Position) {
  return NextPosition(Position, QTextLayout::SkipWords);
}

TMemoPos TMemoBox::WordStart(TMemoPos Position) {
  return PreviousPosition(Position, QTextLayout::SkipWords);
}

TMemoPos TMemoBox::VisualMove(TMemoPos Position, bool Right, bool Word) {
  // As the stock cursor moves by default: along the text, the arrows swapped in a
  // right-to-left paragraph.
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos offset = Position - FText.LineStart(line);
  const bool rtl = Chunk(line, ChunkAt(line, offset)).ArrowsRightToLeft;
  const QTextLayout::CursorMode mode = Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
  return Right != rtl ? NextPosition(Position, mode) : PreviousPosition(Position, mode);
}

TMemoPos TMemoBox::RowStart(TMemoPos Position) {
  TRowPlace place;
  qreal x = 0;
  if (!Locate(Position, place, x)) {
    return Position;
  }
  const TChunk& laid = Chunk(place.Line, place.Chunk);
  return FText.LineStart(place.Line) + laid.Start + laid.Layout.lineAt(place.Row).textStart();
}

TMemoPos TMemoBox::RowEnd(TMemoPos Position) {
  TRowPlace place;
  qreal x = 0;
  if (!Locate(Position, place, x)) {
    return Position;
  }
  const TChunk& laid = Chunk(place.Line, place.Chunk);
  const QTextLine row = laid.Layout.lineAt(place.Row);
  int end = row.textStart() + row.textLength();
  // A wrapped row ends before the space it wrapped at, as the stock cursor's EndOfLine does.
  if (place.Row + 1 < laid.Layout.lineCount() && end > row.textStart() &&
      laid.Layout.text().at(end - 1).isSpace()) {
    --end;
  }
  return FText.LineStart(place.Line) + laid.Start + end;
}

TMemoPos TMemoBox::VerticalMove(TMemoPos Position, TMemoPos Rows) {
  TRowPlace place;
  qreal x = 0;
  if (!Locate(Position, place, x)) {
    return Position;
  }
  if (FColumnX < 0) {
    FColumnX = x;
  }
  const TRowPlace moved = StepRows(place, Rows);
  if (moved.Line == place.Line && moved.Chunk == place.Chunk && moved.Row == place.Row) {
    return -1;
  }
  return PositionInRow(moved, FColumnX);
}

namespace {

// The units the stock layout takes as ending a word besides spaces.
bool IsWordSeparator(QChar c) {
  static const QString separators = QStringLiteral(".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\");
  return separators.contains(c);
}

}  // namespace

std::pair<TMemoPos, TMemoPos> TMemoBox::WordAt(TMemoPos Position) {
  // As the stock cursor selects the word under it: back to the start of the word, then on to
  // its end, or over a run of separators.
  const TMemoPos line = FText.LineAt(Position);
  const TMemoPos lineStart = FText.LineStart(line);
  const TMemoPos offset = Position - lineStart;
  const TChunk& laid = Chunk(line, ChunkAt(line, offset));
  const QString& text = laid.Layout.text();
  const int length = static_cast<int>(text.size());
  const bool lastChunk = laid.End == FText.LineLength(line);
  int start = static_cast<int>(offset - laid.Start);
  if (start > 0 && !(start == length && lastChunk &&
                     (text.at(start - 1).isSpace() || IsWordSeparator(text.at(start - 1))))) {
    start = laid.Layout.previousCursorPosition(start < length ? start + 1 : start,
                                               QTextLayout::SkipWords);
  }
  int end = start;
  if (end < length && IsWordSeparator(text.at(end))) {
    while (end < length && IsWordSeparator(text.at(end))) {
      ++end;
    }
  } else {
    while (end < length && !text.at(end).isSpace() && !IsWordSeparator(text.at(end))) {
      ++end;
    }
  }
  const TMemoPos base = lineStart + laid.Start;
  return {base + start, base + end};
}

std::pair<TMemoPos, TMemoPos> TMemoBox::LineSpan(TMemoPos Position) const {
  const TMemoPos line = FText.LineAt(Position);
  return {FText.LineStart(line), std::min(FText.LineEnd(line) + 1, FText.Length())};
}

// --- Painting ----------------------------------------------------------------------------

void TMemoBox::paintEvent(QPaintEvent* Event) {
  QPainter painter(viewport());
  const QRect clip = Event->rect();
  const std::vector<TRowPlace> rows = ShownRows(clip.bottom() + 1);
  const TMemoPos selStart = SelectionStart();
  const TMemoPos selEnd = SelectionEnd();
  const int caretWidth = style()->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, this);
  painter.setPen(palette().color(QPalette::Text));
  for (std::size_t i = 0; i < rows.size();) {
    // One chunk at a time: its rows shown go in one draw.
    const TRowPlace& first = rows[i];
    std::size_t j = i;
    while (j < rows.size() && rows[j].Line == first.Line && rows[j].Chunk == first.Chunk) {
      ++j;
    }
    TChunk& laid = Chunk(first.Line, first.Chunk);
    const qreal top = first.Top - laid.Layout.lineAt(first.Row).y();
    const QPointF origin(kMargin, top);
    const TMemoPos base = FText.LineStart(first.Line) + laid.Start;
    const bool lastChunk = first.Chunk + 1 == ChunkCount(first.Line);
    QList<QTextLayout::FormatRange> selections;
    const TMemoPos length = laid.End - laid.Start;
    // A selected break is drawn as a highlighted space after the line, as the stock edit draws it.
    const TMemoPos from = std::max<TMemoPos>(selStart - base, 0);
    const TMemoPos to = std::min<TMemoPos>(selEnd - base, length + (lastChunk ? 1 : 0));
    if (from < to) {
      const int preedit = static_cast<int>(FPreedit.size());
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(from) + (base + from > FCursor ? preedit : 0);
      range.length = static_cast<int>(to) + (base + to > FCursor ? preedit : 0) - range.start;
      range.format.setBackground(palette().brush(QPalette::Highlight));
      range.format.setForeground(palette().brush(QPalette::HighlightedText));
      selections.append(range);
    }
    const QRectF shown(0, first.Top, viewport()->width(),
                       rows[j - 1].Top + laid.Layout.lineAt(rows[j - 1].Row).height() - first.Top);
    laid.Layout.draw(&painter, origin, selections, shown.intersected(QRectF(clip)));
    const TMemoPos lineStart = FText.LineStart(first.Line);
    const auto drawCaret = [&](TMemoPos position, int extra) {
      const TMemoPos offset = position - lineStart;
      if (FText.LineAt(position) != first.Line || ChunkAt(first.Line, offset) != first.Chunk) {
        return;
      }
      const int at = static_cast<int>(offset - laid.Start) + extra;
      const QTextLine row = laid.Layout.lineForTextPosition(at);
      if (row.isValid() && row.lineNumber() >= first.Row && row.lineNumber() <= rows[j - 1].Row) {
        laid.Layout.drawCursor(&painter, origin, at, caretWidth);
      }
    };
    if (hasFocus() && FCaretShown && FPreeditLook.CursorShown) {
      drawCaret(FCursor, FPreeditLook.Cursor);
    }
    if (FDropPosition >= 0) {
      drawCaret(FDropPosition, 0);
    }
    i = j;
  }
  SyncScrollBar();
}

void TMemoBox::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  if (FLaidWidth != viewport()->width()) {
    RelayoutWhenShown();
  } else {
    UpdateScrollBar();
  }
}

void TMemoBox::changeEvent(QEvent* Event) {
  if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange ||
      Event->type() == QEvent::LayoutDirectionChange) {
    RelayoutWhenShown();
  }
  QAbstractScrollArea::changeEvent(Event);
}

QRect TMemoBox::CaretRect(TMemoPos Position) {
  const QRect result = CaretRectNow(Position);
  SyncScrollBar();
  return result;
}

QRect TMemoBox::CaretRectNow(TMemoPos Position) {
  TRowPlace place;
  qreal x = 0;
  if (!Locate(Position, place, x)) {
    return {};
  }
  for (const TRowPlace& shown : ShownRows(viewport()->height())) {
    if (shown.Line == place.Line && shown.Chunk == place.Chunk && shown.Row == place.Row) {
      const QTextLine row = Chunk(place.Line, place.Chunk).Layout.lineAt(place.Row);
      return QRect(kMargin + qRound(x), qRound(shown.Top), 1, qRound(row.height()));
    }
  }
  return {};
}

QRect TMemoBox::CharacterRect(TMemoPos Position) {
  const QRect result = CharacterRectNow(Position);
  SyncScrollBar();
  return result;
}

QRect TMemoBox::CharacterRectNow(TMemoPos Position) {
  if (Position < 0 || Position >= FText.Length()) {
    return {};
  }
  TRowPlace place;
  qreal x = 0;
  if (!Locate(Position, place, x)) {
    return {};
  }
  for (const TRowPlace& shown : ShownRows(viewport()->height())) {
    if (shown.Line == place.Line && shown.Chunk == place.Chunk && shown.Row == place.Row) {
      const TChunk& laid = Chunk(place.Line, place.Chunk);
      const QTextLine row = laid.Layout.lineAt(place.Row);
      const int at = static_cast<int>(Position - FText.LineStart(place.Line) - laid.Start);
      const qreal x2 = row.cursorToX(laid.Layout.nextCursorPosition(at));
      const int left = kMargin + qRound(std::min(x, x2));
      return QRect(left, qRound(shown.Top), std::max(1, qRound(std::abs(x2 - x))),
                   qRound(row.height()));
    }
  }
  return {};
}

TMemoPos TMemoBox::PositionAt(QPoint Point) {
  const TMemoPos result = PositionAtNow(Point);
  SyncScrollBar();
  return result;
}

TMemoPos TMemoBox::PositionAtNow(QPoint Point) {
  const std::vector<TRowPlace> rows = ShownRows(std::max(Point.y() + 1, 1));
  if (rows.empty()) {
    return FText.Length();
  }
  TRowPlace place = rows.back();
  if (Point.y() < rows.front().Top) {
    place = rows.front();
  }
  return PositionInRow(place, Point.x() - kMargin);
}

// --- Keys --------------------------------------------------------------------------------

// As the stock edit turns a page. Down: the first row not shown whole becomes the top; up:
// the view goes up by its height, to a row of the line that holds the point a page above.
// The caret then moves row by row, keeping its x, until it is as far down the view as it
// was when the turns began (or, at either end of the text, to the last or first row).
void TMemoBox::TurnPage(bool Down, bool Select) {
  EnsureCursorVisible();
  const auto same = [](const TRowPlace& a, const TRowPlace& b) {
    return a.Line == b.Line && a.Chunk == b.Chunk && a.Row == b.Row;
  };
  const auto height = [this](const TRowPlace& p) {
    return Chunk(p.Line, p.Chunk).Layout.lineAt(p.Row).height();
  };
  // How far the top row is into its line, or the top margin above the text's first row.
  const auto topOffset = [&]() -> qreal {
    if (FTopLine == 0 && FTopRow == 0) {
      return -kMargin;
    }
    TRowPlace top = ShownRows(kMargin + 1).front();
    qreal offset = 0;
    while (top.Chunk > 0 || top.Row > 0) {
      top = StepRows(top, -1);
      offset += height(top);
    }
    return offset;
  };
  // The top of the caret's row in the view, by the rows between it and the top row.
  const auto caretTop = [&]() -> std::optional<qreal> {
    TRowPlace place;
    qreal x = 0;
    const std::vector<TRowPlace> shown = ShownRows(kMargin + 1);
    if (shown.empty() || !Locate(FCursor, place, x)) {
      return std::nullopt;
    }
    const TRowPlace top = shown.front();
    const auto before = [](const TRowPlace& a, const TRowPlace& b) {
      return std::tie(a.Line, a.Chunk, a.Row) < std::tie(b.Line, b.Chunk, b.Row);
    };
    qreal y = top.Top;
    for (TRowPlace p = top; !same(p, place);) {
      if (before(place, p)) {
        p = StepRows(p, -1);
        y -= height(p);
      } else {
        y += height(p);
        p = StepRows(p, 1);
      }
    }
    return y;
  };
  const qreal page = viewport()->height();
  if (FPageCursor != FCursor || !FPageY) {
    FPageY = caretTop();
  }
  const std::optional<qreal> start = FPageY;
  std::optional<qreal> target = start;  // the caret's top in the view, to reach
  const bool wasAtTop = FTopLine == 0 && FTopRow == 0;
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
      const TRowPlace next = StepRows(rows.back(), 1);
      if (!same(next, rows.back())) {
        top = next;
      } else if (rows.back().Top + height(rows.back()) + kMargin > page) {
        top = rows.back();  // the text's last row fits, its bottom margin does not
      }
    }
    if (top) {
      ScrollTo(top->Line, RowInLine(*top));
    } else {
      target = page + topOffset();  // the whole text is shown: to its last row
    }
  } else {
    // Up from the top row to the first that starts more than a page above the view.
    const std::vector<TRowPlace> shown = ShownRows(kMargin + 1);
    TRowPlace row = shown.empty() ? TRowPlace{} : shown.front();
    qreal y = shown.empty() ? 0 : shown.front().Top;
    std::optional<TRowPlace> above;
    for (;;) {
      const TRowPlace up = StepRows(row, -1);
      if (same(up, row)) {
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
      if (wasAtTop) {
        target = 0;  // the text's first row
      }
      ScrollTo(0, 0);
    } else {
      // The row after it, but for the last row of the line just above the view, which the
      // stock edit keeps.
      const TRowPlace next = StepRows(*above, 1);
      const bool keep = next.Line != above->Line && next.Line == FTopLine;
      const TRowPlace top = keep ? *above : next;
      ScrollTo(top.Line, RowInLine(top));
    }
  }
  std::optional<qreal> y = caretTop();
  TMemoPos position = FCursor;
  bool moved = false;
  do {
    TRowPlace place;
    qreal x = 0;
    const TMemoPos next = VerticalMove(position, Down ? 1 : -1);
    if (next < 0 || !Locate(position, place, x)) {
      break;
    }
    if (y) {
      *y = Down ? *y + height(place) : *y - height(StepRows(place, -1));
    }
    position = next;
    moved = true;
  } while (y && target && (Down ? *y < *target : *y > *target));
  // With no row to go to, the caret and the selection stay, as the stock cursor leaves them.
  if (moved) {
    FCursor = position;
    FAnchor = Select ? FAnchor : position;
    CursorMoved(false);
    if (Select) {
      ShareSelection();
    }
  }
  // The caret's row is then brought into view, as the stock edit sets its cursor.
  EnsureCursorVisible();
  // Turns one after another keep the place they started from, as the stock edit's do.
  FPageCursor = FCursor;
  FPageY = start;
}

bool TMemoBox::event(QEvent* Event) {
  if (Event->type() == QEvent::ShortcutOverride) {
    // Keys the memo acts on are its own, not a window shortcut's.
    auto* key = static_cast<QKeyEvent*>(Event);
    if (IsTypedText(key) || key == QKeySequence::Copy || key == QKeySequence::Paste ||
        key == QKeySequence::Cut || key == QKeySequence::Undo || key == QKeySequence::Redo ||
        key == QKeySequence::SelectAll || key == QKeySequence::DeleteStartOfWord ||
        key == QKeySequence::DeleteEndOfWord || key->key() == Qt::Key_Home ||
        key->key() == Qt::Key_End || key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
        key->key() == Qt::Key_Up || key->key() == Qt::Key_Down || key->key() == Qt::Key_PageUp ||
        key->key() == Qt::Key_PageDown || key->key() == Qt::Key_Backspace ||
        key->key() == Qt::Key_Delete || key->key() == Qt::Key_Return ||
        key->key() == Qt::Key_Enter) {
      Event->accept();
      return true;
    }
  }
  const bool handled = QAbstractScrollArea::event(Event);
  SyncScrollBar();
  return handled;
}

bool TMemoBox::viewportEvent(QEvent* Event) {
  const bool handled = QAbstractScrollArea::viewportEvent(Event);
  if (Event->type() != QEvent::Paint) {
    SyncScrollBar();
  }
  return handled;
}

void TMemoBox::keyPressEvent(QKeyEvent* Event) {
  const auto move = [this](TMemoPos position, bool select, bool keepColumn = false) {
    MoveCursor(position, select, keepColumn);
    EnsureCursorVisible();
    if (select) {
      ShareSelection();
    }
  };
  if (Event == QKeySequence::MoveToNextChar || Event == QKeySequence::MoveToPreviousChar) {
    // A selection collapses to the end the arrow points along the text, as in the stock edit.
    const bool right = Event == QKeySequence::MoveToNextChar;
    if (HasSelection()) {
      const TMemoPos line = FText.LineAt(FCursor);
      const bool rtl =
          Chunk(line, ChunkAt(line, FCursor - FText.LineStart(line))).ArrowsRightToLeft;
      move(right != rtl ? SelectionEnd() : SelectionStart(), false);
    } else {
      move(VisualMove(FCursor, right, false), false);
    }
  } else if (Event == QKeySequence::SelectNextChar || Event == QKeySequence::SelectPreviousChar) {
    move(VisualMove(FCursor, Event == QKeySequence::SelectNextChar, false), true);
  } else if (Event == QKeySequence::MoveToNextWord || Event == QKeySequence::MoveToPreviousWord) {
    move(VisualMove(FCursor, Event == QKeySequence::MoveToNextWord, true), false);
  } else if (Event == QKeySequence::SelectNextWord || Event == QKeySequence::SelectPreviousWord) {
    move(VisualMove(FCursor, Event == QKeySequence::SelectNextWord, true), true);
  } else if (Event == QKeySequence::MoveToNextLine || Event == QKeySequence::MoveToPreviousLine) {
    // With no row to go to, the caret and the selection stay, as in the stock edit.
    const TMemoPos moved = VerticalMove(FCursor, Event == QKeySequence::MoveToNextLine ? 1 : -1);
    if (moved >= 0) {
      move(moved, false, true);
    }
  } else if (Event == QKeySequence::SelectNextLine || Event == QKeySequence::SelectPreviousLine) {
    // At the first or last row the selection runs to the text's start or end.
    const bool down = Event == QKeySequence::SelectNextLine;
    const TMemoPos moved = VerticalMove(FCursor, down ? 1 : -1);
    move(moved < 0 ? (down ? FText.Length() : 0) : moved, true, moved >= 0);
  } else if (Event == QKeySequence::MoveToNextPage || Event == QKeySequence::SelectNextPage ||
             Event == QKeySequence::MoveToPreviousPage ||
             Event == QKeySequence::SelectPreviousPage) {
    // The stock edit leaves the caret where the page put it, shown or not.
    TurnPage(Event == QKeySequence::MoveToNextPage || Event == QKeySequence::SelectNextPage,
             Event == QKeySequence::SelectNextPage || Event == QKeySequence::SelectPreviousPage);
    Event->accept();
    return;
  } else if (Event == QKeySequence::MoveToStartOfLine || Event == QKeySequence::SelectStartOfLine) {
    move(RowStart(FCursor), Event == QKeySequence::SelectStartOfLine);
  } else if (Event == QKeySequence::MoveToEndOfLine || Event == QKeySequence::SelectEndOfLine) {
    move(RowEnd(FCursor), Event == QKeySequence::SelectEndOfLine);
  } else if (Event == QKeySequence::MoveToStartOfBlock ||
             Event == QKeySequence::SelectStartOfBlock) {
    move(FText.LineStart(FText.LineAt(FCursor)), Event == QKeySequence::SelectStartOfBlock);
  } else if (Event == QKeySequence::MoveToEndOfBlock || Event == QKeySequence::SelectEndOfBlock) {
    move(FText.LineEnd(FText.LineAt(FCursor)), Event == QKeySequence::SelectEndOfBlock);
  } else if (Event == QKeySequence::MoveToStartOfDocument ||
             Event == QKeySequence::SelectStartOfDocument) {
    move(0, Event == QKeySequence::SelectStartOfDocument);
  } else if (Event == QKeySequence::MoveToEndOfDocument ||
             Event == QKeySequence::SelectEndOfDocument) {
    move(FText.Length(), Event == QKeySequence::SelectEndOfDocument);
  } else if (Event == QKeySequence::SelectAll || Event == QKeySequence::Copy) {
    // The stock edit leaves the view where it is for these two.
    Event == QKeySequence::SelectAll ? SelectAll() : Copy();
    Event->accept();
    return;
  } else if (Event == QKeySequence::Cut) {
    Cut();
  } else if (Event == QKeySequence::Paste) {
    // Ctrl+Shift+Insert pastes the selection, as in the stock edit.
    const bool selection = QGuiApplication::clipboard()->supportsSelection() &&
                           Event->key() == Qt::Key_Insert &&
                           Event->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
    PasteFrom(selection ? QClipboard::Selection : QClipboard::Clipboard);
  } else if (Event == QKeySequence::Undo) {
    Undo();
  } else if (Event == QKeySequence::Redo) {
    Redo();
  } else if (Event == QKeySequence::DeleteStartOfWord) {
    if (HasSelection()) {
      ReplaceFragment(SelectionStart(), SelectionEnd(), TMemoFragment(), TMemoEdit::meOther);
    } else {
      ReplaceFragment(WordStart(FCursor), FCursor, TMemoFragment(), TMemoEdit::meOther);
    }
  } else if (Event == QKeySequence::DeleteEndOfWord) {
    if (HasSelection()) {
      ReplaceFragment(SelectionStart(), SelectionEnd(), TMemoFragment(), TMemoEdit::meOther);
    } else {
      ReplaceFragment(FCursor, WordEnd(FCursor), TMemoFragment(), TMemoEdit::meOther);
    }
  } else if (Event == QKeySequence::DeleteEndOfLine) {
    // From the anchor to the line's end, as the stock edit takes it.
    const TMemoPos end = FText.LineEnd(FText.LineAt(FCursor));
    const TMemoPos to =
        FCursor == end - 1 ? NextPosition(FCursor, QTextLayout::SkipCharacters) : end;
    ReplaceFragment(std::min(FAnchor, to), std::max(FAnchor, to), TMemoFragment(),
                    TMemoEdit::meOther);
  } else if (Event == QKeySequence::Delete) {
    if (HasSelection()) {
      // A selection's removal is a step of its own, not one of a run of Delete.
      ReplaceFragment(SelectionStart(), SelectionEnd(), TMemoFragment(), TMemoEdit::meOther);
    } else if (FCursor < FText.Length()) {
      ReplaceFragment(FCursor, NextPosition(FCursor, QTextLayout::SkipCharacters), TMemoFragment(),
                      TMemoEdit::meDelete);
    }
  } else if (Event->key() == Qt::Key_Backspace &&
             !(Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    if (HasSelection()) {
      ReplaceFragment(SelectionStart(), SelectionEnd(), TMemoFragment(), TMemoEdit::meOther);
    } else if (FCursor > 0) {
      // One unit back, or a whole surrogate pair; a combining mark goes alone.
      TMemoPos start = FCursor - 1;
      if (start > 0) {
        const UnicodeString pair = FText.LineStart(FText.LineAt(FCursor)) < start
                                       ? FText.UnitsOf(start - 1, start + 1)
                                       : UnicodeString();
        if (pair.size() == 2 && QChar(pair[1]).isLowSurrogate() &&
            QChar(pair[0]).isHighSurrogate()) {
          --start;
        }
      }
      ReplaceFragment(start, FCursor, TMemoFragment(), TMemoEdit::meBackspace);
    }
  } else if ((Event->key() == Qt::Key_Return || Event->key() == Qt::Key_Enter) &&
             !(Event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
    // Shift+Enter breaks the row within the line, as in the stock edit.
    TMemoFragment lines = TMemoFragment::FromLine(u"\u2028");
    if (!(Event->modifiers() & Qt::ShiftModifier)) {
      lines = TMemoFragment();
      lines.AddLine(u"");
    }
    ReplaceFragment(SelectionStart(), SelectionEnd(), lines, TMemoEdit::meTyping);
  } else if (IsTypedText(Event)) {
    Replace(SelectionStart(), SelectionEnd(), Event->text(), TMemoEdit::meTyping);
  } else {
    Event->ignore();
    return;
  }
  // Every key handled brings the caret into view, even one that changed nothing.
  EnsureCursorVisible();
  Event->accept();
}

// --- Input methods -----------------------------------------------------------------------

void TMemoBox::inputMethodEvent(QInputMethodEvent* Event) {
  const QString& commit = Event->commitString();
  const bool input =
      !commit.isEmpty() || Event->replacementLength() > 0 || Event->preeditString() != FPreedit;
  // The text being composed is laid out at the caret: every layout that holds it goes once the
  // caret or the text may have moved. It is the new text before any edit, so that a line laid
  // out again for the edit does not show the old one where the caret was.
  const auto dropComposed = [this] {
    for (auto it = FLayouts.begin(); it != FLayouts.end();) {
      it = it->second->Layout.preeditAreaPosition() >= 0 ? FLayouts.erase(it) : std::next(it);
    }
  };
  dropComposed();
  FPreedit = Event->preeditString();
  FPreeditLook = PreeditAttributes(*Event);
  // The selection goes in the same step as the commit, as the stock edit takes both in one.
  const bool replacesSelection =
      input && HasSelection() && Event->replacementStart() == 0 && Event->replacementLength() == 0;
  if (replacesSelection && !commit.isEmpty()) {
    Replace(SelectionStart(), SelectionEnd(), commit, TMemoEdit::meInputMethod);
  } else if (input && HasSelection()) {
    ReplaceFragment(SelectionStart(), SelectionEnd(), TMemoFragment(), TMemoEdit::meInputMethod);
  }
  if (!replacesSelection && (!commit.isEmpty() || Event->replacementLength() > 0)) {
    // A replacement reaching outside the text is not taken at that end, as the stock cursor
    // refuses a position out of range and stays where it is.
    const auto within = [this](TMemoPos p) { return p >= 0 && p <= FText.Length(); };
    TMemoPos start = FCursor + Event->replacementStart();
    start = within(start) ? start : FCursor;
    TMemoPos end = start + Event->replacementLength();
    end = within(end) ? end : start;
    if (end < start) {
      std::swap(start, end);  // a length back from the start, as a cursor selects back
    }
    // The caret keeps its place among the units around the replacement, as the stock one does:
    // removing the range puts a caret inside it at its start, and the insertion there moves a
    // caret at that point on past it. That is the caret the view follows.
    const TMemoPos kept = FCursor <= start ? FCursor
                          : FCursor <= end ? start
                                           : FCursor - (end - start);
    Replace(start, end, commit, TMemoEdit::meInputMethod,
            kept < start ? kept : kept + commit.size());
  }
  const TMemoPos lineStart = FText.LineStart(FText.LineAt(FCursor));
  const TMemoPos imStart = std::max(lineStart, FCursor - kSurrounding);
  if (FPreeditLook.Selection) {
    const auto [start, length] = *FPreeditLook.Selection;
    SetSelection(imStart + start, imStart + start + length);
  }
  // The line with the caret is laid out again with the text being composed in it.
  dropComposed();
  const TMemoPos line = FText.LineAt(FCursor);
  const TMemoPos chunk = ChunkAt(line, FCursor - FText.LineStart(line));
  FLayouts.erase(std::make_pair(line, chunk));
  UpdateScrollBar();
  // Any event with something in it brings the caret into view, as in the stock edit.
  if (!Event->preeditString().isEmpty() || !commit.isEmpty() || !Event->attributes().isEmpty()) {
    EnsureCursorVisible();
  }
  viewport()->update();
  Event->accept();
}

QVariant TMemoBox::inputMethodQuery(Qt::InputMethodQuery Query) const {
  auto* self = const_cast<TMemoBox*>(this);
  // The surrounding text is the caret's line, up to kSurrounding units either side.
  const TMemoPos line = FText.LineAt(FCursor);
  const TMemoPos lineStart = FText.LineStart(line);
  const TMemoPos lineEnd = FText.LineEnd(line);
  const TMemoPos imStart = std::max(lineStart, FCursor - kSurrounding);
  const TMemoPos imEnd = std::min(lineEnd, FCursor + kSurrounding);
  const auto text = [this](TMemoPos from, TMemoPos to) {
    return ToQString(FText.UnitsOf(from, std::max(from, to)));
  };
  switch (Query) {
    case Qt::ImEnabled:
      return true;
    case Qt::ImCursorRectangle:
      return self->CursorRect().translated(viewport()->pos());
    case Qt::ImAnchorRectangle: {
      const QRect r = self->CharacterRect(FAnchor);
      return (r.isValid() ? QRect(r.topLeft(), QSize(1, r.height())) : self->CursorRect())
          .translated(viewport()->pos());
    }
    case Qt::ImFont:
      return font();
    case Qt::ImCursorPosition:
      return static_cast<int>(FCursor - imStart);
    case Qt::ImAnchorPosition:
      return static_cast<int>(std::clamp(FAnchor, imStart, imEnd) - imStart);
    case Qt::ImSurroundingText:
      return text(imStart, imEnd);
    case Qt::ImTextBeforeCursor:
      return text(imStart, FCursor);
    case Qt::ImTextAfterCursor:
      return text(FCursor, imEnd);
    case Qt::ImCurrentSelection: {
      const TMemoPos from = std::max(SelectionStart(), imStart);
      const TMemoPos to = std::min(SelectionEnd(), imEnd);
      return from < to ? text(from, to) : QString();
    }
    case Qt::ImAbsolutePosition:
      return static_cast<qlonglong>(FCursor);
    case Qt::ImHints:
      return static_cast<int>(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImReadOnly:
      return false;
    default:
      return QAbstractScrollArea::inputMethodQuery(Query);
  }
}

// --- Mouse -------------------------------------------------------------------------------

void TMemoBox::mousePressEvent(QMouseEvent* Event) {
  const QPoint point = Event->position().toPoint();
  FAutoScrollPoint = point;
  if (Event->button() == Qt::LeftButton) {
    FMousePressed = true;
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    if (FTripleClick.IsThirdPress(point, verticalScrollBar()->value())) {
      // The line clicked, with its break.
      FTripleClick.Forget();
      const auto [from, to] = LineSpan(PositionAt(point));
      FClickedLine = {from, to};
      FAnchor = from;
      MoveCursor(to, true);
      EnsureCursorVisible();  // the line's end, as the stock edit shows it
      return;
    }
    const TMemoPos position = PositionAt(point);
    // A press inside the selection, either end included as in the stock edit, may start
    // dragging it.
    if (!shift && HasSelection() && position >= SelectionStart() && position <= SelectionEnd()) {
      FDragPending = true;
      FDragStart = point;
      return;
    }
    if (shift) {
      ExtendMouseSelection(point);
      EnsureCursorVisible();
      return;
    }
    FClickedWord = FClickedLine = TClickedSpan();
    MoveCursor(position, false);
    EnsureCursorVisible();
  }
}

void TMemoBox::ExtendMouseSelection(QPoint Point) {
  const TMemoPos position = PositionAt(Point);
  // The line first, as the stock edit tries it first.
  if (FClickedLine.Selected()) {
    // Within the line first selected, that line stays selected.
    if (position >= FClickedLine.Start && position <= FClickedLine.End) {
      FAnchor = FClickedLine.Start;
      MoveCursor(FClickedLine.End, true);
      return;
    }
    const auto [start, end] = LineSpan(position);
    if (position < FClickedLine.Start) {
      FAnchor = FClickedLine.End;
      MoveCursor(start, true);
    } else {
      FAnchor = FClickedLine.Start;
      MoveCursor(std::max(end, FClickedLine.End), true);
    }
    return;
  }
  if (!FClickedWord.Selected()) {
    MoveCursor(position, true);
    return;
  }
  // As the stock edit extends a double click: the first word stays selected, and a word is
  // taken whole toward the nearer of its ends, once the mouse is over it.
  if (position >= FClickedWord.Start && position <= FClickedWord.End) {
    FAnchor = FClickedWord.Start;
    MoveCursor(FClickedWord.End, true);
    return;
  }
  // The stock cursor finds no word to take at a line's start, nor at its end after a space or a
  // separator: the selection stays as it is.
  const TMemoPos line = FText.LineAt(position);
  const TMemoPos offset = position - FText.LineStart(line);
  if (offset == 0) {
    return;
  }
  if (offset == FText.LineLength(line)) {
    const QChar before = Shown(QChar(FText.UnitsOf(position - 1, position)[0]));
    if (before.isSpace() || IsWordSeparator(before)) {
      return;
    }
  }
  const auto [start, end] = WordAt(position);
  TRowPlace startRow;
  TRowPlace endRow;
  qreal startX = 0;
  qreal endX = 0;
  if (start == end || !Locate(start, startRow, startX) || !Locate(end, endRow, endX) ||
      startRow.Line != endRow.Line || startRow.Chunk != endRow.Chunk ||
      startRow.Row != endRow.Row) {
    return;
  }
  const qreal x = Point.x() - kMargin;
  if (x < startX || x > endX) {
    return;
  }
  FAnchor = position < FClickedWord.End ? FClickedWord.End : FClickedWord.Start;
  MoveCursor(x - startX < endX - x ? start : end, true);
}

void TMemoBox::mouseMoveEvent(QMouseEvent* Event) {
  if (!(Event->buttons() & Qt::LeftButton) || !FMousePressed) {
    return;
  }
  const QPoint point = Event->position().toPoint();
  FAutoScrollPoint = point;
  if (FDragPending) {
    if ((point - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
      StartDrag();
    }
    return;
  }
  if (viewport()->rect().contains(point)) {
    FAutoScroll.stop();
  } else if (!FAutoScroll.isActive()) {
    FAutoScroll.start(100, this);
  }
  // The view stays where it is, as the stock edit's does: scrolling is the auto-scroll's.
  ExtendMouseSelection(point);
}

void TMemoBox::AutoScroll(QPoint Point) {
  const QRect visible = viewport()->rect();
  const int delta =
      std::max(Point.y() - visible.top(), visible.bottom() - Point.y()) - visible.height();
  if (delta < 0) {
    FAutoScroll.stop();
    return;
  }
  // Faster the further out, as the stock edit scrolls.
  const int d = std::max(delta, 7);
  FAutoScroll.start(4900 / (d * d), this);
  verticalScrollBar()->triggerAction(Point.y() < visible.center().y()
                                         ? QAbstractSlider::SliderSingleStepSub
                                         : QAbstractSlider::SliderSingleStepAdd);
  ExtendMouseSelection(Point);
}

void TMemoBox::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
    // The selection is pasted where the middle button comes up, as in the stock edit.
    MoveCursor(PositionAt(Event->position().toPoint()), false);
    PasteFrom(QClipboard::Selection);
    return;
  }
  if (Event->button() != Qt::LeftButton || !FMousePressed) {
    return;
  }
  // A drag that was scrolling the view ends with the caret's row shown whole.
  if (FAutoScroll.isActive()) {
    FAutoScroll.stop();
    EnsureCursorVisible();
  }
  FMousePressed = false;
  if (FDragPending) {
    FDragPending = false;
    MoveCursor(PositionAt(Event->position().toPoint()), false);
  }
  ShareSelection();
}

void TMemoBox::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) {
    return;
  }
  FMousePressed = true;
  const TMemoPos position = PositionAt(Event->position().toPoint());
  // A row with no text selects nothing.
  MoveCursor(position, false);
  // The line a triple click selected stays, as the stock edit keeps it over a double click.
  FClickedWord = {};
  if (FText.LineLength(FText.LineAt(position)) > 0) {
    const auto [start, end] = WordAt(position);
    FClickedWord = {start, end};
    FAnchor = start;
    MoveCursor(end, true);
  }
  // The stock edit keeps the point in the text's coordinates: a scroll in between moves it.
  // Nor does it scroll here, though the word may start above the view: the third press must
  // find the line where the second one was.
  FTripleClick.DoubleClicked(Event->position().toPoint(), verticalScrollBar()->value());
}

void TMemoBox::StartDrag() {
  FDragPending = false;
  FMousePressed = false;
  QMimeData* data = nullptr;
  Run([&] { data = NewTextMimeData(SelectedText()); });
  if (!data) {
    return;
  }
  const TMemoPos start = SelectionStart();
  const TMemoPos end = SelectionEnd();
  auto* drag = new QDrag(this);
  drag->setMimeData(data);
  const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
  // A drop on the memo itself has moved the text already.
  if (action == Qt::MoveAction && drag->target() != viewport() && drag->target() != this &&
      end <= FText.Length()) {
    ReplaceFragment(start, end, TMemoFragment(), TMemoEdit::meOther);
  }
}

void TMemoBox::dragEnterEvent(QDragEnterEvent* Event) {
  if (Event->mimeData()->hasText()) {
    Event->acceptProposedAction();
  }
}

void TMemoBox::dragMoveEvent(QDragMoveEvent* Event) {
  if (!Event->mimeData()->hasText()) {
    return;
  }
  FDropPosition = PositionAt(Event->position().toPoint());
  viewport()->update();
  Event->acceptProposedAction();
}

void TMemoBox::dragLeaveEvent(QDragLeaveEvent*) {
  FDropPosition = -1;
  viewport()->update();
}

void TMemoBox::dropEvent(QDropEvent* Event) {
  FDropPosition = -1;
  viewport()->update();
  if (!Event->mimeData()->hasText()) {
    return;
  }
  const TMemoPos at = PositionAt(Event->position().toPoint());
  const bool self = Event->source() == this || Event->source() == viewport();
  if (self && Event->dropAction() == Qt::MoveAction && at >= SelectionStart() &&
      at <= SelectionEnd()) {
    Event->ignore();  // onto itself: nothing moves
    return;
  }
  Run([&] {
    const TMemoFragment pieces = Pieces(Event->mimeData()->text());
    if (self && Event->dropAction() == Qt::MoveAction) {
      // One step of the history, which loses nothing if refused: the stretch from the
      // selection to the drop point becomes what lay between them and the text moved.
      const TMemoPos start = SelectionStart();
      const TMemoPos end = SelectionEnd();
      if (at < start) {
        Edit(at, end, Joined(pieces, FText.Fragment(at, start)), TMemoEdit::meOther);
        SetSelection(at, at + pieces.Length());
      } else {
        Edit(start, at, Joined(FText.Fragment(end, at), pieces), TMemoEdit::meOther);
        SetSelection(at - (end - start), at);
      }
      Event->setDropAction(Qt::MoveAction);
      Event->accept();
    } else {
      Edit(at, at, pieces, TMemoEdit::meOther);
      SetSelection(at, at + pieces.Length());
      Event->acceptProposedAction();
    }
  });
  setFocus(Qt::MouseFocusReason);
}

void TMemoBox::contextMenuEvent(QContextMenuEvent* Event) {
  QMenu menu(this);
  const auto add = [&](const char* text, QKeySequence::StandardKey key, bool enabled, auto then) {
    QAction* action = menu.addAction(MenuText("QWidgetTextControl", text, key), this, then);
    action->setEnabled(enabled);
  };
  bool clip = false;
  Run([&] { clip = ClipboardHasText(); });
  add("&Undo", QKeySequence::Undo, FText.IsUndoAvailable(), [this] { Undo(); });
  add("&Redo", QKeySequence::Redo, FText.IsRedoAvailable(), [this] { Redo(); });
  menu.addSeparator();
  add("Cu&t", QKeySequence::Cut, HasSelection(), [this] { Cut(); });
  add("&Copy", QKeySequence::Copy, HasSelection(), [this] { Copy(); });
  add("&Paste", QKeySequence::Paste, clip, [this] { Paste(); });
  QAction* remove =
      menu.addAction(QCoreApplication::translate("QWidgetTextControl", "Delete"), this, [this] {
        ReplaceFragment(SelectionStart(), SelectionEnd(), TMemoFragment(), TMemoEdit::meOther);
      });
  remove->setEnabled(HasSelection());
  menu.addSeparator();
  add("Select All", QKeySequence::SelectAll, FText.Length() > 0, [this] { SelectAll(); });
  menu.exec(Event->globalPos());
}

// --- Focus and the caret -----------------------------------------------------------------

void TMemoBox::focusInEvent(QFocusEvent* Event) {
  ShowCaret();
  viewport()->update();
  QAbstractScrollArea::focusInEvent(Event);
}

void TMemoBox::focusOutEvent(QFocusEvent* Event) {
  FBlink.stop();
  FCaretShown = false;
  viewport()->update();
  QAbstractScrollArea::focusOutEvent(Event);
}

void TMemoBox::ShowCaret() {
  FCaretShown = true;
  const int flash = QGuiApplication::styleHints()->cursorFlashTime();
  if (hasFocus() && flash >= 2) {
    FBlink.start(flash / 2, this);
  } else {
    FBlink.stop();
  }
}

void TMemoBox::UpdateCaret() {
  const QRect r = CursorRect();
  viewport()->update(r.isValid() ? r.adjusted(-4, 0, 4, 0) : viewport()->rect());
}

void TMemoBox::timerEvent(QTimerEvent* Event) {
  if (Event->timerId() == FBlink.timerId()) {
    FCaretShown = !FCaretShown;
    UpdateCaret();
  } else if (Event->timerId() == FAutoScroll.timerId()) {
    AutoScroll(FAutoScrollPoint);
  } else {
    QAbstractScrollArea::timerEvent(Event);
  }
}
