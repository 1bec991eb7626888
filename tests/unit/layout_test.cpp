#include "platform/vcl/layout.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <new>

#include "main_window/main_form.h"
#include "platform/vcl/form_table.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"
#include "platform/vcl/widgetset.h"
#include "tests/main_form_values.h"
#include "tests/unit/failing_allocations.h"

namespace {

using testing::HasSubstr;

class TTestForm final : public TForm {
 public:
  explicit TTestForm(std::string_view Layout) : TForm(nullptr) {
    TTableBinder<TTestForm> binder(*this, Table());
    ReadLayout(*this, binder, Layout, "test.layout");
  }
  std::string_view ClassName() const override { return "TTestForm"; }

  TEdit* Edit1 = nullptr;
  TButton* Button1 = nullptr;
  int Clicks = 0;
  void Button1Click(TObject*) { ++Clicks; }

  static const TFormTable<TTestForm>& Table() {
    static const TFormTable<TTestForm> table{
        .Fields = {Field<&TTestForm::Edit1>("Edit1"), Field<&TTestForm::Button1>("Button1")},
        .Handlers = {{"Button1Click", &TTestForm::Button1Click}}};
    return table;
  }
};

constexpr std::string_view kGood = R"(object Form: TTestForm
  Caption = 'It''s '#$263A' ok' +
    ' joined'
  ClientWidth = 300
  object Edit1: TEdit
    Text = 'ＭＳ Ｐゴシック'#13#10
    Anchors = [akLeft, akTop]
    Font.Style = [fsBold]
  end
  object Button1: TButton
    Left = -4
    OnClick = Button1Click
  end
end
)";

TEST(ReadLayout, BuildsAndBindsEveryComponent) {
  TTestForm form(kGood);
  EXPECT_EQ(form.Name(), "Form");
  EXPECT_EQ(form.Caption(), u"It's \u263A ok joined");
  EXPECT_EQ(form.ClientWidth(), 300);
  ASSERT_NE(form.Edit1, nullptr);
  EXPECT_EQ(form.Edit1->Text(), u"ＭＳ Ｐゴシック\r\n");
  EXPECT_EQ(form.Edit1->Font().Style(), 1u << fsBold);
  EXPECT_EQ(form.Edit1->Parent(), &form);
  EXPECT_EQ(form.Edit1->Owner(), &form);
  ASSERT_NE(form.Button1, nullptr);
  EXPECT_EQ(form.Button1->Left(), -4);
  form.Button1->Click();
  EXPECT_EQ(form.Clicks, 1);
  EXPECT_EQ(form.ComponentCount(), 2);
}

struct TBadLayout {
  const char* Name;
  std::string Text;
  int Line;
  int Column;
  const char* Message;
};

void PrintTo(const TBadLayout& c, std::ostream* os) {
  *os << c.Name;
}

class BadLayout : public testing::TestWithParam<TBadLayout> {};

TEST_P(BadLayout, FailsWholeAndNamesThePlace) {
  const TBadLayout& c = GetParam();
  try {
    TTestForm form(c.Text);
    FAIL() << "the layout was accepted";
  } catch (const ELayoutError& e) {
    EXPECT_EQ(e.Line(), c.Line) << e.what();
    EXPECT_EQ(e.Column(), c.Column) << e.what();
    EXPECT_THAT(e.what(), HasSubstr("test.layout:" + std::to_string(c.Line) + ":" +
                                    std::to_string(c.Column) + ": "));
    EXPECT_THAT(e.what(), HasSubstr(c.Message));
  }
}

