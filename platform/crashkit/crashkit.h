#pragma once

#include <QString>

namespace crashkit {

// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT (so also
// std::terminate and pure virtual calls) on an alternate stack. On a crash it
// writes <random GUID>.dmp (signal, address, backtrace) into dumpDir, appends a
// line to dumpDir/crash.log, then takes the default action. The folder is
// created when missing.
bool install(const QString& dumpDir);

} // namespace crashkit
