/*
 * Crashes a helper program in a child process, once for each way of dying, and inspects what the
 * crash kit left on disk. The test process itself survives, because crash() only starts the child
 * and reports whether a signal ended it. The tests then read the dump folder: file counts, dump
 * names, dump text and the lines of crash.log must agree with each other. Every test run works in
 * its own temporary folder, so counts start from zero.
 */
#include "ocltestmain.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>

namespace {

// Lower-case GUID of version 4: the third group starts with 4 and the fourth with 8, 9, a or b.
// The anchors reject any prefix, braces or second extension.
const QRegularExpression kGuidDump(QStringLiteral(
    "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.dmp$"));

// A file that can't be opened gives an empty list, which the callers' size checks turn into a
// failure. Skipping empty parts drops the piece after the last line break, so "a\nb\n" counts as
// two lines.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return lines;
}

// Runs `program dumpDir mode` and returns whether it ended by a signal.
bool crash(const QString& program, const QString& dumpDir, const QString& mode, const QString& workDir = QString())
{
    QProcess p;
    p.setProgram(program);
    p.setArguments({dumpDir, mode});
    if (!workDir.isEmpty())
        p.setWorkingDirectory(workDir);
    // Let the kit, not the sanitizer, see the fault.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Replaces an inherited value for the child only; the rest of the environment passes through.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:detect_leaks=0"));
    p.setProcessEnvironment(env);
    p.start();
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        // Returns false outright, since a child ended by kill() would itself report CrashExit and
        // look like a success.
        return false;
    }
    // The crasher's own exit codes tell what went wrong: 2 for missing arguments, 3 when the kit
    // could not be installed, 4 when the chosen mode did not end the process.
    if (p.exitStatus() != QProcess::CrashExit)
        qWarning() << "exit code" << p.exitCode() << p.readAllStandardError();
    return p.exitStatus() == QProcess::CrashExit;
}

} // namespace

