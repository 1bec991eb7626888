#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/vcl/classes.h"

namespace {

class TUpdateRecorder final : public TStrings {
 public:
  int Count() const override { return 0; }
  UnicodeString Strings(int Index) const override { IndexError(Index); }
  void Clear() override {}
  int AddLine(const UnicodeString&) override { return 0; }
  std::vector<bool> States;

 protected:
  void SetUpdateState(bool Updating) override { States.push_back(Updating); }
};

TEST(TStrings, OnlyTheOutermostBracketReachesTheControl) {
  TUpdateRecorder lines;
  lines.BeginUpdate();
  lines.BeginUpdate();
  lines.EndUpdate();
  EXPECT_EQ(lines.UpdateCount(), 1);
  lines.EndUpdate();
  EXPECT_EQ(lines.UpdateCount(), 0);
  lines.EndUpdate();  // unmatched: ignored
  lines.BeginUpdate();
  EXPECT_THAT(lines.States, testing::ElementsAre(true, false, true));
}

TEST(TStringList, AddsCountsIndexesAndJoinsWithCrLf) {
  TStringList lines;
  EXPECT_EQ(lines.Text(), u"");
  EXPECT_EQ(lines.Add(u"one"), 0);
  EXPECT_EQ(lines.Add(u""), 1);
  EXPECT_EQ(lines.Add(u"\n"), 2);
  EXPECT_EQ(lines.Count(), 3);
  EXPECT_EQ(lines[2], u"\n");
  EXPECT_EQ(lines.Text(), u"one\r\n\r\n\n\r\n");
  EXPECT_THROW(lines.Strings(3), EListError);
  EXPECT_THROW(lines.Strings(-1), EListError);
  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
}

// Random lines, mostly of one unit as a listing adds them, against a plain list: every read
// and every index Add returns, across the buffer's growth, runs of each length and Clear.
TEST(TStringList, RandomLinesMatchAPlainList) {
  std::mt19937 random(20261221u);
  const auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  TStringList lines;
  std::vector<UnicodeString> model;
  for (int step = 0; step < 200000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    if (below(40000) == 0) {
      lines.Clear();
      model.clear();
    }
    const std::size_t length = below(8) == 0 ? below(4) : 1;
    UnicodeString s(length, u'\0');
    for (char16_t& c : s) {
      c = static_cast<char16_t>(below(0x10000));
    }
    ASSERT_EQ(lines.Add(s), static_cast<int>(model.size()));
    model.push_back(s);
    if (below(100) == 0) {
      ASSERT_EQ(lines.Count(), static_cast<int>(model.size()));
      const std::size_t probe = below(model.size());
      ASSERT_EQ(lines[static_cast<int>(probe)], model[probe]);
    }
  }
  ASSERT_EQ(lines.Count(), static_cast<int>(model.size()));
  for (std::size_t i = 0; i < model.size(); ++i) {
    ASSERT_EQ(lines[static_cast<int>(i)], model[i]) << "line " << i;
  }
}

}  // namespace