const std::string kFields = "  object Edit1: TEdit\n  end\n  object Button1: TButton\n  end\nend\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadLayout,
    testing::Values(
        TBadLayout{"Empty", "", 1, 1, "expected 'object', found the end of the layout"},
        TBadLayout{"MissingColon", "object Form TTestForm\nend\n", 1, 13, "expected ':'"},
        TBadLayout{"WrongRootClass", "object Form: TOther\nend\n", 1, 14, "class 'TOther'"},
        TBadLayout{"MissingEnd", "object Form: TTestForm\n  Caption = 'x'\n", 3, 1,
                   "expected a property name or 'end', found the end of the layout"},
        TBadLayout{"UnterminatedString", "object Form: TTestForm\n  Caption = 'abc\nend\n", 2, 13,
                   "unterminated string"},
        TBadLayout{"MissingValue", "object Form: TTestForm\n  Caption =\nend\n", 2, 12,
                   "expected a value, found the end of the line"},
        TBadLayout{"BadSet", "object Form: TTestForm\n  BorderIcons = [biSystemMenu biHelp]\nend\n",
                   2, 31, "expected ',' or ']'"},
        TBadLayout{"TextAfterEnd", "object Form: TTestForm\n" + kFields + "end\n", 7, 1,
                   "text after the final 'end'"},
        TBadLayout{"UnknownClass", "object Form: TTestForm\n  object Edit1: TEditt\n  end\nend\n",
                   2, 17, "unknown class 'TEditt'"},
        TBadLayout{"UnknownProperty", "object Form: TTestForm\n  Fnt.Height = 3\n" + kFields, 2, 3,
                   "unknown property 'Fnt.Height' of TTestForm"},
        TBadLayout{
            "UnknownNestedProperty",
            "object Form: TTestForm\n  object Edit1: TEdit\n    Font.Hight = 1\n  end\nend\n", 3, 5,
            "unknown property 'Font.Hight' of TEdit"},
        TBadLayout{"UnknownEnumValue", "object Form: TTestForm\n  Position = poCentre\n" + kFields,
                   2, 14, "unknown value 'poCentre'"},
        TBadLayout{"WrongKind", "object Form: TTestForm\n  ClientWidth = '208'\n" + kFields, 2, 17,
                   "bad value for 'ClientWidth' of TTestForm: expected an integer, got a string"},
        TBadLayout{"NotABoolean", "object Form: TTestForm\n  Scaled = Yes\n" + kFields, 2, 12,
                   "unknown value 'Yes' (one of False, True)"},
        TBadLayout{
            "UnknownHandler",
            "object Form: TTestForm\n  object Button1: TButton\n    OnClick = Nope\n  end\nend\n",
            3, 15, "unknown handler 'Nope'"},
        TBadLayout{"UnknownComponent",
                   "object Form: TTestForm\n  object Edit2: TEdit\n  end\nend\n", 2, 10,
                   "unknown component 'Edit2'"},
        TBadLayout{"FieldOfAnotherClass",
                   "object Form: TTestForm\n  object Edit1: TButton\n  end\nend\n", 2, 10,
                   "cannot hold a TButton"},
        TBadLayout{"FieldNeverFilled",
                   "object Form: TTestForm\n  object Edit1: TEdit\n  end\nend\n", 1, 8,
                   "no component in the layout for the field 'Button1'"},
        TBadLayout{"DuplicateName",
                   "object Form: TTestForm\n  object Edit1: TEdit\n  end\n  object Edit1: TEdit\n"
                   "  end\nend\n",
                   4, 10, "a second component named 'Edit1'"},
        TBadLayout{"ColumnsCountCharacters",
                   "object Form: TTestForm\n  Caption = 'ゴシック' x\nend\n", 2, 20,
                   "expected the end of the line after the value, found 'x'"},
        TBadLayout{"HugeInteger", "object Form: TTestForm\n  ClientWidth = 99999999999999999\n", 2,
                   17, "integer out of range"},
        TBadLayout{"CharacterCodeOutOfRange", "object Form: TTestForm\n  Caption = #65536\n", 2, 13,
                   "character code out of range"}),
    [](const testing::TestParamInfo<TBadLayout>& info) { return std::string(info.param.Name); });

// A layout whose reading runs out of memory part-way leaves no component of it behind, and
// reads whole afterwards.
TEST(ReadLayout, AnAllocationFailingPartWayLeavesNothingBuilt) {
  class TLoadedLater final : public TForm {
   public:
    TLoadedLater() : TForm(nullptr) {}
    std::string_view ClassName() const override { return "TTestForm"; }
    void Load() {
      TTableBinder<TLoadedLater> binder(*this, Table());
      ReadLayout(*this, binder, kGood, "test.layout");
    }
    TEdit* Edit1 = nullptr;
    TButton* Button1 = nullptr;
    void Button1Click(TObject*) {}
    static const TFormTable<TLoadedLater>& Table() {
      static const TFormTable<TLoadedLater> table{
          .Fields = {Field<&TLoadedLater::Edit1>("Edit1"),
                     Field<&TLoadedLater::Button1>("Button1")},
          .Handlers = {{"Button1Click", &TLoadedLater::Button1Click}}};
      return table;
    }
  };
  ForEachAllocation([](std::size_t at) {
    TLoadedLater form;
    bool failed = false;
    {
      const TFailingAllocation failing(at);
      try {
        form.Load();
      } catch (const std::bad_alloc&) {
        EXPECT_EQ(form.ComponentCount(), 0) << "failing at " << at;
      }
      failed = failing.Failed();
    }
    if (form.ComponentCount() == 0) {
      form.Load();
    }
    EXPECT_EQ(form.ComponentCount(), 2) << "failing at " << at;
    EXPECT_EQ(form.Edit1, form.FindComponent("Edit1")) << "failing at " << at;
    return failed && !::testing::Test::HasFailure();
  });
}

