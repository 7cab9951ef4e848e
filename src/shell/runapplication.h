#pragma once

#include <functional>

#include "dispatchobj.h"

class Application;
class QMessageBox;

// Optional hooks of a run, for tests that start the program in-process.
struct RunHooks
{
    // Makes the hub's objects (recording subclasses in tests).
    DispatchObj::Factory factory;
    // Called with every start-up message box right before it is shown.
    std::function<void(QMessageBox&)> onMessageBox;
    // Called once the main window is up, right before the event loop runs.
    std::function<void(Application&)> beforeEventLoop;
};

// The whole program: start-up, event loop, shut-down. Returns the exit code.
int runApplication(int argc, char* argv[]);
int runApplication(int argc, char* argv[], const RunHooks& hooks);
