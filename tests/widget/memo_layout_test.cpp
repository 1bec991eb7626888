#include <gtest/gtest.h>

#include <QApplication>
#include <QString>
#include <string>
#include <vector>

#include "platform/vcl/memo_text.h"
#include "platform/vcl/qt/memo_layout.h"

namespace {

// A text and its layout, told of every change as the memo's widget tells it.
struct TLaidText {
  TMemoText Text;
  TMemoPos Caret = 0;
  TMemoLayout Layout{Text, Caret};

  explicit TLaidText(std::u16string_view Start, qreal Width = 300) {
    Text.Insert(0, TMemoFragment::FromText(Start));
    Text.SetObserver([this](const TMemoChange& change) { Layout.TextChanged(change); });
    Layout.Reset(QApplication::font(), Width, true);
  }
  ~TLaidText() { Text.SetObserver(nullptr); }
  QString LineText(TMemoPos Line) const {
    const UnicodeString units = Text.Line(Line);
    return QString(reinterpret_cast<const QChar*>(units.data()),
                   static_cast<qsizetype>(units.size()));
  }
};

std::u16string Repeated(std::u16string_view Piece, std::size_t Units) {
  std::u16string text;
  while (text.size() < Units) {
    text += Piece;
  }
  text.resize(Units);
  return text;
}

// Every chunk of Line starts where the one before it ends and holds the line's own units, and
// every offset of the line is found in the chunk that holds it.
void ExpectChunksTile(TLaidText& Laid, TMemoPos Line) {
  const TMemoPos length = Laid.Text.LineLength(Line);
  const TMemoPos count = Laid.Layout.ChunkCount(Line);
  QString joined;
  TMemoPos end = 0;
  for (TMemoPos c = 0; c < count; ++c) {
    const TMemoLayout::TChunk& chunk = Laid.Layout.Chunk(Line, c);
    ASSERT_EQ(chunk.Start, end) << "chunk " << c;
    ASSERT_LT(chunk.Start, chunk.End) << "chunk " << c;
    for (TMemoPos offset = chunk.Start; offset < chunk.End; ++offset) {
      ASSERT_EQ(Laid.Layout.ChunkAt(Line, offset), c) << "offset " << offset;
    }
    joined += chunk.Layout.text();
    end = chunk.End;
  }
  EXPECT_EQ(end, length);
  EXPECT_EQ(Laid.Layout.ChunkAt(Line, length), count - 1) << "the line's end is its last chunk's";
  EXPECT_EQ(joined, Laid.LineText(Line));
}

TEST(MemoLayout, ALongLineIsChunkedWhereItsRowsWouldWrap) {
  const TMemoPos chunk = TMemoRows::kChunkUnits;
  struct TCase {
    const char* Name;
    std::u16string Line;
    std::vector<TMemoPos> Starts;  // of the chunks after the first
  };
  const std::vector<TCase> cases = {
      {"NoSpaceAtTheNominalStarts", Repeated(u"abcdefg", 2 * chunk + 100), {chunk, 2 * chunk}},
      {"AfterTheLastSpaceBeforeIt",
       Repeated(u"abcdefghi ", 2 * chunk + 100),
       {chunk - chunk % 10, 2 * chunk - 2 * chunk % 10}},
      // A surrogate pair over the nominal start goes to the next chunk whole.
      {"NotInsideASurrogatePair", u"a" + Repeated(u"\U0001F600", chunk + 100), {chunk - 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLaidText laid(c.Line);
    ASSERT_EQ(laid.Layout.ChunkCount(0), static_cast<TMemoPos>(c.Starts.size()) + 1);
    for (std::size_t i = 0; i < c.Starts.size(); ++i) {
      EXPECT_EQ(laid.Layout.ChunkStart(0, static_cast<TMemoPos>(i + 1)), c.Starts[i]);
    }
    ExpectChunksTile(laid, 0);
  }
}

TEST(MemoLayout, ChunkStartsFollowEditsOfTheirLineAndMoveWithIt) {
  // Two long lines whose second chunks start at different places: one after a space, one at
  // the nominal start.
  const TMemoPos chunk = TMemoRows::kChunkUnits;
  std::u16string spaced = Repeated(u"a", chunk + 500);
  spaced[chunk - 50] = u' ';
  const std::u16string plain = Repeated(u"b", chunk + 500);
  TLaidText laid(spaced + u"\n" + plain);
  ASSERT_EQ(laid.Layout.ChunkStart(0, 1), chunk - 49);
  ASSERT_EQ(laid.Layout.ChunkStart(1, 1), chunk);

  // A line put in above them: each keeps its own starts.
  laid.Text.Insert(0, TMemoFragment::FromText(u"top\n"));
  EXPECT_EQ(laid.Layout.ChunkStart(1, 1), chunk - 49);
  EXPECT_EQ(laid.Layout.ChunkStart(2, 1), chunk);
  // A space typed nearer the start of the second chunk of the plain line moves it there.
  const TMemoPos plainStart = laid.Text.LineStart(2);
  laid.Text.Insert(plainStart + chunk - 10, TMemoFragment::FromText(u" "));
  EXPECT_EQ(laid.Layout.ChunkStart(2, 1), chunk - 9);
  EXPECT_EQ(laid.Layout.ChunkStart(1, 1), chunk - 49);
  // The line above them gone: the lines move back up.
  laid.Text.Remove(0, 4);
  EXPECT_EQ(laid.Layout.ChunkStart(0, 1), chunk - 49);
  EXPECT_EQ(laid.Layout.ChunkStart(1, 1), chunk - 9);
  ExpectChunksTile(laid, 0);
  ExpectChunksTile(laid, 1);
}

TEST(MemoLayout, AChangeLaysOutOnlyTheLinesItChanged) {
  std::u16string start;
  for (int i = 0; i < 10; ++i) {
    start += u"line " + std::u16string(1, static_cast<char16_t>(u'0' + i)) + u"\n";
  }
  TLaidText laid(start);
  std::vector<const TMemoLayout::TChunk*> before;
  for (TMemoPos line = 0; line < laid.Text.LineCount(); ++line) {
    before.push_back(&laid.Layout.Chunk(line, 0));
  }
  const auto expectLaidAsText = [&] {
    for (TMemoPos line = 0; line < laid.Text.LineCount(); ++line) {
      EXPECT_EQ(laid.Layout.Chunk(line, 0).Layout.text(), laid.LineText(line)) << "line " << line;
    }
  };

  // Line 4 split in two: the lines after it keep their layouts, a line further down.
  laid.Text.Insert(laid.Text.LineStart(4) + 2, TMemoFragment::FromText(u"\n"));
  for (TMemoPos line = 0; line < 4; ++line) {
    EXPECT_EQ(&laid.Layout.Chunk(line, 0), before[line]) << "line " << line;
  }
  for (TMemoPos line = 5; line < 11; ++line) {
    EXPECT_EQ(&laid.Layout.Chunk(line + 1, 0), before[line]) << "line " << line;
  }
  expectLaidAsText();

  // Lines 2 to 6 joined into one: those after move up, those before stay.
  laid.Text.Remove(laid.Text.LineStart(2) + 1, laid.Text.LineStart(6) + 1);
  EXPECT_EQ(&laid.Layout.Chunk(1, 0), before[1]);
  EXPECT_EQ(&laid.Layout.Chunk(3, 0), before[6]);
  expectLaidAsText();

  // An edit within a line lays that line out again, and only it.
  laid.Text.Insert(laid.Text.LineStart(3), TMemoFragment::FromText(u"x"));
  EXPECT_EQ(&laid.Layout.Chunk(4, 0), before[7]);
  expectLaidAsText();
}

TEST(MemoLayout, TrimKeepsTheLayoutsNearestTheLineGiven) {
  std::u16string start;
  for (int i = 0; i < 1000; ++i) {
    start += u"abcd\n";
  }
  TLaidText laid(start);
  for (TMemoPos line = 0; line < 1000; ++line) {
    laid.Layout.Chunk(line, 0);
  }
  const TMemoLayout::TChunk* kept = &laid.Layout.Chunk(500, 0);
  laid.Layout.Trim(500);
  EXPECT_EQ(laid.Layout.UnitsLaidOut(), 256 * 4);
  EXPECT_EQ(&laid.Layout.Chunk(500, 0), kept);
}

TEST(MemoLayout, RowsAreFoundBackFromTheirPositionsAndSteppedOver) {
  // A wrapped paragraph of many rows, a long line of many chunks, and an empty line.
  const std::u16string words = Repeated(u"word ", 400);
  const std::u16string longLine = Repeated(u"x", 3 * TMemoRows::kChunkUnits);
  TLaidText laid(words + u"\n" + longLine + u"\n", 120);
  for (TMemoPos p = 0; p <= laid.Text.Length(); p += 7) {
    TMemoLayout::TRowPlace place;
    qreal x = 0;
    ASSERT_TRUE(laid.Layout.Locate(p, place, x)) << "position " << p;
    const TMemoPos found = laid.Layout.PositionInRow(place, x);
    ASSERT_EQ(found, p) << "position " << p;
    ASSERT_LE(laid.Layout.RowStart(place), p) << "position " << p;
  }
  // Down row by row from the first to the last, and back up again.
  TMemoLayout::TRowPlace place;
  std::int64_t rows = 0;
  for (;;) {
    const TMemoLayout::TRowPlace next = laid.Layout.StepRows(place, 1);
    if (next.SameRow(place)) {
      break;
    }
    ASSERT_TRUE(place.Before(next));
    if (next.Line == place.Line) {
      ASSERT_EQ(laid.Layout.RowInLine(next), laid.Layout.RowInLine(place) + 1);
    }
    place = next;
    ++rows;
  }
  EXPECT_EQ(place.Line, 2);
  EXPECT_EQ(rows + 1, laid.Layout.Rows().TotalRows()) << "every chunk stepped over is exact";
  EXPECT_TRUE(laid.Layout.StepRows(place, -rows).SameRow(TMemoLayout::TRowPlace{}));
}

TEST(MemoLayout, TheTextBeingComposedIsLaidOutAtTheCaretOnly) {
  TLaidText laid(u"abcd\nefgh");
  laid.Caret = 7;
  laid.Layout.SetPreedit(QStringLiteral("XY"), {});
  EXPECT_EQ(laid.Layout.Chunk(0, 0).Layout.preeditAreaPosition(), -1);
  EXPECT_EQ(laid.Layout.Chunk(1, 0).Layout.preeditAreaPosition(), 2);
  EXPECT_EQ(laid.Layout.Chunk(1, 0).Layout.preeditAreaText(), QStringLiteral("XY"));
  // Nothing composed: the caret's line is laid out as its text.
  laid.Layout.SetPreedit(QString(), {});
  EXPECT_EQ(laid.Layout.Chunk(1, 0).Layout.preeditAreaPosition(), -1);
}

TEST(MemoLayout, UnitsThatWouldBreakAParagraphAreShownAsPictures) {
  TLaidText laid(u"");
  laid.Text.Insert(0, TMemoFragment::FromLine(u"a\rb\u2029c\uFFFCd"));
  EXPECT_EQ(laid.Layout.Chunk(0, 0).Layout.text(), QString::fromUtf16(u"a\u240Db\u2424c\uFFFDd"));
  EXPECT_EQ(TMemoLayout::Shown(QChar(u'x')), QChar(u'x'));
}

}  // namespace
