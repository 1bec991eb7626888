#pragma once

#include <memory>

class QAccessibleInterface;
class QObject;
class QString;
class TForm;
class TFormPeer;

// A form's window, which reports its size, its frame and its closing to the form, and closes
// the form when another program destroys it.
std::unique_ptr<TFormPeer> NewQtFormPeer(TForm& Form);
// The accessibility factory for form windows: a frame holding its controls in tab order.
QAccessibleInterface* FormAccessible(const QString& Key, QObject* Object);
