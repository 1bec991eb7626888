#include "case_listing/case_listing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unicode/uloc.h>

#include <clocale>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "tests/unicode_data.h"

namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

std::vector<UnicodeString> LinesOf(const TStrings& lines) {
  std::vector<UnicodeString> out;
  for (int i = 0; i < lines.Count(); ++i) {
    out.push_back(lines[i]);
  }
  return out;
}

std::vector<UnicodeString> Units(std::u16string_view text) {
  std::vector<UnicodeString> out;
  for (char16_t c : text) {
    out.emplace_back(1, c);
  }
  return out;
}

struct TListingCase {
  const char* Name;
  std::u16string Text;
  std::u16string Upper;  // the expected lines, one unit each, joined
  std::u16string Lower;
};

void PrintTo(const TListingCase& c, std::ostream* os) {
  *os << c.Name;
}

class CaseListing : public testing::TestWithParam<TListingCase> {};

TEST_P(CaseListing, ListsEachUnitConvertedOnItsOwn) {
  const TListingCase& c = GetParam();
  TStringList lines;
  FillCaseLines(c.Text, cdUpper, lines);
  EXPECT_THAT(LinesOf(lines), ElementsAreArray(Units(c.Upper)));
  FillCaseLines(c.Text, cdLower, lines);
  EXPECT_THAT(LinesOf(lines), ElementsAreArray(Units(c.Lower)));
}

// The full mappings of U+00DF, U+0149 and U+FB00 are longer than one unit; their simple
// mappings leave them as they are. U+1F80 still changes under its simple mapping.
INSTANTIATE_TEST_SUITE_P(
    Texts, CaseListing,
    testing::Values(
        TListingCase{"Initial", u"TestStr2", u"TESTSTR2", u"teststr2"},
        TListingCase{"Empty", u"", u"", u""},
        TListingCase{"DigitsPunctuationSpace", u"0 9.,;!?-_ \t", u"0 9.,;!?-_ \t",
                     u"0 9.,;!?-_ \t"},
        TListingCase{"SurrogatePairStaysTwoUnchangedUnits", u"\U00010428\U0001F600",
                     u"\U00010428\U0001F600", u"\U00010428\U0001F600"},
        TListingCase{"FullMappingLongerThanOneUnit", u"\u00DF\u0149\uFB00", u"\u00DF\u0149\uFB00",
                     u"\u00DF\u0149\uFB00"},
        TListingCase{"SimpleMappingOfGreekWithYpogegrammeni", u"\u1F80", u"\u1F88", u"\u1F80"},
        TListingCase{"TitlecaseDigraph", u"\u01C5", u"\u01C4", u"\u01C6"},
        TListingCase{"FinalSigmaIsNotLookedAtInContext", u"\u03A3\u03C3\u03C2",
                     u"\u03A3\u03A3\u03A3", u"\u03C3\u03C3\u03C2"},
        TListingCase{"DottedAndDotlessI", u"iI\u0130\u0131", u"II\u0130I", u"ii\u0069\u0131"},
        TListingCase{"KelvinSign", u"\u212A", u"\u212A", u"k"},
        TListingCase{"LatinOneOutOfRange", u"\u00FF\u00B5", u"\u0178\u039C", u"\u00FF\u00B5"}),
    [](const testing::TestParamInfo<TListingCase>& info) { return std::string(info.param.Name); });

// The process's locales are put back whatever the test's outcome.
class CaseListingLocale : public testing::Test {
 protected:
  void SetUp() override {
    const char* c = std::setlocale(LC_ALL, nullptr);
    FPreviousC = c ? c : "C";
    FPreviousIcu = uloc_getDefault();
  }
  void TearDown() override {
    UErrorCode status = U_ZERO_ERROR;
    uloc_setDefault(FPreviousIcu.c_str(), &status);
    std::setlocale(LC_ALL, FPreviousC.c_str());
  }

 private:
  std::string FPreviousC;
  std::string FPreviousIcu;
};

