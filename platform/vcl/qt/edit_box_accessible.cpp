/*
 * Translates Qt's accessibility calls into the edit box's public methods. Qt hands each object to
 * the factory, which answers for edit boxes alone; a client then reaches the text interfaces
 * through interface_cast. The adapter keeps no text, caret or selection of its own, so each answer
 * is read from the widget at the time of the call. Edits go through Insert and Remove, the same
 * way as the user's keys.
 */
#include "edit_box_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "edit_box.h"

namespace {

class TEditBoxAccessible final : public QAccessibleWidget,
                                 public QAccessibleTextInterface,
                                 public QAccessibleEditableTextInterface {
 public:
  explicit TEditBoxAccessible(TEditBox* box) : QAccessibleWidget(box, QAccessible::EditableText) {}

  // Each interface is a separate base at its own address, so the cast to that base must come
  // before the pointer turns into void*.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) {
      return static_cast<QAccessibleTextInterface*>(this);
    }
    if (type == QAccessible::EditableTextInterface) {
      return static_cast<QAccessibleEditableTextInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text t) const override {
    return t == QAccessible::Value ? Box()->Text() : QAccessibleWidget::text(t);
  }
  void setText(QAccessible::Text t, const QString& text) override {
    if (t == QAccessible::Value) {
      // Selecting everything and inserting over it keeps the change an ordinary edit, where
      // SetText would forget the history.
      Box()->SelectAll();
      Box()->Insert(text);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = true;
    s.selectableText = true;
    return s;
  }

  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index == 0 && Box()->HasSelection()) {
      *start = static_cast<int>(Box()->SelectionStart());
      *end = static_cast<int>(Box()->SelectionEnd());
    }
  }
  int selectionCount() const override { return Box()->HasSelection() ? 1 : 0; }
  void addSelection(int start, int end) override { Box()->SetSelection(start, end); }
  void removeSelection(int) override { Box()->SetCursorPosition(Box()->CursorPosition()); }
  void setSelection(int, int start, int end) override { Box()->SetSelection(start, end); }
  int cursorPosition() const override { return static_cast<int>(Box()->CursorPosition()); }
  void setCursorPosition(int position) override { Box()->SetCursorPosition(position); }
  // The interface gives an end, mid takes a length: 2 to 5 becomes mid(2, 3).
  QString text(int start, int end) const override { return Box()->Text().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(Box()->Text().size()); }
  // The box answers in its own coordinates and Qt expects the screen's. An invalid rectangle is
  // returned empty, not moved.
  QRect characterRect(int offset) const override {
    const QRect r = Box()->CharacterRect(offset);
    return r.isValid() ? r.translated(Box()->mapToGlobal(QPoint(0, 0))) : QRect();
  }
  int offsetAtPoint(const QPoint& point) const override {
    return static_cast<int>(Box()->PositionAt(Box()->mapFromGlobal(point)));
  }
  // The view follows the caret, so scrolling moves the caret to the end of the range.
  void scrollToSubstring(int, int end) override { Box()->SetCursorPosition(end); }
  // The whole text is one run without attributes: for five units, 0 to 5.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  void deleteText(int start, int end) override { Box()->Remove(start, end); }
  void insertText(int offset, const QString& text) override {
    Box()->SetCursorPosition(offset);
    Box()->Insert(text);
  }
  void replaceText(int start, int end, const QString& text) override {
    Box()->SetSelection(start, end);
    Box()->Insert(text);
  }

 private:
  // The cast holds because the constructor takes only a TEditBox.
  TEditBox* Box() const { return static_cast<TEditBox*>(widget()); }
};

}  // namespace

QAccessibleInterface* EditBoxAccessible(const QString&, QObject* object) {
  auto* box = dynamic_cast<TEditBox*>(object);
  // Null tells Qt to try its other factories.
  return box ? new TEditBoxAccessible(box) : nullptr;
}

void InstallEditBoxAccessible() {
  // The comma yields a value to initialise the static, since installFactory returns none.
  static const bool installed = (QAccessible::installFactory(EditBoxAccessible), true);
  (void)installed;
}
