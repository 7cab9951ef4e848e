#pragma once
// What the page tests set up as the program does: the QML registration and a
// program folder of their own (loaded into the settings), then an engine with
// the resources' imports, the snapshot provider, a hub as DispatchManager,
// TestSupport and the page styles on the shipped sheets.

#include <QString>

class QObject;
class QQmlEngine;

namespace ocltest {

// Call from the setup's applicationAvailable(); returns the program folder,
// a temporary one that lasts for the run.
QString preparePageProcess();
// Call from the setup's qmlEngineAvailable(); hub becomes DispatchManager.
void setUpPageEngine(QQmlEngine* engine, QObject* hub);

} // namespace ocltest
