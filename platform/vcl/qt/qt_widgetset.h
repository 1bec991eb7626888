#pragma once

// The widget set on Qt Widgets. Install it once a QApplication exists; every control created
// afterwards gets a widget.
void InstallQtWidgetSet();
void UninstallQtWidgetSet();

class QWidget;
class TControl;
// The widget behind a control, for tests and for code that must reach the toolkit.
QWidget* WidgetOf(const TControl& Control);
