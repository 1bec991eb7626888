#pragma once

#include <cstddef>

class QObject;

// Tells assistive tools that a text widget's caret moved, with the selection it made when only
// the caret moved (an edit's own events tell the rest). Nothing is made while no tool listens.
void TellCursorMoved(QObject* Widget, std::ptrdiff_t Cursor, std::ptrdiff_t SelectionStart,
                     std::ptrdiff_t SelectionEnd, bool TextChanged);
