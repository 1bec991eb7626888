/*
 * Keeps a control's bounds, font and colour in fields and passes them to its peer when there is
 * one, so they can be set before the widget exists. SetBounds records the place and the parent's
 * size as the origin for anchoring; PlaceBounds then moves the widget and lays out its children
 * from their own origins. Font and 3D settings flow down to the children that still follow their
 * parent. While a layout loads, the font is held back until Loaded, which also repeats the
 * alignment and tab order.
 */
#include "controls.h"

#include <algorithm>

#include "layout_value.h"
#include "widgetset.h"

// Works from the original place and the change in the parent's size. If the parent widens from 200
// to 260, dw is 60: a control anchored left and right gets 60 wider, one anchored only right moves
// 60 to the right, and one anchored to neither moves 30.
TBounds AnchoredBounds(const TBounds& Origin, TSize OriginParent, TAnchors Anchors, TSize Parent) {
  TBounds b = Origin;
  const int dw = Parent.Width - OriginParent.Width;
  const int dh = Parent.Height - OriginParent.Height;
  if (HasAnchor(Anchors, akRight)) {
    (HasAnchor(Anchors, akLeft) ? b.Width : b.Left) += dw;
  } else if (!HasAnchor(Anchors, akLeft)) {
    b.Left += dw / 2;  // neither edge: the centre keeps its place
  }
  if (HasAnchor(Anchors, akBottom)) {
    (HasAnchor(Anchors, akTop) ? b.Height : b.Top) += dh;
  } else if (!HasAnchor(Anchors, akTop)) {
    b.Top += dh / 2;
  }
  b.Width = std::max(b.Width, 0);
  b.Height = std::max(b.Height, 0);
  return b;
}

TControl::TControl(TComponent* AOwner) : TComponent(AOwner) {
  // Any change to the font ends its link with the parent's font, so code that copies the parent's
  // font sets FParentFont again afterwards.
  FFont.OnChange = [this] {
    FParentFont = false;  // a font of its own from now on
    FontChanged();
  };
}

TControl::~TControl() {
  SetParent(nullptr);
  DestroyPeer();
}

void TControl::DestroyPeer() {
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    // The children's peers go before this one. FParent is cleared directly because SetParent would
    // erase from the list being walked.
    for (TControl* child : self->FControls) {
      child->FParent = nullptr;
      child->DestroyPeer();
    }
    self->FControls.clear();
  }
  FPeer.reset();
}

void TControl::SetPeer(std::unique_ptr<TControlPeer> Peer) {
  FPeer = std::move(Peer);
  if (!FPeer) {
    return;
  }
  // A new peer knows nothing of what was set earlier, so it is given the stored state here.
  FPeer->SetBounds(FBounds);
  FontChanged();
  FPeer->SetColor(FColor);
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    FPeer->SetCtl3D(self->Ctl3D());
  }
}

void TControl::SetParent(TWinControl* Parent) {
  if (Parent == FParent) {
    return;
  }
  if (FParent) {
    // The old parent forgets the control before its tab order is rebuilt, so the chain no longer
    // includes it.
    std::erase(FParent->FControls, this);
    FParent->UpdateTabOrder();
  }
  FParent = Parent;
  if (FPeer) {
    FPeer->SetParent(Parent ? Parent->Peer() : nullptr);
  }
  if (!Parent) {
    return;
  }
  Parent->FControls.push_back(this);
  if (auto* self = dynamic_cast<TWinControl*>(this); self && self->FTabOrder < 0) {
    // A negative order means none was given. The control is already in the list, so the third
    // windowed child gets 3 - 1 = 2.
    self->FTabOrder = static_cast<int>(Parent->TabList().size()) - 1;
  }
  if (FParentFont) {
    FFont.Assign(Parent->Font());
    FParentFont = true;
  }
  if (auto* self = dynamic_cast<TWinControl*>(this); self && self->FParentCtl3D) {
    self->FCtl3D = Parent->Ctl3D();
    self->Ctl3DChanged();
  }
  // Same bounds, but the origin must now be measured against the new parent's client size.
  SetBounds(FBounds);
  Parent->UpdateTabOrder();
}

