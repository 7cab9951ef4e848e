#pragma once

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace ocltest {

// Redirects the machine-wide settings scope into a private folder for this
// run, so no test touches the real system settings.
inline QString redirectSystemSettings()
{
    static QTemporaryDir dir;
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, dir.path());
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, dir.path());
    return dir.path();
}

// Common set-up of every test process.
inline void prepareProcess()
{
    QThreadPool::globalInstance()->setMaxThreadCount(2048);
    redirectSystemSettings();
}

// Path of a file below the test folder's source directory.
inline QString dataPath(const QString& relative)
{
    return QDir(QString::fromUtf8(qgetenv("OCL_TEST_DATA"))).filePath(relative);
}

} // namespace ocltest

// Like QTEST_MAIN, with a QApplication, the pool limit raised and the
// machine-wide settings redirected.
#define OCL_TEST_MAIN(TestObject)                                  \
    int main(int argc, char* argv[])                               \
    {                                                              \
        QApplication app(argc, argv);                              \
        ocltest::prepareProcess();                                 \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        return QTest::qExec(&tc, argc, argv);                      \
    }

// The same for tests that need only a core application.
#define OCL_TEST_CORE_MAIN(TestObject)                             \
    int main(int argc, char* argv[])                               \
    {                                                              \
        QCoreApplication app(argc, argv);                          \
        ocltest::prepareProcess();                                 \
        TestObject tc;                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                 \
        return QTest::qExec(&tc, argc, argv);                      \
    }
