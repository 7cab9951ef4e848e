#pragma once

#include <QString>
#include <functional>

namespace sysinfo {

// The product version of the named executable: the build's version when the
// name is the running executable's file name, else "".
QString productVersionOf(const QString& exeFileName);

// Logical DPI of the screen that holds the focus window (else the primary
// screen), rounded. *ok is false when no screen can be asked.
int foregroundWindowDpi(bool* ok);

// Test seam: replaces the DPI measurement; an empty function restores it.
using DpiProvider = std::function<int(bool* ok)>;
void setDpiProviderForTest(DpiProvider provider);

// Test seam: replaces productVersionOf (it gets the executable's file name);
// an empty function restores it.
using VersionProvider = std::function<QString(const QString& exeFileName)>;
void setVersionProviderForTest(VersionProvider provider);

} // namespace sysinfo