void TControl::SetBounds(const TBounds& Bounds) {
  // This pair is the base for all later anchoring, and it changes only here, not when the parent's
  // size moves the control.
  FOrigin = Bounds;
  FOriginParent = FParent ? FParent->ClientSize() : TSize{};
  if (FParent && FAlign != alNone) {
    // An aligned control does not choose its own place: the parent lays out all its children, this
    // one included.
    FParent->AlignControls();
  } else {
    PlaceBounds(Bounds);
  }
}

void TControl::PlaceBounds(const TBounds& Bounds) {
  // FOrigin is left alone, so repeated resizing starts from the same base and the rounding in dw /
  // 2 does not add up.
  FBounds = Bounds;
  if (FPeer) {
    FPeer->SetBounds(Bounds);
  }
  if (auto* self = dynamic_cast<TWinControl*>(this)) {
    self->AlignControls();
  }
}

void TControl::SetAnchors(TAnchors Value) {
  FAnchors = Value;
  SetBounds(FBounds);  // the anchors keep the distances as they are now
}

void TControl::SetAlign(TAlign Value) {
  FAlign = Value;
  SetBounds(FBounds);
}

void TControl::SetParentFont(bool Value) {
  FParentFont = Value;
  if (Value && FParent) {
    FFont.Assign(FParent->Font());
    FParentFont = true;
  }
}

void TControl::SetColor(TColor Value) {
  FColor = Value;
  if (FPeer) {
    FPeer->SetColor(Value);
  }
}

void TControl::FontChanged() {
  // While a layout is read, a control's font changes several times (its default, its
  // parent's, then each stored attribute); each would have the widget look up and load fonts
  // it never draws with. The widget gets the font it ends with, once.
  if (Loading()) {
    FFontPending = true;
  } else if (FPeer) {
    FPeer->SetFont(FFont);
  }
}

bool TControl::SetParentComponent(TComponent& Parent) {
  auto* parent = dynamic_cast<TWinControl*>(&Parent);
  if (parent) {
    SetParent(parent);
  }
  return parent != nullptr;
}

void TControl::Loaded() {
  if (FFontPending) {
    // Loading has ended by now, so FontChanged reaches the peer instead of setting the flag again.
    FFontPending = false;
    FontChanged();
  }
}

bool TControl::SetProperty(std::string_view Name, const TLayoutValue& Value,
                           TLayoutBinder& Binder) {
  if (Name == "Left") {
    SetLeft(IntegerValue(Value));
  } else if (Name == "Top") {
    SetTop(IntegerValue(Value));
  } else if (Name == "Width") {
    SetWidth(IntegerValue(Value));
  } else if (Name == "Height") {
    SetHeight(IntegerValue(Value));
  } else if (Name == "Anchors") {
    SetAnchors(SetValue(Value, TNames<TAnchorKind>{
                                   {"akLeft", akLeft},
                                   {"akTop", akTop},
                                   {"akRight", akRight},
                                   {"akBottom", akBottom},
                               }));
  } else if (Name == "Align") {
    SetAlign(EnumValue(Value, TNames<TAlign>{{"alNone", alNone},
                                             {"alTop", alTop},
                                             {"alBottom", alBottom},
                                             {"alLeft", alLeft},
                                             {"alRight", alRight},
                                             {"alClient", alClient}}));
  } else if (Name == "Color") {
    SetColor(ColorValue(Value));
  } else if (Name == "ParentFont") {
    SetParentFont(BooleanValue(Value));
  } else if (Name.starts_with("Font.")) {
    // The prefix is five characters long, so "Font.Name" reaches the font as "Name".
    return FFont.SetProperty(Name.substr(5), Value);
  } else {
    return TComponent::SetProperty(Name, Value, Binder);
  }
  return true;
}

TWinControl::~TWinControl() = default;

std::vector<TWinControl*> TWinControl::TabList() const {
  std::vector<TWinControl*> list;
  for (TControl* c : FControls) {
    if (auto* w = dynamic_cast<TWinControl*>(c)) {
      list.push_back(w);
    }
  }
  // The sort is stable, so children with equal tab orders keep the order in which they joined the
  // parent.
  std::stable_sort(list.begin(), list.end(), [](const TWinControl* a, const TWinControl* b) {
    return a->FTabOrder < b->FTabOrder;
  });
  return list;
}