class CrashKitTest : public QObject
{
    Q_OBJECT
private slots:
    void crashLeavesOneDumpAndOneLogLine_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("reason");
        // An empty reason means that the dump must have no reason line at all.
        const QString none;
        const QString exception = QStringLiteral("reason: uncaught exception of type std::runtime_error");
        const QString terminate = QStringLiteral("reason: std::terminate without an exception");
        QTest::newRow("segv") << QStringLiteral("segv") << QStringLiteral("SIGSEGV") << SIGSEGV << none;
        QTest::newRow("stack overflow") << QStringLiteral("stackoverflow") << QStringLiteral("SIGSEGV") << SIGSEGV << none;
        QTest::newRow("abort") << QStringLiteral("abort") << QStringLiteral("SIGABRT") << SIGABRT << none;
        // An uncaught exception ends in std::terminate and abort(), so the signal equals that of
        // the plain abort row and only the reason line tells them apart.
        QTest::newRow("uncaught exception") << QStringLiteral("exception") << QStringLiteral("SIGABRT") << SIGABRT << exception;
        // The crasher calls the pure function from the base constructor, when the derived override
        // is not yet in place. The runtime answers with std::terminate, with no exception in
        // flight.
        QTest::newRow("pure virtual call") << QStringLiteral("purevirtual") << QStringLiteral("SIGABRT") << SIGABRT << terminate;
        QTest::newRow("division by zero") << QStringLiteral("fpe") << QStringLiteral("SIGFPE") << SIGFPE << none;
        QTest::newRow("illegal instruction") << QStringLiteral("trap") << QStringLiteral("SIGILL") << SIGILL << none;
        QTest::newRow("raised bus error") << QStringLiteral("bus") << QStringLiteral("SIGBUS") << SIGBUS << none;
        // The threads wait on a common flag and then fault together; the test still wants a single
        // dump and a single log line.
        QTest::newRow("four threads at once") << QStringLiteral("threads") << QStringLiteral("SIGSEGV") << SIGSEGV << none;
    }

    void crashLeavesOneDumpAndOneLogLine()
    {
        QFETCH(QString, mode);
        QFETCH(QString, signal);
        QFETCH(int, number);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        // None of these nested folders exist yet, so the dump can only appear if the kit creates
        // the whole path.
        const QString dumpDir = QDir(tmp.path()).filePath(QStringLiteral("not/yet/Crash"));
        QVERIFY(crash(QStringLiteral(CRASHKIT_CRASHER), dumpDir, mode));

        const QDir dir(dumpDir);
        const QStringList dumps = dir.entryList({QStringLiteral("*.dmp")}, QDir::Files);
        // Must come before dumps[0] is used: a failed QCOMPARE leaves the function, so an empty
        // list is never indexed.
        QCOMPARE(dumps.size(), 1);
        QVERIFY2(kGuidDump.match(dumps[0]).hasMatch(), qPrintable(dumps[0]));
        // The dump and crash.log, with no further file left beside them.
        QCOMPARE(dir.entryList(QDir::Files).size(), 2);

        QFile dump(dir.filePath(dumps[0]));
        QVERIFY(dump.open(QIODevice::ReadOnly));
        const QByteArray text = dump.readAll();
        // The line breaks on both sides pin the whole line, e.g. "signal: 11 SIGSEGV" on Linux, so
        // extra text on it would fail.
        QVERIFY2(text.contains(QStringLiteral("\nsignal: %1 %2\n").arg(number).arg(signal).toUtf8()), text.constData());
        QVERIFY(text.contains("\naddress: 0x"));
        if (reason.isEmpty())
            QVERIFY(!text.contains("\nreason: "));
        else
            QVERIFY2(text.contains(reason.toUtf8()), text.constData());
        QVERIFY(text.contains("\nbacktrace:\n"));
        QVERIFY(text.contains("crashkit_crasher")); // frames of the crashing program
        // The crasher copies this text into a static buffer before it crashes, so a dump of raw
        // memory would show it.
        QVERIFY(!text.contains("SECRET-PASSWORD-4711"));

        const QStringList log = readLines(dir.filePath(QStringLiteral("crash.log")));
        QCOMPARE(log.size(), 1);
        QVERIFY2(log[0].contains(QStringLiteral(" %1 ").arg(signal)), qPrintable(log[0]));
        // Ties the log line to the one dump found in the folder.
        QVERIFY2(log[0].endsWith(QStringLiteral(" dump=") + dumps[0]), qPrintable(log[0]));
    }

    // A relative folder lies below the program folder, not the working folder;
    // later crashes add their own dump and line.
    void relativeFolderBelowProgramAndCrashesAccumulate()
    {
        QTemporaryDir tmp;
        const QDir root(tmp.path());
        QVERIFY(root.mkpath(QStringLiteral("program")) && root.mkpath(QStringLiteral("work")));
        const QString program = root.filePath(QStringLiteral("program/crashkit_crasher"));
        // A private copy gives the program a folder of its own inside the temporary folder, apart
        // from the working folder used below.
        QVERIFY(QFile::copy(QStringLiteral(CRASHKIT_CRASHER), program));
        QVERIFY(crash(program, QStringLiteral("Crash"), QStringLiteral("segv"), root.filePath(QStringLiteral("work"))));
        QVERIFY(crash(program, QStringLiteral("Crash"), QStringLiteral("abort"), root.filePath(QStringLiteral("work"))));

        QVERIFY(!root.exists(QStringLiteral("work/Crash")));
        const QDir dir(root.filePath(QStringLiteral("program/Crash")));
        const QStringList dumps = dir.entryList({QStringLiteral("*.dmp")}, QDir::Files);
        QCOMPARE(dumps.size(), 2);
        const QStringList log = readLines(dir.filePath(QStringLiteral("crash.log")));
        QCOMPARE(log.size(), 2);
        // Lines follow the order of the crashes. Dump names are random and give no order, so below
        // each line's name is only looked up in the list.
        QVERIFY(log[0].contains(QStringLiteral(" SIGSEGV ")));
        QVERIFY(log[1].contains(QStringLiteral(" SIGABRT ")));
        for (const QString& line : log) {
            // Takes what follows the marker: a line ending in " dump=x.dmp" gives "x.dmp".
            const QString name = line.section(QStringLiteral(" dump="), 1);
            QVERIFY2(dumps.contains(name), qPrintable(line));
        }
    }
};

OCL_TEST_CORE_MAIN(CrashKitTest)
#include "tst_crashkit.moc"
