#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

// The accessibility factory for the edit box: assistive tools read, select and edit its whole
// text through the text interfaces.
QAccessibleInterface* EditBoxAccessible(const QString& Key, QObject* Object);

// Installed once, with the widget set; later calls do nothing.
void InstallEditBoxAccessible();
