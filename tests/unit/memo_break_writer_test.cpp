#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/vcl/memo_break_writer.h"

namespace {

struct TCase {
  const char* Name;
  std::vector<TMemoLineRun> Runs;
  std::u16string Units;
  std::u16string Expected;
};

// The writer's output for the units fed in pieces of Piece units.
std::u16string Written(const TCase& c, std::size_t Piece) {
  std::u16string out(c.Expected.size() + 4, u'#');
  TMemoBreakWriter writer(c.Runs, out.data());
  for (std::size_t at = 0; at < c.Units.size(); at += Piece) {
    writer.Feed(c.Units.data() + at, std::min(Piece, c.Units.size() - at));
  }
  writer.Finish();
  return out;
}

// However the units are cut into pieces (as the blocks of the text cut them), the lines come
// out with one LF between each two and nothing written past the last.
TEST(MemoBreakWriter, WritesTheLinesWithBreaksWhateverThePieces) {
  const TCase cases[] = {
      {"OneLine", {{3, 1}}, u"abc", u"abc"},
      {"NoUnits", {{0, 1}}, u"", u""},
      {"ListedLines", {{1, 6}, {0, 1}}, u"abcdef", u"a\nb\nc\nd\ne\nf\n"},
      {"ListedLinesAfterALongOne", {{4, 1}, {1, 5}}, u"wxyzabcde", u"wxyz\na\nb\nc\nd\ne"},
      {"EmptyLinesBetweenAndAfter",
       {{2, 1}, {0, 2}, {1, 2}, {0, 3}},
       u"abcd",
       u"ab\n\n\nc\nd\n\n\n"},
      {"RunsOfNoLinesAreSkipped", {{0, 0}, {2, 2}, {5, 0}, {1, 1}}, u"abcde", u"ab\ncd\ne"},
      {"UnitsThatLookLikeBreaksStay", {{2, 2}}, u"\n\r\r\n", u"\n\r\n\r\n"},
  };
  for (const TCase& c : cases) {
    for (const std::size_t piece : {1u, 2u, 3u, 1000u}) {
      EXPECT_EQ(Written(c, piece), c.Expected + u"####") << c.Name << " in pieces of " << piece;
    }
  }
}

TEST(MemoBreakWriter, UnitsPastTheLastLineAreRefused) {
  const std::vector<TMemoLineRun> runs{{1, 2}};
  std::u16string out(8, u'#');
  TMemoBreakWriter writer(runs, out.data());
  EXPECT_THROW(writer.Feed(u"abc", 3), std::logic_error);
}

}  // namespace
