/*
 * Adapts an edit box to Qt's accessibility interfaces. The adapter keeps no text or caret itself:
 * each query and edit goes through Box(), with offsets counted in QString units of the whole text.
 * Qt obtains it from the factory at the end, once that is installed.
 */
#include "edit_box_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "edit_box.h"
#include "text_accessible.h"

namespace {

class TEditBoxAccessible final : public TTextAccessible<TEditBox> {
 public:
  explicit TEditBoxAccessible(TEditBox* Box) : TTextAccessible(Box, false) {}

  // Only Value is the box's content; other kinds, such as the name, come from the base class.
  QString text(QAccessible::Text T) const override {
    return T == QAccessible::Value ? Box()->Text() : QAccessibleWidget::text(T);
  }
  void addSelection(int Start, int End) override { Box()->SetSelection(Start, End); }
  // Placing the caret where it already stands, without selecting, collapses the selection.
  void removeSelection(int) override { Box()->SetCursorPosition(Box()->CursorPosition()); }
  void setSelection(int, int Start, int End) override { Box()->SetSelection(Start, End); }
  int cursorPosition() const override { return static_cast<int>(Box()->CursorPosition()); }
  void setCursorPosition(int Position) override { Box()->SetCursorPosition(Position); }
  QString text(int Start, int End) const override { return Box()->Text().mid(Start, End - Start); }
  int characterCount() const override { return static_cast<int>(Box()->Text().size()); }
  // The box answers in its own coordinates, so a valid rectangle is moved to screen ones.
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
  // Insert works at the caret, so the caret must move first.
  void insertText(int Offset, const QString& Text) override {
    Box()->SetCursorPosition(Offset);
    Box()->Insert(Text);
  }
  // Insert replaces the selection, so selecting the range first makes this one edit.
  void replaceText(int Start, int End, const QString& Text) override {
    Box()->SetSelection(Start, End);
    Box()->Insert(Text);
  }
};

}  // namespace

QAccessibleInterface* EditBoxAccessible(const QString&, QObject* Object) {
  // Null for any other class lets Qt try its other factories.
  auto* box = dynamic_cast<TEditBox*>(Object);
  return box ? new TEditBoxAccessible(box) : nullptr;
}

void InstallEditBoxAccessible() {
  // The static's initializer runs once; the comma gives it a value.
  static const bool installed = (QAccessible::installFactory(EditBoxAccessible), true);
  (void)installed;
}
