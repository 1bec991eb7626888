#include "classes.h"

#include <string>

TComponent::TComponent(TComponent* AOwner)
    : FOwner(AOwner), FLoading(AOwner != nullptr && AOwner->Loading()) {
  if (FOwner) {
    FOwner->FComponents.push_back(this);
  }
}

TComponent::~TComponent() {
  DestroyComponents();
  if (FOwner) {
    std::erase(FOwner->FComponents, this);
  }
}

void TComponent::DestroyComponents() {
  while (!FComponents.empty()) {
    delete FComponents.back();  // removes itself from the list
  }
}

TComponent* TComponent::FindComponent(std::string_view Name) const {
  for (TComponent* c : FComponents) {
    if (c->FName == Name) {
      return c;
    }
  }
  return nullptr;
}

bool TComponent::SetProperty(std::string_view, const TLayoutValue&, TLayoutBinder&) {
  return false;
}

UnicodeString TStrings::Text() const {
  UnicodeString text;
  const int count = Count();
  for (int i = 0; i < count; ++i) {
    text += Strings(i);
    text += u"\r\n";
  }
  return text;
}

void TStrings::BeginUpdate() {
  if (FUpdateCount++ == 0) {
    SetUpdateState(true);
  }
}

void TStrings::EndUpdate() {
  // An unmatched EndUpdate must not leave the counter below zero, where the next
  // BeginUpdate would no longer stop the redrawing.
  if (FUpdateCount == 0) {
    return;
  }
  if (--FUpdateCount == 0) {
    SetUpdateState(false);
  }
}

void TStrings::IndexError(int Index) {
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

UnicodeString TStringList::Strings(int Index) const {
  if (Index < 0 || Index >= Count()) {
    IndexError(Index);
  }
  const auto i = static_cast<std::size_t>(Index);
  const std::size_t start = i == 0 ? 0 : FEnds[i - 1];
  return FText.substr(start, FEnds[i] - start);
}

int TStringList::Add(const UnicodeString& S) {
  FEnds.push_back(FText.size() + S.size());
  try {
    FText += S;
  } catch (...) {
    FEnds.pop_back();  // a failed Add leaves the list as it was
    throw;
  }
  return Count() - 1;
}
