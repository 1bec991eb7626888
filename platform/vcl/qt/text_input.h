#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringView>
#include <optional>

class QKeyEvent;

// What the edit box and the memo decide alike about keys, directions and menus.

// A key that types its text, as the stock text widgets take it: printable, formatting or
// private-use text, never a control chord.
bool IsTypedText(const QKeyEvent* Event);

// The direction of the first strong character: true for right to left, none without one. A
// lone surrogate counts as no character.
std::optional<bool> FirstStrongIsRightToLeft(QStringView Text);

// A context menu entry with its shortcut, in the stock widget's words (Context names the
// stock widget's translation context), so the toolkit's translations serve it.
QString MenuText(const char* Context, const char* Text, QKeySequence::StandardKey Key);
