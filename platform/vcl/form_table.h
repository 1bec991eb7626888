/*
 * Connects the names in a form's layout to the form's C++ members. A table pairs names with
 * component fields and handler methods, and Field makes such an entry from a member pointer.
 * TTableBinder searches the table while the layout is read and remembers the fields it has filled,
 * so that UnboundFields can name the rest at the end.
 */
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "classes.h"
#include "layout_value.h"

// The member-pointer traits behind Field below.
template <class M>
struct TFieldTraits;
// Splits a member pointer into form class and component class; a member that is not a pointer
// matches no definition and fails to compile.
template <class F, class T>
struct TFieldTraits<T * F::*> {
  using Form = F;
  using Type = T;
};

// The table that binds a form's layout to its code: component fields and handlers by name.
template <class F>
struct TFormTable {
  struct TField {
    std::string_view Name;
    // False when the component is not of the field's class.
    bool (*Bind)(F& Form, TComponent& Component);
  };
  struct THandler {
    std::string_view Name;
    void (F::*Method)(TObject* Sender);
  };
  std::vector<TField> Fields;
  std::vector<THandler> Handlers;
};

template <auto Member>
typename TFormTable<typename TFieldTraits<decltype(Member)>::Form>::TField Field(
    std::string_view Name) {
  using Traits = TFieldTraits<decltype(Member)>;
  // Member is a template argument, so the lambda captures nothing and converts to the plain
  // function pointer Bind. After a failed cast the field holds null.
  return {Name, [](typename Traits::Form& form, TComponent& component) {
            auto* typed = dynamic_cast<typename Traits::Type*>(&component);
            form.*Member = typed;
            return typed != nullptr;
          }};
}

template <class F>
class TTableBinder final : public TLayoutBinder {
 public:
  TTableBinder(F& Form, const TFormTable<F>& Table) : FForm(Form), FTable(Table) {}

  TNotifyEvent Method(std::string_view Name) override {
    for (const auto& h : FTable.Handlers) {
      if (h.Name == Name) {
        // The event copies the form's address and the method, so it may outlive this binder but
        // not the form.
        return [form = &FForm, method = h.Method](TObject* Sender) { (form->*method)(Sender); };
      }
    }
    throw EPropertyValue("unknown handler '" + std::string(Name) + "' of " +
                         std::string(FForm.ClassName()));
  }

  void BindField(std::string_view Name, TComponent& Component) override {
    for (const auto& f : FTable.Fields) {
      if (f.Name != Name) {
        continue;
      }
      if (!f.Bind(FForm, Component)) {
        throw EPropertyValue("the field '" + std::string(Name) + "' of " +
                             std::string(FForm.ClassName()) + " cannot hold a " +
                             std::string(Component.ClassName()));
      }
      // Recorded after a successful Bind, as UnboundFields reads this set.
      FBound.insert(std::string(Name));
      return;
    }
    throw EPropertyValue("unknown component '" + std::string(Name) +
                         "': " + std::string(FForm.ClassName()) + " has no field of that name");
  }

  std::vector<std::string> UnboundFields() const override {
    std::vector<std::string> unbound;
    for (const auto& f : FTable.Fields) {
      if (!FBound.contains(std::string(f.Name))) {
        unbound.emplace_back(f.Name);
      }
    }
    return unbound;
  }

 private:
  F& FForm;
  // Held by reference, so the table must outlive the binder.
  const TFormTable<F>& FTable;
  std::set<std::string> FBound;
};
