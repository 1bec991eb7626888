#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <algorithm>
#include <cstddef>
#include <limits>

// What assistive tools see alike of the program's two text widgets (TBox): an editable text,
// one line or many, with one selection at the most, whose value is set as a paste over all of
// it. Each widget's interface reads its own text.
template <typename TBox>
class TTextAccessible : public QAccessibleWidget,
                        public QAccessibleTextInterface,
                        public QAccessibleEditableTextInterface {
 public:
  TTextAccessible(TBox* Box, bool MultiLine)
      : QAccessibleWidget(Box, QAccessible::EditableText), FMultiLine(MultiLine) {}

  void* interface_cast(QAccessible::InterfaceType Type) override {
    if (Type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (Type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(Type);
  }
  void setText(QAccessible::Text T, const QString& Text) override {
    if (T == QAccessible::Value) {
      Box()->SelectAll();
      Box()->Insert(Text);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.multiLine = FMultiLine;
    s.selectableText = true;
    return s;
  }
  void selection(int Index, int* Start, int* End) const override {
    *Start = *End = 0;
    if (Index == 0 && Box()->HasSelection()) {
      *Start = Offset(Box()->SelectionStart());
      *End = Offset(Box()->SelectionEnd());
    }
  }
  int selectionCount() const override { return Box()->HasSelection() ? 1 : 0; }

 protected:
  TBox* Box() const { return static_cast<TBox*>(widget()); }
  // A position as a tool's offset, which stops at the largest int.
  static int Offset(std::ptrdiff_t Position) {
    return static_cast<int>(std::min<std::ptrdiff_t>(Position, std::numeric_limits<int>::max()));
  }

 private:
  bool FMultiLine;
};
