#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
