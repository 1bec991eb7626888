#include "memo_strings.h"
#include "memo_edit.h"
#include "platform/vcl/qt/qstrings.h"

#include <QAbstractTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace {

constexpr char16_t kLineBreak = 0x2028;        // between the lines of a paragraph
constexpr char16_t kParagraphBreak = u'\n';    // as the document takes it on insertion
constexpr char16_t kParagraphStored = 0x2029;  // as the document holds it
// A paragraph's user state when each of its lines fits one row at any width.
constexpr int kShortLines = 1;

// Units the text document would take as a break, a frame marker or nothing at all.
char16_t StandIn(char16_t c) {
  if (c < 0x20 && c != u'\t') {
    return static_cast<char16_t>(0x2400 + c);  // the Control Pictures block
  }
  switch (c) {
    case 0x007F:
      return 0x2421;
    case 0x0085:
    case 0x2028:
    case 0x2029:
      return 0x2424;  // SYMBOL FOR NEWLINE
    case 0xFDD0:
    case 0xFDD1:
    case 0xFFFC:
      return 0xFFFD;
    default:
      return c;
  }
}

// Room for one more, growing geometrically as push_back would, so that the push_back after it
// cannot fail.
template <class V>
void ReserveOneMore(V& v) {
  if (v.size() == v.capacity()) {
    v.reserve(std::max<std::size_t>(16, v.capacity() * 2));
  }
}

// One unit, or one character of two: nothing to wrap.
bool IsShort(const char16_t* line, std::size_t size) {
  return size <= 1 ||
         (size == 2 && QChar::isHighSurrogate(line[0]) && QChar::isLowSurrogate(line[1]));
}

struct TParagraphLines {
  int Count = 1;
  bool Short = true;
};

TParagraphLines LinesOf(const QString& text) {
  TParagraphLines result;
  const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
  std::size_t start = 0;
  const auto size = static_cast<std::size_t>(text.size());
  for (std::size_t i = 0; i <= size; ++i) {
    if (i == size || units[i] == kLineBreak) {
      result.Short = result.Short && IsShort(units + start, i - start);
      if (i < size) {
        ++result.Count;
      }
      start = i + 1;
    }
  }
  return result;
}

int BreaksBefore(const QString& text, int offset) {
  const int end = std::clamp(offset, 0, static_cast<int>(text.size()));
  return static_cast<int>(std::count(text.begin(), text.begin() + end, QChar(kLineBreak)));
}

}  // namespace

TMemoStrings::TMemoStrings(QPlainTextEdit& Edit) : FEdit(&Edit) {
  QTextDocument* doc = Edit.document();
  std::vector<int> counts;
  for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
    counts.push_back(LinesOf(block.text()).Count);
  }
  FIndex.Assign(std::move(counts));
  FConnections.push_back(QObject::connect(doc, &QTextDocument::contentsChange, &Edit,
                                          [this](int position, int removed, int added) {
                                            FCache.Paragraph = -1;
                                            if (!FInternal) {
                                              Changed(position, removed, added);
                                            }
                                          }));
  // The plain-text layout gives every paragraph one row again when it relays out (a width
  // change) or when an edit spans paragraphs; both end in these.
  FConnections.push_back(QObject::connect(
      doc->documentLayout(), &QAbstractTextDocumentLayout::update, &Edit, [this] { RowsReset(); }));
  FConnections.push_back(
      QObject::connect(doc, &QTextDocument::contentsChanged, &Edit, [this] { RowsReset(); }));
  if (auto* memo = dynamic_cast<TGroupedMemoEdit*>(&Edit)) {
    memo->SetLines(this);
  }
}

TMemoStrings::~TMemoStrings() {
  for (const QMetaObject::Connection& connection : FConnections) {
    QObject::disconnect(connection);
  }
  if (auto* memo = dynamic_cast<TGroupedMemoEdit*>(FEdit.data())) {
    memo->SetLines(nullptr);
  }
}

QString TMemoStrings::Shown(const UnicodeString& Line) {
  QString shown = ToQString(Line);
  for (QChar& c : shown) {
    c = QChar(StandIn(c.unicode()));
  }
  return shown;
}

// True when the document ends with a break: the empty line after it is not a line of the list.
bool TMemoStrings::LastLineOpen() const {
  const QTextDocument* doc = FEdit->document();
  return doc->lastBlock().length() <= 1 ||
         doc->characterAt(doc->characterCount() - 2) == QChar(kLineBreak);
}