TEST_F(CaseListingLocale, TurkishLocaleStillGivesPlainI) {
  std::setlocale(LC_ALL, "tr_TR.UTF-8");
  UErrorCode status = U_ZERO_ERROR;
  uloc_setDefault("tr_TR", &status);
  ASSERT_TRUE(U_SUCCESS(status));
  EXPECT_EQ(ConvertCodeUnit(u'i', cdUpper), u'I');
  EXPECT_EQ(ConvertCodeUnit(u'I', cdLower), u'i');
}

// Records every call the listing makes, in order.
class TRecordingStrings final : public TStrings {
 public:
  int Count() const override { return static_cast<int>(FLines.size()); }
  UnicodeString Strings(int Index) const override { return FLines.at(Index); }
  void Clear() override {
    Calls.push_back("Clear");
    FLines.clear();
  }
  int AddLine(const UnicodeString& S) override {
    if (static_cast<int>(FLines.size()) + 1 == FailOnAdd) {
      throw std::bad_alloc();
    }
    Calls.push_back("Add");
    FLines.push_back(S);
    return Count() - 1;
  }
  std::vector<std::string> Calls;
  int FailOnAdd = 0;

 protected:
  void SetUpdateState(bool Updating) override {
    Calls.push_back(Updating ? "StopRedraw" : "Repaint");
  }

 private:
  std::vector<UnicodeString> FLines;
};

TEST(FillCaseLines, ClearsThenAddsOneLinePerUnitInsideOneUpdateBracket) {
  TRecordingStrings lines;
  FillCaseLines(u"a\U0001F600", cdUpper, lines);
  EXPECT_THAT(lines.Calls, ElementsAre("Clear", "StopRedraw", "Add", "Add", "Add", "Repaint"));
  EXPECT_EQ(lines.UpdateCount(), 0);
}

TEST(FillCaseLines, FailurePartWayKeepsEarlierLinesAndEndsTheBracket) {
  TRecordingStrings lines;
  lines.FailOnAdd = 4;
  EXPECT_THROW(FillCaseLines(u"abcdef", cdUpper, lines), std::bad_alloc);
  EXPECT_THAT(LinesOf(lines), ElementsAre(u"A", u"B", u"C"));
  EXPECT_EQ(lines.UpdateCount(), 0);
  EXPECT_EQ(lines.Calls.back(), "Repaint");
}

TEST(FillCaseLines, ReplacesWhateverTheListHeld) {
  TStringList lines;
  lines.Add(u"typed by the user");
  FillCaseLines(u"Ab", cdUpper, lines);
  FillCaseLines(u"Ab", cdUpper, lines);
  EXPECT_THAT(LinesOf(lines), ElementsAre(u"A", u"B"));
  FillCaseLines(u"Ab", cdLower, lines);
  EXPECT_THAT(LinesOf(lines), ElementsAre(u"a", u"b"));
  EXPECT_EQ(lines.Text(), u"a\r\nb\r\n");
}

TEST(FillCaseLines, AnyTextGivesOneLineOfOneUnitPerUnit) {
  std::mt19937 random(20261221);
  std::uniform_int_distribution<int> length(0, 600);
  std::uniform_int_distribution<int> anyUnit(0, 0xFFFF);
  std::uniform_int_distribution<int> special(0, 9);
  const char16_t edges[] = {0x0000, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0x000A, 0x000D, 0x2028};
  TStringList lines;
  for (int round = 0; round < 200; ++round) {
    std::u16string text(static_cast<std::size_t>(length(random)), u'\0');
    for (char16_t& c : text) {
      c = special(random) == 0 ? edges[anyUnit(random) % std::size(edges)]
                               : static_cast<char16_t>(anyUnit(random));
    }
    for (TCaseDirection direction : {cdUpper, cdLower}) {
      FillCaseLines(text, direction, lines);
      ASSERT_EQ(lines.Count(), static_cast<int>(text.size()));
      for (std::size_t i = 0; i < text.size(); ++i) {
        const UnicodeString line = lines[static_cast<int>(i)];
        ASSERT_EQ(line.size(), 1u);
        ASSERT_EQ(line[0], TUnicodeData::Get().Map(text[i], direction)) << "unit " << i;
      }
    }
  }
}

}  // namespace
