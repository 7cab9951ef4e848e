#pragma once

class QQmlEngine;
class CustomFramelessWidget;

// Where subsystems find the main window and the QML engine of the running
// application. Both are null until the application has made them (and in
// tests that make none). GUI thread only.
namespace ShellContext {
CustomFramelessWidget* mainWindow();
QQmlEngine* qmlEngine();
void setMainWindow(CustomFramelessWidget* window);
void setQmlEngine(QQmlEngine* engine);
}
