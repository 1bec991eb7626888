#pragma once

#include <QApplication>
#include <QPalette>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/vcl/widgetset.h"
#include "qt_graphics.h"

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
    if (parent) {
      FWidget->show();  // shown with its window
    }
  }
  void SetBounds(const TBounds& b) override {
    FWidget->setGeometry(b.Left, b.Top, b.Width, b.Height);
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