void TWinControl::SetTabOrder(int Value) {
  FTabOrder = Value;
  if (Parent()) {
    Parent()->UpdateTabOrder();
  }
}

void TWinControl::UpdateTabOrder() {
  if (!Peer()) {
    return;
  }
  std::vector<TControlPeer*> chain;
  for (TWinControl* w : TabList()) {
    if (w->Peer()) {
      chain.push_back(w->Peer());
    }
  }
  Peer()->SetTabOrder(chain);
}

void TWinControl::SetCtl3D(bool Value) {
  // A value set directly stops later changes in the parent from replacing it.
  FParentCtl3D = false;
  FCtl3D = Value;
  Ctl3DChanged();
}

void TWinControl::SetParentCtl3D(bool Value) {
  FParentCtl3D = Value;
  if (Value && Parent()) {
    FCtl3D = Parent()->Ctl3D();
    Ctl3DChanged();
  }
}

void TWinControl::Ctl3DChanged() {
  if (Peer()) {
    Peer()->SetCtl3D(FCtl3D);
  }
  for (TControl* c : FControls) {
    // A child with its own setting is skipped, and so is everything below it.
    if (auto* w = dynamic_cast<TWinControl*>(c); w && w->FParentCtl3D) {
      w->FCtl3D = FCtl3D;
      w->Ctl3DChanged();
    }
  }
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl* c : FControls) {
    if (c->FParentFont) {
      c->FFont.Assign(Font());
      // The child's OnChange clears this flag when the copy changes its font; without setting it
      // again the child would follow the parent only once.
      c->FParentFont = true;
    }
  }
}

void TWinControl::AlignControls() {
  const TSize client = ClientSize();
  int left = 0;
  int top = 0;
  int right = client.Width;
  int bottom = client.Height;
  // Top and bottom bands take the full width first, the sides share the height left, and alClient
  // gets the rest. In a 400 by 300 area, a top band 50 high and a left band 100 wide leave the
  // client control at left 100, top 50, 300 wide and 250 high.
  for (TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
    for (TControl* c : FControls) {
      if (c->FAlign != align) {
        continue;
      }
      // Only the thickness is used from this: the height for top and bottom, the width for left
      // and right.
      TBounds b = AnchoredBounds(c->FOrigin, c->FOriginParent, c->FAnchors, client);
      switch (align) {
        case alTop:
          b = {left, top, right - left, b.Height};
          top += b.Height;
          break;
        case alBottom:
          b = {left, bottom - b.Height, right - left, b.Height};
          bottom -= b.Height;
          break;
        case alLeft:
          b = {left, top, b.Width, bottom - top};
          left += b.Width;
          break;
        case alRight:
          b = {right - b.Width, top, b.Width, bottom - top};
          right -= b.Width;
          break;
        default:
          b = {left, top, right - left, bottom - top};
          break;
      }
      // Bands that together exceed the client area leave a negative remainder, which becomes an
      // empty size.
      b.Width = std::max(b.Width, 0);
      b.Height = std::max(b.Height, 0);
      // SetBounds would call AlignControls again for an aligned child and never finish.
      c->PlaceBounds(b);
    }
  }
  // Unaligned children follow their anchors against the whole client area, not what the bands left
  // over.
  for (TControl* c : FControls) {
    if (c->FAlign == alNone) {
      c->PlaceBounds(AnchoredBounds(c->FOrigin, c->FOriginParent, c->FAnchors, client));
    }
  }
}

bool TWinControl::SetProperty(std::string_view Name, const TLayoutValue& Value,
                              TLayoutBinder& Binder) {
  if (Name == "TabOrder") {
    const int order = IntegerValue(Value);
    // Negative values are refused because SetParent reads them as no order given yet.
    if (order < 0) {
      throw EPropertyValue("a tab order is 0 or more");
    }
    SetTabOrder(order);
  } else if (Name == "Ctl3D") {
    SetCtl3D(BooleanValue(Value));
  } else if (Name == "ParentCtl3D") {
    SetParentCtl3D(BooleanValue(Value));
  } else {
    return TControl::SetProperty(Name, Value, Binder);
  }
  return true;
}

void TWinControl::Loaded() {
  TControl::Loaded();
  AlignControls();
  UpdateTabOrder();
}
