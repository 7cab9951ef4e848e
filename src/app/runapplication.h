#pragma once

#include <functional>

#include "shell/dispatchobj.h"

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

// The whole program: start-up, event loop, shut-down, then the end of the
// process with the exit code (see endProcess).
int runApplication(int argc, char* argv[]);
// The same with hooks; returns the exit code, for test programs that report it
// before they call endProcess.
int runApplication(int argc, char* argv[], const RunHooks& hooks);

// Ends the process with the code once everything of the run is gone, without
// running static destructors; the leak check of sanitizer builds runs first.
[[noreturn]] void endProcess(int exitCode);
