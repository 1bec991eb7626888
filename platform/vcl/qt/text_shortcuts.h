#pragma once

class QEvent;

// Which keys a text widget keeps from the window's shortcuts: those it edits or moves with.
enum class TTextKeys {
  tkOneLine,   // the edit box: typing, the clipboard, history, Home, End, Left, Right, Backspace,
               // Delete
  tkManyLines  // the memo: those, the word deletes, Up, Down, Page Up, Page Down and Enter
};

// Accepts a ShortcutOverride event for such a key, so that the key comes to the widget; true
// when it did.
bool TakeShortcutOverride(QEvent* Event, TTextKeys Keys);
