#pragma once

// The widget set on Qt Widgets. Install it once a QApplication exists; every control created
// afterwards gets a widget.
void InstallQtWidgetSet();
void UninstallQtWidgetSet();