TEST(ReadLayout, DeeplyNestedObjectsAreRefusedNotOverflowed) {
  std::string text;
  for (int i = 0; i < 100000; ++i) {
    text += "object A: TTestForm\n";
  }
  EXPECT_THROW(TTestForm form(text), ELayoutError);
}

TEST(MainFormLayout, ShippedLayoutBindsEveryControlAndHandler) {
  TForm1 form(nullptr);
  form.AfterConstruction();
  ASSERT_TRUE(form.Memo1 && form.Button1 && form.Edit1 && form.Button2);
  EXPECT_EQ(form.Caption(), MainFormValues::kCaption);
  EXPECT_EQ(form.ClientSize(), MainFormValues::kClient);
  EXPECT_EQ(form.BorderIcons(), 1u << biSystemMenu);
  EXPECT_EQ(form.Color(), clBtnFace);
  EXPECT_EQ(form.Position(), poMainFormCenter);
  EXPECT_FALSE(form.Scaled());
  EXPECT_EQ(form.PixelsPerInch(), 96);
  EXPECT_EQ(form.Font().Name(), MainFormValues::kFormFont);
  EXPECT_EQ(form.Font().Height(), MainFormValues::kFormFontHeight);
  EXPECT_EQ(form.Font().Charset(), SHIFTJIS_CHARSET);

  EXPECT_EQ(form.Edit1->BoundsRect(), MainFormValues::kEdit);
  EXPECT_FALSE(form.Edit1->Ctl3D());
  EXPECT_FALSE(form.Edit1->ParentFont());
  EXPECT_EQ(form.Edit1->Font().Name(), MainFormValues::kControlFont);
  EXPECT_EQ(form.Edit1->Font().Height(), MainFormValues::kEditFontHeight);
  EXPECT_EQ(form.Button1->BoundsRect(), MainFormValues::kButton1);
  EXPECT_EQ(form.Button1->Caption(), u"Button1");
  EXPECT_TRUE(form.Button1->ParentFont());
  EXPECT_EQ(form.Button1->Font(), form.Font());
  EXPECT_EQ(form.Button2->BoundsRect(), MainFormValues::kButton2);
  EXPECT_EQ(form.Memo1->BoundsRect(), MainFormValues::kMemo);
  EXPECT_EQ(form.Memo1->ScrollBars(), ssVertical);
  EXPECT_TRUE(form.Memo1->Ctl3D());

  EXPECT_EQ(form.Edit1->Text(), u"TestStr2");
  EXPECT_EQ(form.Memo1->Lines().Count(), 0);
  form.Button1->Click();
  EXPECT_EQ(form.Memo1->Lines().Text(), u"T\r\nE\r\nS\r\nT\r\nS\r\nT\r\nR\r\n2\r\n");
  form.Button2->Click();
  EXPECT_EQ(form.Memo1->Lines().Text(), u"t\r\ne\r\ns\r\nt\r\ns\r\nt\r\nr\r\n2\r\n");
}

TEST(MainFormLayout, TabOrderFollowsTabOrderNotDeclarationOrder) {
  TForm1 form(nullptr);
  EXPECT_THAT(form.TabList(),
              testing::ElementsAre(form.Edit1, form.Button1, form.Button2, form.Memo1));
}

struct TResizeCase {
  TSize Client;
  TBounds Edit, Memo;
};

TEST(MainFormLayout, ResizingFollowsAnchorsAndAlignment) {
  TForm1 form(nullptr);
  for (const TResizeCase& c : {
           TResizeCase{{300, 400}, {8, 3, 284, 26}, {0, 60, 300, 340}},
           TResizeCase{{208, 259}, {8, 3, 192, 26}, {0, 60, 208, 199}},
           TResizeCase{{100, 90}, {8, 3, 84, 26}, {0, 60, 100, 30}},
           TResizeCase{{10, 20}, {8, 3, 0, 26}, {0, 20, 10, 0}},  // too small: sizes stop at 0
       }) {
    form.ClientResized(c.Client);
    EXPECT_EQ(form.Edit1->BoundsRect(), c.Edit) << c.Client.Width << "x" << c.Client.Height;
    EXPECT_EQ(form.Memo1->BoundsRect(), c.Memo) << c.Client.Width << "x" << c.Client.Height;
    EXPECT_EQ(form.Button1->BoundsRect(), MainFormValues::kButton1);
    EXPECT_EQ(form.Button2->BoundsRect(), MainFormValues::kButton2);
  }
}

