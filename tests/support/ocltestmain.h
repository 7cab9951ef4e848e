#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace ocltest {

// Redirects the machine-wide settings scope into a private folder for this
// run, so no test touches the real system settings.
inline QTemporaryDir& systemSettingsDir()
{
    static QTemporaryDir dir;
    return dir;
}

inline QString redirectSystemSettings()
{
    const QString path = systemSettingsDir().path();
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, path);
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, path);
    return path;
}

// The per-user configuration folder (XDG_CONFIG_HOME) of this run: what the
// program keeps there (the LAN cache key) never reaches the real one. The
// programs a test starts inherit it.
inline QTemporaryDir& userConfigDir()
{
    static QTemporaryDir dir;
    return dir;
}

inline QString redirectUserConfig()
{
    const QString path = userConfigDir().path();
    qputenv("XDG_CONFIG_HOME", path.toUtf8());
    return path;
}

// Common set-up of every test process.
inline void prepareProcess()
{
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    redirectSystemSettings();
    redirectUserConfig();
}

// Path of a file below the test folder's source directory.
inline QString dataPath(const QString& relative)
{
    return QDir(QString::fromUtf8(qgetenv("OCL_TEST_DATA"))).filePath(relative);
}

// Runs the event loop until done() holds or ms have passed; done()'s last answer.
inline bool waitUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

// Ends a test process once its application and test objects are gone.
// Static destructors are skipped: Qt's PulseAudio engine disconnects its
// context in one without holding its main-loop lock, and about one exit in a
// few hundred then aborts in libpulse's clean-up. The leak check that would
// run at exit runs here instead; thread-checker builds exit normally so their
// report and status stay.
[[noreturn]] inline void finishProcess(int code)
{
    systemSettingsDir().remove();
    userConfigDir().remove();
    std::fflush(nullptr);
#if defined(__SANITIZE_THREAD__)
    std::exit(code);
#else
#if defined(__SANITIZE_ADDRESS__)
    __lsan_do_leak_check();
#endif
    ::_exit(code);
#endif
}

} // namespace ocltest

// Like QTEST_MAIN, with the pool limit raised, the machine-wide settings
// redirected and the end through finishProcess.
#define OCL_TEST_MAIN_WITH(AppClass, TestObject)                                                                       \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        int code = 0;                                                                                                  \
        {                                                                                                              \
            AppClass app(argc, argv);                                                                                  \
            ocltest::prepareProcess();                                                                                 \
            TestObject tc;                                                                                             \
            QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
            code = QTest::qExec(&tc, argc, argv);                                                                      \
        }                                                                                                              \
        ocltest::finishProcess(code);                                                                                  \
    }

// With a QApplication.
#define OCL_TEST_MAIN(TestObject) OCL_TEST_MAIN_WITH(QApplication, TestObject)

// For tests that need only a core application.
#define OCL_TEST_CORE_MAIN(TestObject) OCL_TEST_MAIN_WITH(QCoreApplication, TestObject)
