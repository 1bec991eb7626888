#pragma once

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QRect>
#include <QVariant>
#include <QWidget>
#include <vector>

#include "platform/vcl/widgetset.h"
#include "qt_graphics.h"

// Puts a control's widget at its bounds, which the class library counts from the parent's left
// edge; in a parent laid out right to left (-reverse) they are counted from its right edge, so
// the whole window is mirrored. The bounds are kept on the widget to place it again when the
// parent's width changes.
inline void PlaceWidget(QWidget* Widget, const QRect& Bounds) {
  Widget->setProperty("vclBounds", Bounds);
  const QWidget* parent = Widget->parentWidget();
  const int left = parent != nullptr && parent->isRightToLeft()
                       ? parent->width() - Bounds.x() - Bounds.width()
                       : Bounds.x();
  Widget->setGeometry(left, Bounds.y(), Bounds.width(), Bounds.height());
}

// Places each child of a widget again after its width has changed.
inline void PlaceChildren(QWidget* Parent) {
  for (QObject* child : Parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (widget != nullptr && !widget->isWindow()) {
      const QVariant bounds = widget->property("vclBounds");
      if (bounds.isValid()) {
        PlaceWidget(widget, bounds.toRect());
      }
    }
  }
}

// What every peer of the backend has: the widget it shows its control in.
class TQtWidgetHolder {
 public:
  virtual ~TQtWidgetHolder() = default;
  virtual QWidget* Widget() const = 0;
};

template <class Base, class W>
class TQtControlPeer : public Base, public TQtWidgetHolder {
 public:
  explicit TQtControlPeer(W* widget) : FWidget(widget) {}
  ~TQtControlPeer() override { delete FWidget.data(); }  // unless its parent's went first
  QWidget* Widget() const override { return FWidget.data(); }

  void SetParent(TControlPeer* Parent) override {
    auto* parent = Parent ? dynamic_cast<TQtWidgetHolder*>(Parent) : nullptr;
    FWidget->setParent(parent ? parent->Widget() : nullptr);
    if (const QVariant bounds = FWidget->property("vclBounds"); bounds.isValid()) {
      PlaceWidget(FWidget, bounds.toRect());
    }
    if (parent) {
      FWidget->show();  // shown with its window
    }
  }
  void SetBounds(const TBounds& b) override {
    PlaceWidget(FWidget, QRect(b.Left, b.Top, b.Width, b.Height));
  }
  void SetFont(const TFont& font) override {
    FWidget->setFont(ToQFont(font));
    QPalette palette = FWidget->palette();
    const QColor text = ToQColor(font.Color(), QApplication::palette());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    FWidget->setPalette(palette);
  }
  void SetColor(TColor color) override {
    QPalette palette = FWidget->palette();
    palette.setColor(ColorRole(), ToQColor(color, QApplication::palette()));
    FWidget->setPalette(palette);
  }
  void SetCtl3D(bool) override {}
  void SetTabOrder(const std::vector<TControlPeer*>& chain) override {
    FTabChain.clear();
    for (TControlPeer* peer : chain) {
      FTabChain.push_back(dynamic_cast<TQtWidgetHolder*>(peer)->Widget());
    }
    for (std::size_t i = 0; i + 1 < FTabChain.size(); ++i) {
      QWidget::setTabOrder(FTabChain[i], FTabChain[i + 1]);
    }
  }

 protected:
  virtual QPalette::ColorRole ColorRole() const { return QPalette::Base; }
  QPointer<W> FWidget;
  std::vector<QPointer<QWidget>> FTabChain;
};