int TMemoStrings::Count() const {
  return FIndex.Lines() - (LastLineOpen() ? 1 : 0) + FPendingLines;
}

const TMemoStrings::TBlockLines& TMemoStrings::BlockLines(int Paragraph) const {
  if (FCache.Paragraph != Paragraph) {
    FCache.Paragraph = -1;
    FCache.Text = FEdit->document()->findBlockByNumber(Paragraph).text();
    FCache.Starts.assign(1, 0);
    for (qsizetype i = 0; i < FCache.Text.size(); ++i) {
      if (FCache.Text[i] == QChar(kLineBreak)) {
        FCache.Starts.push_back(static_cast<int>(i) + 1);
      }
    }
    FCache.Paragraph = Paragraph;
  }
  return FCache;
}

UnicodeString TMemoStrings::Strings(int Index) const {
  if (Index < 0 || Index >= Count()) {
    IndexError(Index);
  }
  const auto found = std::lower_bound(FTrue.begin(), FTrue.end(), Index,
                                      [](const TTrueLine& t, int line) { return t.Line < line; });
  if (found != FTrue.end() && found->Line == Index) {
    return found->Text;
  }
  const int committed = Count() - FPendingLines;
  if (Index < committed) {
    const TLineIndex::TPlace place = FIndex.Find(Index);
    const TBlockLines& lines = BlockLines(place.Paragraph);
    const auto line = static_cast<std::size_t>(place.Line);
    const int start = lines.Starts[line];
    const int end = line + 1 < lines.Starts.size() ? lines.Starts[line + 1] - 1
                                                   : static_cast<int>(lines.Text.size());
    return FromQString(lines.Text.mid(start, end - start));
  }
  // A pending line: find it in its group.
  const int k = Index - committed;
  std::size_t start =
      static_cast<std::size_t>(FGroupStarts[static_cast<std::size_t>(k / kGroupLines)]);
  for (int skip = k % kGroupLines; skip > 0; --skip) {
    start = FPending.find(kLineBreak, start) + 1;
  }
  std::size_t end = start;
  while (end < FPending.size() && FPending[end] != kLineBreak && FPending[end] != kParagraphBreak) {
    ++end;
  }
  return UnicodeString(FPending, start, end - start);
}

void TMemoStrings::Clear() {
  FTrue.clear();
  std::u16string().swap(FPending);
  FPendingLines = 0;
  FGroupStarts.clear();
  FGroupShort.clear();
  FInternal = true;
  FEdit->document()->clear();
  FInternal = false;
  FIndex.Assign({1});
}

int TMemoStrings::AddLine(const UnicodeString& S) {
  if (FPendingLines == 0) {
    FPendingFirst = Count();
  }
  const int index = FPendingFirst + FPendingLines;
  const bool newGroup = FPendingLines % kGroupLines == 0;
  // Everything that may run out of memory comes first, so a failure leaves the list as it was.
  std::optional<TTrueLine> kept;
  bool same = true;
  for (char16_t c : S) {
    same = same && StandIn(c) == c;
  }
  if (!same) {
    kept.emplace(TTrueLine{index, S});
    ReserveOneMore(FTrue);
  }
  if (newGroup) {
    ReserveOneMore(FGroupStarts);
    ReserveOneMore(FGroupShort);
  }
  const std::size_t at = FPending.size() + (FPendingLines > 0 ? 1 : 0);
  FPending.reserve(at + S.size() + 1);  // room for the break that ends the insertion
  FPending.resize(at + S.size());

  if (FPendingLines > 0) {
    FPending[at - 1] = newGroup ? kParagraphBreak : kLineBreak;
  }
  std::transform(S.begin(), S.end(), FPending.begin() + static_cast<std::ptrdiff_t>(at), StandIn);
  if (newGroup) {
    FGroupStarts.push_back(static_cast<int>(at));
    FGroupShort.push_back(true);
  }
  if (!IsShort(S.data(), S.size())) {
    FGroupShort.back() = false;
  }
  if (kept) {
    FTrue.push_back(std::move(*kept));
  }
  ++FPendingLines;
  if (UpdateCount() == 0) {
    Flush();
  }
  return index;
}

