/*
 * Checks how TMemoFragment::FromText cuts a text into lines. Each case gives a text and its
 * expected lines, and the fragment's lines, line count, plain text and length are all compared
 * with those lines. CR LF, a lone CR, a lone LF and U+2029 each end a line.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "platform/vcl/memo_fragment.h"
#include "tests/unit/memo_test_lines.h"

namespace {

struct TSplitCase {
  const char* Name;
  UnicodeString Text;
  TLines Lines;
  // Named, so that the test's name stays the same from one run to the next.
  friend void PrintTo(const TSplitCase& Case, std::ostream* Out) { *Out << Case.Name; }
};

class MemoFragmentSplit : public testing::TestWithParam<TSplitCase> {};

TEST_P(MemoFragmentSplit, BreaksAsTheStockEditTakesThem) {
  const TMemoFragment fragment = TMemoFragment::FromText(GetParam().Text);
  EXPECT_EQ(LinesOf(fragment), GetParam().Lines);
  EXPECT_EQ(fragment.LineCount(), static_cast<TMemoPos>(GetParam().Lines.size()));
  // The expected text is built from the lines alone, so "a\r\nb" and "a\nb" must give the same
  // plain text and length.
  EXPECT_EQ(fragment.PlainText(), Joined(GetParam().Lines));
  EXPECT_EQ(fragment.Length(), static_cast<TMemoPos>(Joined(GetParam().Lines).size()));
}

// A text with n breaks has n + 1 lines: OnlyBreaks holds CR LF, LF and CR, three breaks and so
// four empty lines. ControlUnitsStay passes its length of 3, as the string would otherwise end at
// the zero unit.
INSTANTIATE_TEST_SUITE_P(
    Cases, MemoFragmentSplit,
    testing::Values(TSplitCase{"Empty", u"", {u""}}, TSplitCase{"Lf", u"a\nb", {u"a", u"b"}},
                    TSplitCase{"CrLfIsOneBreak", u"a\r\nb", {u"a", u"b"}},
                    TSplitCase{"LoneCr", u"a\rb", {u"a", u"b"}},
                    TSplitCase{"LfCrIsTwo", u"a\n\rb", {u"a", u"", u"b"}},
                    TSplitCase{"ParagraphSeparator", u"a\u2029b", {u"a", u"b"}},
                    TSplitCase{"LineSeparatorStaysInItsLine", u"a\u2028b", {u"a\u2028b"}},
                    TSplitCase{"TrailingBreakOpensAnEmptyLine", u"ab\n", {u"ab", u""}},
                    TSplitCase{"OnlyBreaks", u"\r\n\n\r", {u"", u"", u"", u""}},
                    TSplitCase{"ControlUnitsStay",
                               UnicodeString(u"\u0001\0\u000B", 3),
                               {UnicodeString(u"\u0001\0\u000B", 3)}}),
    [](const testing::TestParamInfo<TSplitCase>& info) { return info.param.Name; });

}  // namespace
