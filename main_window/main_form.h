#pragma once

#include "platform/vcl/form_table.h"
#include "platform/vcl/forms.h"
#include "platform/vcl/stdctrls.h"

// The program's window: the text to list, a button for each direction, and the listing.
class TForm1 : public TForm {
 public:
  explicit TForm1(TComponent* AOwner);
  std::string_view ClassName() const override { return "TForm1"; }

  // Bound by the layout, owned by the form.
  TMemo* Memo1 = nullptr;
  TButton* Button1 = nullptr;
  TEdit* Edit1 = nullptr;
  TButton* Button2 = nullptr;

  void Button1Click(TObject* Sender);
  void FormCreate(TObject* Sender);
  void Button2Click(TObject* Sender);

  static const TFormTable<TForm1>& Table();

 protected:
  // For builds that give the form another layout.
  TForm1(TComponent* AOwner, std::string_view Layout, std::string_view LayoutName);
};

extern TForm1* Form1;

// The layout compiled into the program.
std::string_view MainFormLayout();
