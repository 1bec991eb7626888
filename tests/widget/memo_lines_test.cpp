/*
 * Checks that a memo's Lines and the Qt widget behind it agree on what a line is, even when a line
 * holds a unit that is a break elsewhere. Each test starts from an empty memo on a fresh form,
 * changes it through Lines, key events or FillCaseLines, then reads it back through Lines or the
 * widget's text. Lines().Text() ends every line with CR LF, while the widget's own text has LF
 * between lines, so expected strings differ by the side read.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "case_listing/case_listing.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/memo_text.h"
#include "platform/vcl/qt/memo_box.h"
#include "platform/vcl/qt/qt_widgetset.h"
#include "platform/vcl/stdctrls.h"

namespace {

class MemoLines : public testing::Test {
 protected:
  void SetUp() override {
    memo = new TMemo(&form);
    memo->SetParent(&form);
    memo->SetBounds({0, 0, 200, 200});
    edit = dynamic_cast<TMemoBox*>(WidgetOf(*memo));
    // A fatal failure in SetUp keeps the test body from running, so the tests use edit without
    // checking it.
    ASSERT_NE(edit, nullptr);
  }

  class TPlainForm final : public TForm {
   public:
    TPlainForm() : TForm(nullptr) {}
    std::string_view ClassName() const override { return "TPlainForm"; }
  } form;
  TMemo* memo = nullptr;
  TMemoBox* edit = nullptr;
  QString Shown() const { return QString::fromStdU16String(edit->Text().Text()); }
  TStrings& Lines() { return memo->Lines(); }
};

TEST_F(MemoLines, LineBreakAndNullUnitsStayOneLineEach) {
  const std::u16string units = {u'\r', u'\n', 0x2028, 0x2029, 0x0085, 0x0000, 0xFDD0, u'\t', u'a'};
  for (char16_t u : units) {
    Lines().Add(UnicodeString(1, u));
  }
  ASSERT_EQ(Lines().Count(), static_cast<int>(units.size()));
  UnicodeString expected;
  for (std::size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(Lines()[static_cast<int>(i)], UnicodeString(1, units[i])) << i;
    expected += UnicodeString(1, units[i]) + u"\r\n";
  }
  EXPECT_EQ(Lines().Text(), expected);
  // Every added line ends in a break, so the widget also counts the empty line after the last one:
  // 9 units give 10 lines.
  EXPECT_EQ(edit->Text().LineCount(), static_cast<TMemoPos>(units.size()) + 1);
}

TEST_F(MemoLines, EveryUnitListedInOneBracketIsOneLineOfThatUnit) {
  // One entry for each char16_t value, lone surrogates and the null unit included.
  std::u16string all(0x10000, u'\0');
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i] = static_cast<char16_t>(i);
  }
  const TMemoPos linesBefore = edit->Text().LineCount();
  const int told = edit->ChangesTold();
  Lines().BeginUpdate();
  for (std::size_t i = 0; i < all.size(); ++i) {
    Lines().Add(UnicodeString(1, all[i]));
    // Samples 16 indexes, from 0 to 61485: lines must be readable inside the bracket although the
    // widget has not been told of them.
    if (i % 4099 == 0) {
      ASSERT_EQ(Lines().Count(), static_cast<int>(i) + 1);
      ASSERT_EQ(Lines()[static_cast<int>(i)], UnicodeString(1, all[i]));
    }
  }
  EXPECT_EQ(edit->ChangesTold() - told, 0) << "lines reached the widget inside the bracket";
  Lines().EndUpdate();
  EXPECT_EQ(edit->ChangesTold() - told, 1) << "the lines were not told in one change";
  EXPECT_EQ(linesBefore, 1);
  ASSERT_EQ(Lines().Count(), 0x10000);
  ASSERT_EQ(edit->Text().LineCount(), 0x10001);
  for (int i = 0; i < 0x10000; ++i) {
    ASSERT_EQ(Lines()[i], UnicodeString(1, all[static_cast<std::size_t>(i)])) << "unit " << i;
  }
}

TEST_F(MemoLines, WhatTheUserTypedIsLinesToo) {
  edit->setFocus();
  QTest::keyClicks(edit, "ab");
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, "c");
  ASSERT_EQ(Lines().Count(), 2);
  EXPECT_EQ(Lines().Text(), u"ab\r\nc\r\n");
  Lines().Add(u"\n");  // a unit that is a break elsewhere
  Lines().Add(u"d");
  EXPECT_EQ(Lines().Text(), u"ab\r\nc\r\n\n\r\nd\r\n");

  // Typing above it moves it down; its text stays what was added.
  edit->SetCursorPosition(0);
  QTest::keyClick(edit, Qt::Key_Return);
  QTest::keyClicks(edit, "top");
  EXPECT_EQ(Lines().Text(), u"\r\ntopab\r\nc\r\n\n\r\nd\r\n");
  // The lines are now "", "topab", "c", LF and "d", so 5 is the first index past the end.
  EXPECT_THROW(Lines().Strings(5), EListError);

  FillCaseLines(u"xY", cdUpper, Lines());
  EXPECT_EQ(Lines().Text(), u"X\r\nY\r\n");
}

TEST_F(MemoLines, FailurePartWayKeepsTheEarlierLinesAndRedraws) {
  class TFailingStrings final : public TStrings {
   public:
    explicit TFailingStrings(TStrings& Inner) : FInner(Inner) {}
    int Count() const override { return FInner.Count(); }
    UnicodeString Strings(int Index) const override { return FInner.Strings(Index); }
    void Clear() override { FInner.Clear(); }
    int AddLine(const UnicodeString& S) override {
      // The fourth add throws, after A, B and C have gone in.
      if (FInner.Count() == 3) {
        throw std::bad_alloc();
      }
      return FInner.Add(S);
    }

   protected:
    void SetUpdateState(bool Updating) override {
      // Passes the wrapper's bracket on to the memo's lines, so an unclosed one would show in
      // their UpdateCount.
      Updating ? FInner.BeginUpdate() : FInner.EndUpdate();
    }

   private:
    TStrings& FInner;
  } failing(Lines());
  EXPECT_THROW(FillCaseLines(u"abcdef", cdUpper, failing), std::bad_alloc);
  EXPECT_EQ(Shown(), "A\nB\nC\n");
  EXPECT_EQ(Lines().UpdateCount(), 0);
}

}  // namespace
