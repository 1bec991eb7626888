#include "edit_box_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "edit_box.h"

namespace {

class TEditBoxAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
 public:
  explicit TEditBoxAccessible(TEditBox* Box) : QAccessibleWidget(Box, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType Type) override {
    if (Type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (Type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(Type);
  }
  QString text(QAccessible::Text T) const override {
    return T == QAccessible::Value ? Box()->Text() : QAccessibleWidget::text(T);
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
    s.selectableText = true;
    return s;
  }

  void selection(int Index, int* Start, int* End) const override {
    *Start = *End = 0;
    if (Index == 0 && Box()->HasSelection()) {
      *Start = static_cast<int>(Box()->SelectionStart());
      *End = static_cast<int>(Box()->SelectionEnd());
    }
  }
  int selectionCount() const override { return Box()->HasSelection() ? 1 : 0; }
  void addSelection(int Start, int End) override { Box()->SetSelection(Start, End); }
  void removeSelection(int) override { Box()->SetCursorPosition(Box()->CursorPosition()); }
  void setSelection(int, int Start, int End) override { Box()->SetSelection(Start, End); }
  int cursorPosition() const override { return static_cast<int>(Box()->CursorPosition()); }
  void setCursorPosition(int Position) override { Box()->SetCursorPosition(Position); }
  QString text(int Start, int End) const override { return Box()->Text().mid(Start, End - Start); }
  int characterCount() const override { return static_cast<int>(Box()->Text().size()); }
  QRect characterRect(int Offset) const override {
    const QRect r = Box()->CharacterRect(Offset);
    return r.isValid() ? r.translated(Box()->mapToGlobal(QPoint(0, 0))) : QRect();
  }
  int offsetAtPoint(const QPoint& Point) const override {
    return static_cast<int>(Box()->PositionAt(Box()->mapFromGlobal(Point)));
  }
  void scrollToSubstring(int, int End) override { Box()->SetCursorPosition(End); }
  QString attributes(int, int* Start, int* End) const override {
    *Start = 0;
    *End = characterCount();
    return {};
  }

  void deleteText(int Start, int End) override { Box()->Remove(Start, End); }
  void insertText(int Offset, const QString& Text) override {
    Box()->SetCursorPosition(Offset);
    Box()->Insert(Text);
  }
  void replaceText(int Start, int End, const QString& Text) override {
    Box()->SetSelection(Start, End);
    Box()->Insert(Text);
  }

 private:
  TEditBox* Box() const { return static_cast<TEditBox*>(widget()); }
};

}  // namespace

QAccessibleInterface* EditBoxAccessible(const QString&, QObject* Object) {
  auto* box = dynamic_cast<TEditBox*>(Object);
  return box ? new TEditBoxAccessible(box) : nullptr;
}

void InstallEditBoxAccessible() {
  static const bool installed = (QAccessible::installFactory(EditBoxAccessible), true);
  (void)installed;
}
