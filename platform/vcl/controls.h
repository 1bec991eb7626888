#pragma once

#include <memory>
#include <vector>

#include "classes.h"
#include "geometry.h"
#include "graphics.h"

class TControlPeer;
class TWinControl;

enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = unsigned;  // bits by TAnchorKind
constexpr TAnchors AnchorSet(std::initializer_list<TAnchorKind> Kinds) {
  TAnchors bits = 0;
  for (TAnchorKind k : Kinds) {
    bits |= 1u << k;
  }
  return bits;
}
constexpr bool HasAnchor(TAnchors Anchors, TAnchorKind Kind) {
  return (Anchors >> Kind) & 1u;
}

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Where a control stands against its parent's client area when the parent is resized:
// anchored edges keep their distance to the parent's edges; aligned controls dock.
TBounds AnchoredBounds(const TBounds& Origin, TSize OriginParent, TAnchors Anchors, TSize Parent);

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* AOwner);
  ~TControl() override;

  TWinControl* Parent() const { return FParent; }
  void SetParent(TWinControl* Parent);
  bool SetParentComponent(TComponent& Parent) override;

  int Left() const { return FBounds.Left; }
  int Top() const { return FBounds.Top; }
  int Width() const { return FBounds.Width; }
  int Height() const { return FBounds.Height; }
  const TBounds& BoundsRect() const { return FBounds; }
  void SetLeft(int Value) { SetBounds({Value, Top(), Width(), Height()}); }
  void SetTop(int Value) { SetBounds({Left(), Value, Width(), Height()}); }
  void SetWidth(int Value) { SetBounds({Left(), Top(), Value, Height()}); }
  void SetHeight(int Value) { SetBounds({Left(), Top(), Width(), Value}); }
  // Bounds in the parent's client area; they become the origin the anchors keep.
  virtual void SetBounds(const TBounds& Bounds);

  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);

  TFont& Font() { return FFont; }
  const TFont& Font() const { return FFont; }
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);

  bool SetProperty(std::string_view Name, const TLayoutValue& Value,
                   TLayoutBinder& Binder) override;
  void Loaded() override;

  TControlPeer* Peer() const { return FPeer.get(); }

 protected:
  // Derived constructors give the control its widget, when a widget set is installed.
  void SetPeer(std::unique_ptr<TControlPeer> Peer);
  // Places the control without moving its anchor origin.
  void PlaceBounds(const TBounds& Bounds);
  // Destroys the widget early, before the base class's members, children first.
  void DestroyPeer();
  virtual void FontChanged();

 private:
  friend class TWinControl;

  TWinControl* FParent = nullptr;
  TBounds FBounds;
  TBounds FOrigin;
  TSize FOriginParent;
  TAnchors FAnchors = AnchorSet({akLeft, akTop});
  TAlign FAlign = alNone;
  TFont FFont;
  bool FParentFont = true;
  bool FFontPending = false;  // changed while loading: the widget gets it at Loaded
  TColor FColor = clWindow;
  std::unique_ptr<TControlPeer> FPeer;
};

class TWinControl : public TControl {
 public:
  using TControl::TControl;
  ~TWinControl() override;

  int TabOrder() const { return FTabOrder; }
  void SetTabOrder(int Value);
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool ParentCtl3D() const { return FParentCtl3D; }
  void SetParentCtl3D(bool Value);

  const std::vector<TControl*>& Controls() const { return FControls; }
  // The child controls that take the focus, in the order Tab moves through them.
  std::vector<TWinControl*> TabList() const;

  virtual TSize ClientSize() const { return {Width(), Height()}; }
  // Places every child by its alignment and anchors in the current client area.
  void AlignControls();

  bool SetProperty(std::string_view Name, const TLayoutValue& Value,
                   TLayoutBinder& Binder) override;
  void Loaded() override;

 protected:
  void FontChanged() override;
  virtual void Ctl3DChanged();
  // Hands the tab order to the widgets.
  void UpdateTabOrder();

 private:
  friend class TControl;
  std::vector<TControl*> FControls;
  int FTabOrder = -1;
  bool FCtl3D = true;
  bool FParentCtl3D = true;
};