void TMemoStrings::Insert(const QString& Text) {
  QTextDocument* doc = FEdit->document();
  // Lines set by the program are not the user's edits to undo, and keeping them for undo
  // would double the memory a long listing takes.
  const bool undo = doc->isUndoRedoEnabled();
  doc->setUndoRedoEnabled(false);
  FInternal = true;
  QTextCursor cursor(doc);
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(Text);
  FInternal = false;
  doc->setUndoRedoEnabled(undo);
}

void TMemoStrings::Flush() {
  if (FPendingLines == 0) {
    return;
  }
  QTextDocument* doc = FEdit->document();
  if (!LastLineOpen()) {  // the user's last line has no break after it yet
    Insert(QString(QChar(kParagraphBreak)));
    const int last = FIndex.Paragraphs() - 1;
    const int counts[] = {FIndex.LinesIn(last), 1};
    FIndex.Replace(last, 1, counts);
  }
  const int first = FIndex.Paragraphs() - 1;
  // After a U+2028 the first group continues the user's last paragraph.
  const bool joined = doc->lastBlock().length() > 1;
  const std::size_t groups = FGroupStarts.size();
  std::vector<int> counts(groups, kGroupLines);
  counts.back() = FPendingLines - kGroupLines * static_cast<int>(groups - 1);
  if (joined) {
    counts.front() += FIndex.LinesIn(first) - 1;
  }
  counts.push_back(1);  // the empty paragraph after the last break

  FPending.push_back(kParagraphBreak);  // within the capacity Add kept
  Insert(QString::fromRawData(reinterpret_cast<const QChar*>(FPending.data()),
                              static_cast<qsizetype>(FPending.size())));
  FIndex.Replace(first, 1, counts);
  QTextBlock block = doc->findBlockByNumber(first);
  for (std::size_t g = 0; g < groups && block.isValid(); ++g, block = block.next()) {
    block.setUserState(FGroupShort[g] && !(g == 0 && joined) ? kShortLines : -1);
  }
  std::u16string().swap(FPending);
  FPendingLines = 0;
  std::vector<int>().swap(FGroupStarts);
  std::vector<bool>().swap(FGroupShort);
  FixRows(first, FIndex.Paragraphs() - 1);
}

void TMemoStrings::SetUpdateState(bool Updating) {
  if (!FEdit) {
    return;
  }
  if (Updating) {
    FEdit->setUpdatesEnabled(false);
    return;
  }
  Flush();
  FEdit->setUpdatesEnabled(true);  // schedules the one repaint
}

int TMemoStrings::LineAt(const QTextBlock& Block, int Position) const {
  const int paragraph = Block.blockNumber();
  const TBlockLines& lines = BlockLines(paragraph);
  const auto after =
      std::upper_bound(lines.Starts.begin(), lines.Starts.end(), Position - Block.position());
  return FIndex.LinesBefore(paragraph) + static_cast<int>(after - lines.Starts.begin()) - 1;
}

std::pair<int, int> TMemoStrings::LineSpan(int Position) const {
  const QTextBlock block = FEdit->document()->findBlock(Position);
  if (!block.isValid()) {
    return {Position, Position};
  }
  const TBlockLines& lines = BlockLines(block.blockNumber());
  const auto after =
      std::upper_bound(lines.Starts.begin(), lines.Starts.end(), Position - block.position());
  const int start = block.position() + *(after - 1);
  const int end = after != lines.Starts.end()
                      ? block.position() + *after
                      : block.position() + static_cast<int>(lines.Text.size()) +
                            (block.next().isValid() ? 1 : 0);
  return {start, end};
}

QString TMemoStrings::PlainText(int From, int To) const {
  QTextDocument* doc = FEdit->document();
  QString text;
  if (From == 0 && To == doc->characterCount() - 1) {
    text = doc->toRawText();  // the whole text, in one allocation
  } else {
    QTextCursor cursor(doc);
    cursor.setPosition(From);
    cursor.setPosition(To, QTextCursor::KeepAnchor);
    text = cursor.selectedText();
  }
  for (QChar& c : text) {
    if (c == QChar(kLineBreak) || c == QChar(kParagraphStored)) {
      c = u'\n';
    }
  }
  if (FTrue.empty() || text.isEmpty()) {
    return text;
  }
  // Lines shown with a stand-in give their own units back, unit for unit.
  const int first = LineAt(doc->findBlock(From), From);
  const QTextBlock lastBlock = doc->findBlock(To);
  const int last = lastBlock.isValid() ? LineAt(lastBlock, To) : Count() - 1;
  auto it = std::lower_bound(FTrue.begin(), FTrue.end(), first,
                             [](const TTrueLine& t, int line) { return t.Line < line; });
  for (; it != FTrue.end() && it->Line <= last; ++it) {
    const TLineIndex::TPlace place = FIndex.Find(it->Line);
    const int start = doc->findBlockByNumber(place.Paragraph).position() +
                      BlockLines(place.Paragraph).Starts[static_cast<std::size_t>(place.Line)];
    for (std::size_t j = 0; j < it->Text.size(); ++j) {
      const int position = start + static_cast<int>(j);
      if (position >= From && position < To) {
        text[position - From] = QChar(it->Text[j]);
      }
    }
  }
  return text;
}