TEST(Placement, CentresAndKeepsOffTheDesktopEdges) {
  EXPECT_EQ(CentredPosition({1024, 768}, {224, 290}, {0, 0}), (TPoint{400, 239}));
  EXPECT_EQ(CentredPosition({1025, 769}, {224, 290}, {0, 0}), (TPoint{400, 239}));
  EXPECT_EQ(CentredPosition({200, 200}, {224, 290}, {0, 0}), (TPoint{0, 0}));
  EXPECT_EQ(CentredPosition({1024, 768}, {224, 290}, {500, 300}), (TPoint{500, 300}));
}

// A widget set whose widgets only keep the fonts they are given.
template <class Base>
class TFontRecorder : public Base {
 public:
  explicit TFontRecorder(std::vector<TFont>& Fonts) : FFonts(Fonts) {}
  void SetParent(TControlPeer*) override {}
  void SetBounds(const TBounds&) override {}
  void SetFont(const TFont& Font) override { FFonts.push_back(Font); }
  void SetColor(TColor) override {}
  void SetCtl3D(bool) override {}
  void SetTabOrder(const std::vector<TControlPeer*>&) override {}

 private:
  std::vector<TFont>& FFonts;
};

class TRecordingEdit final : public TFontRecorder<TEditPeer> {
 public:
  using TFontRecorder::TFontRecorder;
  TSharedText Text() const override { return {}; }
  void SetText(const UnicodeString&) override {}
};
class TRecordingButton final : public TFontRecorder<TButtonPeer> {
 public:
  using TFontRecorder::TFontRecorder;
  void SetCaption(const UnicodeString&) override {}
};
class TRecordingForm final : public TFontRecorder<TFormPeer> {
 public:
  using TFontRecorder::TFontRecorder;
  void SetCaption(const UnicodeString&) override {}
  void SetBorderIcons(unsigned) override {}
  void SetClientSize(TSize) override {}
  TSize FrameSize() const override { return {}; }
  TSize ScreenSize() const override { return {}; }
  TPoint DesktopTopLeft() const override { return {}; }
  void MoveFrameTo(TPoint) override {}
  void Show() override {}
  void Close() override {}
};

class TFontWidgetSet final : public TWidgetSet {
 public:
  std::unique_ptr<TEditPeer> CreateEdit(TEdit&) override {
    return std::make_unique<TRecordingEdit>(Edit);
  }
  std::unique_ptr<TButtonPeer> CreateButton(TButton&) override {
    return std::make_unique<TRecordingButton>(Button);
  }
  std::unique_ptr<TMemoPeer> CreateMemo(TMemo&) override { return nullptr; }
  std::unique_ptr<TFormPeer> CreateForm(TForm&) override {
    return std::make_unique<TRecordingForm>(Form);
  }
  std::unique_ptr<TApplicationPeer> CreateApplication(TApplication&) override { return nullptr; }
  std::vector<TFont> Edit, Button, Form;
};

// Each font on the way (the control's default, its parent's, each stored attribute) would
// have the widget look fonts up and load them; the widget gets the one the control ends with.
TEST(ReadLayout, EachWidgetGetsTheFontItsControlEndsWith) {
  TFontWidgetSet widgets;
  SetWidgetSet(&widgets);
  {
    TTestForm form(R"(object Form: TTestForm
  Font.Height = -12
  Font.Name = 'IPAPGothic'
  object Edit1: TEdit
    Font.Height = -13
    Font.Style = [fsBold]
    ParentFont = False
  end
  object Button1: TButton
  end
end
)");
    ASSERT_EQ(widgets.Edit.size(), 1u);
    EXPECT_EQ(widgets.Edit[0], form.Edit1->Font());
    EXPECT_EQ(widgets.Edit[0].Height(), -13);
    EXPECT_EQ(widgets.Edit[0].Name(), u"IPAPGothic") << "the parent's name, kept";
    ASSERT_EQ(widgets.Button.size(), 1u);
    EXPECT_EQ(widgets.Button[0], form.Font());
    ASSERT_FALSE(widgets.Form.empty());
    EXPECT_EQ(widgets.Form.back(), form.Font());

    // Once loaded, a change reaches the widget at once, as does a control made in code.
    form.Edit1->Font().SetHeight(-20);
    ASSERT_EQ(widgets.Edit.size(), 2u);
    EXPECT_EQ(widgets.Edit[1].Height(), -20);
    TButton later(&form);
    later.SetParent(&form);
    EXPECT_EQ(widgets.Button.back(), form.Font());
  }
  SetWidgetSet(nullptr);
}

}  // namespace
