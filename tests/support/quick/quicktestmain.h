#pragma once
// The main of the Qt Quick tests: the QML test run with a setup object, then
// the end through ocltest::finishProcess, so static destructors (where the
// sound engine may abort) do not run.

#include <QApplication>
#include <QtQuickTest>

#include "ocltestmain.h"

// The QML test run makes a QGuiApplication unless one exists.
#define OCL_QUICK_TEST_MAIN(name, SetupClass)                                                                          \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        int code = 0;                                                                                                  \
        {                                                                                                              \
            SetupClass setup;                                                                                          \
            code = quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);                       \
        }                                                                                                              \
        ocltest::finishProcess(code);                                                                                  \
    }

// With a QApplication, for tests whose objects need widgets.
#define OCL_QUICK_TEST_WIDGETS_MAIN(name, SetupClass)                                                                  \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        int code = 0;                                                                                                  \
        {                                                                                                              \
            QApplication app(argc, argv);                                                                              \
            SetupClass setup;                                                                                          \
            code = quick_test_main_with_setup(argc, argv, #name, QUICK_TEST_SOURCE_DIR, &setup);                       \
        }                                                                                                              \
        ocltest::finishProcess(code);                                                                                  \
    }
