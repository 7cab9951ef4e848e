/*
 * Holds the main window and the QML engine in guarded pointers, which become null when the object
 * is destroyed; it owns neither.
 */
#include "shell/shellcontext.h"

#include <QPointer>
#include <QQmlEngine>

#include "customframelesswidget.h"

namespace {
QPointer<CustomFramelessWidget> g_mainWindow;
QPointer<QQmlEngine> g_engine;
}

namespace ShellContext {
CustomFramelessWidget* mainWindow() { return g_mainWindow.data(); }
QQmlEngine* qmlEngine() { return g_engine.data(); }
void setMainWindow(CustomFramelessWidget* window) { g_mainWindow = window; }
void setQmlEngine(QQmlEngine* engine) { g_engine = engine; }
}