void TMemoStrings::Changed(int Position, int /*Removed*/, int Added) {
  QTextDocument* doc = FEdit->document();
  const int delta = doc->blockCount() - FIndex.Paragraphs();
  QTextBlock firstBlock = doc->findBlock(Position);
  if (!firstBlock.isValid()) {
    firstBlock = doc->lastBlock();
  }
  QTextBlock lastBlock = doc->findBlock(Position + Added);
  if (!lastBlock.isValid()) {
    lastBlock = doc->lastBlock();
  }
  const int first = firstBlock.blockNumber();
  const int lastOld = lastBlock.blockNumber() - delta;
  if (lastOld < first - 1 || lastOld >= FIndex.Paragraphs()) {
    // Not a change the index can follow paragraph by paragraph: count every paragraph again.
    std::vector<int> counts;
    for (QTextBlock block = doc->firstBlock(); block.isValid(); block = block.next()) {
      const TParagraphLines lines = LinesOf(block.text());
      block.setUserState(lines.Short ? kShortLines : -1);
      counts.push_back(lines.Count);
    }
    FIndex.Assign(std::move(counts));
    FTrue.clear();
    return;
  }
  const int before = FIndex.LinesBefore(first);
  const int oldLines = FIndex.LinesBefore(lastOld + 1) - before;
  std::vector<int> counts;
  int newLines = 0;
  int startLine = before;
  int endLine = before;
  for (QTextBlock block = firstBlock; block.isValid(); block = block.next()) {
    const QString text = block.text();
    const TParagraphLines lines = LinesOf(text);
    if (block == firstBlock) {
      startLine = before + BreaksBefore(text, Position - block.position());
    }
    if (block == lastBlock) {
      endLine = before + newLines + BreaksBefore(text, Position + Added - block.position());
    }
    block.setUserState(lines.Short ? kShortLines : -1);
    counts.push_back(lines.Count);
    newLines += lines.Count;
    if (block == lastBlock) {
      break;
    }
  }
  FIndex.Replace(first, lastOld - first + 1, counts);
  if (FTrue.empty()) {
    return;
  }
  // Lines the edit touched now hold what the user sees; those after it moved.
  const int lineDelta = newLines - oldLines;
  const int endOld = std::max(startLine, endLine - lineDelta);
  const auto byLine = [](const TTrueLine& t, int line) { return t.Line < line; };
  const auto from = std::lower_bound(FTrue.begin(), FTrue.end(), startLine, byLine);
  const auto to = std::lower_bound(from, FTrue.end(), endOld + 1, byLine);
  const auto moved = FTrue.erase(from, to);
  for (auto it = moved; it != FTrue.end(); ++it) {
    it->Line += lineDelta;
  }
}

void TMemoStrings::RowsReset() {
  if (!FEdit || FInternal || FEdit->document()->lineCount() >= FIndex.Lines()) {
    return;
  }
  FixRows(0, FIndex.Paragraphs() - 1);
}

// Gives paragraphs that the layout has not laid out the rows their lines take, so the scroll
// range covers every line without laying out every paragraph.
void TMemoStrings::FixRows(int First, int Last) {
  QTextDocument* doc = FEdit->document();
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  bool changed = false;
  QTextBlock block = doc->findBlockByNumber(First);
  for (int p = First; p <= Last && block.isValid(); ++p, block = block.next()) {
    const int lines = FIndex.LinesIn(p);
    if (lines <= 1 || block.lineCount() >= lines) {
      continue;
    }
    if (block.userState() == kShortLines) {
      block.setLineCount(lines);
    } else {
      layout->blockBoundingRect(block);  // lays it out, which sets its rows
    }
    changed = true;
  }
  if (changed) {
    emit layout->documentSizeChanged(layout->documentSize());  // the scroll range follows
  }
}
