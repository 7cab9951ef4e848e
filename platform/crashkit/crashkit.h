#pragma once

#include <QString>

namespace crashkit {

// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (so also
// std::terminate and pure virtual calls) on an alternate stack. On a crash it
// writes <random GUID>.dmp (signal, address, backtrace) into dumpDir, appends a
// line to dumpDir/crash.log, then takes the default action. The folder is
// created when missing. A relative dumpDir lies below the program folder
// (the current folder when no application object exists yet).
// The alternate stack serves the calling thread; other threads' crashes are
// handled on their own stacks.
bool install(const QString& dumpDir);

// The absolute dump folder set by the last successful install(), else "".
QString dumpDirectory();

} // namespace crashkit
