/*
 * Claims a key for a text widget while the toolkit is still offering it as a possible shortcut:
 * accepting the override makes the toolkit deliver it to the widget as an ordinary key press.
 */
#include "text_shortcuts.h"

#include <QKeyEvent>
#include <algorithm>
#include <initializer_list>

#include "text_rules.h"

bool TakeShortcutOverride(QEvent* Event, TTextKeys Keys) {
  if (Event->type() != QEvent::ShortcutOverride) {
    return false;
  }
  auto* key = static_cast<QKeyEvent*>(Event);
  // Standard bindings are matched with their modifiers, but plain key codes are compared without
  // them, so Ctrl+Left counts as Left and stays with the widget too.
  const auto any = [key](std::initializer_list<QKeySequence::StandardKey> Standard,
                         std::initializer_list<int> Plain) {
    return std::any_of(Standard.begin(), Standard.end(),
                       [key](QKeySequence::StandardKey Bound) { return key == Bound; }) ||
           std::find(Plain.begin(), Plain.end(), key->key()) != Plain.end();
  };
  const bool own = IsTypedText(key) ||
                   any({QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Cut,
                        QKeySequence::Undo, QKeySequence::Redo, QKeySequence::SelectAll},
                       {Qt::Key_Home, Qt::Key_End, Qt::Key_Left, Qt::Key_Right, Qt::Key_Backspace,
                        Qt::Key_Delete}) ||
                   (Keys == TTextKeys::tkManyLines &&
                    any({QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord},
                        {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Return,
                         Qt::Key_Enter}));
  if (own) {
    Event->accept();
  }
  return own;
}
