#include "main_form.h"

#include "case_listing/case_listing.h"

TForm1* Form1 = nullptr;

const TFormTable<TForm1>& TForm1::Table() {
  // Built on the first call and shared by every form of this class.
  static const TFormTable<TForm1> table{
      .Fields = {Field<&TForm1::Memo1>("Memo1"), Field<&TForm1::Button1>("Button1"),
                 Field<&TForm1::Edit1>("Edit1"), Field<&TForm1::Button2>("Button2")},
      .Handlers = {{"Button1Click", &TForm1::Button1Click},
                   {"FormCreate", &TForm1::FormCreate},
                   {"Button2Click", &TForm1::Button2Click}},
  };
  return table;
}

TForm1::TForm1(TComponent* AOwner) : TForm1(AOwner, MainFormLayout(), "main_form.layout") {}

TForm1::TForm1(TComponent* AOwner, std::string_view Layout, std::string_view LayoutName)
    : TForm(AOwner) {
  TTableBinder<TForm1> binder(*this, Table());
  ReadLayout(*this, binder, Layout, LayoutName);
}

void TForm1::FormCreate(TObject*) {
  Edit1->SetText(u"TestStr2");
}

// The text read from the edit box is a copy to the listing, shared with the box's storage: the
// box copies it before it changes, so no unit is copied to read it.
void TForm1::Button1Click(TObject*) {
  const TSharedText text = Edit1->Text();
  FillCaseLines(text, cdUpper, Memo1->Lines());
}

void TForm1::Button2Click(TObject*) {
  const TSharedText text = Edit1->Text();
  FillCaseLines(text, cdLower, Memo1->Lines());
}
