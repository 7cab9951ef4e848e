/*
 * Sends messages through Qt's logging macros and reads back the files that the process-wide logger
 * wrote. Each test points the one shared instance at its own temporary folder, sets options,
 * activates it, logs, deactivates it and only then reads the result. Options stay in that instance
 * from one test to the next, so a test sets those its result depends on or puts them back
 * afterwards.
 */
#include "ocltestmain.h"
#include "zrlogmanger.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives an empty list, just like an empty file, so callers check the
// number of lines.
QStringList readLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    // The newline ending the last line leaves an empty piece after the split: "a\nb\n" gives "a",
    // "b" and "". Only that piece is dropped; blank lines further up stay and count.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A fixed payload long enough that torn or interleaved writes show.
const QString kPayload = QStringLiteral("abcdefghijklmnopqrstuvwxyz-0123456789-日志行-ABCDEFGHIJKLMNOPQRSTUVWXYZ");

} // namespace

class LogTest : public QObject
{
    Q_OBJECT
private slots:
    // Runs even when a failed check left the test early, so the logger does not stay active on a
    // folder that is already deleted.
    void cleanup() { ZRLogManger::instance()->deactivate(); }

    void concurrentLinesArriveWhole()
    {
        QTemporaryDir tmp;
        auto* log = ZRLogManger::instance();
        log->setLogDirPath(tmp.path(), QStringLiteral("logFile"));
        // All 80000 lines are expected in a single file, so a limit of 0 has to mean no rotation.
        log->setMaxLogFileSize(0);
        log->setEnableShowInTerminal(false);
        QVERIFY(log->activateAllOptions());

        const int threads = 8, perThread = 10000;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            // t is captured by value because the loop changes it while the threads are running.
            workers.emplace_back([t] {
                for (int n = 0; n < perThread; ++n)
                    qDebug().noquote() << QStringLiteral("T%1 N%2 %3").arg(t).arg(n).arg(kPayload);
            });
        }
        for (auto& w : workers)
            w.join();
        log->deactivate();

        const QStringList lines = readLines(QDir(tmp.path()).filePath(QStringLiteral("logFile.log")));
        QCOMPARE(lines.size(), threads * perThread);
        // Anchored at both ends, so a torn line or two joined ones cannot match. One digit is
        // enough for the thread, 0 to 7; the second group is the line's number within that thread.
        const QRegularExpression re(QStringLiteral(
            "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[Debug\\] tst_zrlogmanger\\.cpp:\\d+ "
            "\\S+ T(\\d) N(\\d+) ") + QRegularExpression::escape(kPayload) + QStringLiteral("$"));
        // The number expected next from each thread. Threads may mix freely, but after "T3 N0" the
        // next line of thread 3 has to be "T3 N1", so lost, doubled or reordered lines are found.
        std::vector<int> next(threads, 0);
        for (const QString& line : lines) {
            const auto m = re.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            const int t = m.captured(1).toInt();
            QCOMPARE(m.captured(2).toInt(), next[t]);
            ++next[t];
        }
        for (int t = 0; t < threads; ++t)
            QCOMPARE(next[t], perThread);
    }

    void rotationKeepsFiveOldFiles()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        auto* log = ZRLogManger::instance();
        log->setLogDirPath(tmp.path(), QStringLiteral("app"));
        const qint64 limit = 64 * 1024;
        log->setMaxLogFileSize(limit);
        QVERIFY(log->activateAllOptions());
        const int total = 20000; // about 2.5 MiB, far more than six files hold
        for (int n = 0; n < total; ++n)
            qInfo().noquote() << QStringLiteral("N%1 %2").arg(n).arg(kPayload);
        log->deactivate();

        QStringList names = dir.entryList(QDir::Files, QDir::Name);
        QCOMPARE(names, QStringList({QStringLiteral("app.1.log"), QStringLiteral("app.2.log"),
                                     QStringLiteral("app.3.log"), QStringLiteral("app.4.log"),
                                     QStringLiteral("app.5.log"), QStringLiteral("app.log")}));
        // Oldest to newest, the kept lines are one unbroken run ending with the last.
        QStringList kept;
        for (const QString& name : {QStringLiteral("app.5.log"), QStringLiteral("app.4.log"),
                                    QStringLiteral("app.3.log"), QStringLiteral("app.2.log"),
                                    QStringLiteral("app.1.log"), QStringLiteral("app.log")}) {
            // The limit is strict: a file has to rotate before the line that would exceed it, and
            // this holds for the current file too.
            QVERIFY(QFileInfo(dir.filePath(name)).size() <= limit);
            kept += readLines(dir.filePath(name));
        }
        // A line takes about 170 bytes here, so a 64 KiB file holds roughly 380. Asking for 300 in
        // each of the five old files leaves slack but still notices files rotated too early.
        QVERIFY2(kept.size() > 5 * 300, qPrintable(QString::number(kept.size())));
        const QRegularExpression re(QStringLiteral(" N(\\d+) "));
        // Number of the oldest line kept. With 2000 lines kept it is 18000, and the run has to go
        // up without a gap to 19999.
        int expected = total - kept.size();
        for (const QString& line : kept) {
            const auto m = re.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            QCOMPARE(m.captured(1).toInt(), expected);
            ++expected;
        }
        QCOMPARE(expected, total);
    }

    void lineCarriesContext_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("level");
        // Fatal is not among the rows because qFatal() would end the process.
        QTest::newRow("debug") << int(QtDebugMsg) << QStringLiteral("Debug");
        QTest::newRow("info") << int(QtInfoMsg) << QStringLiteral("Info");
        QTest::newRow("warning") << int(QtWarningMsg) << QStringLiteral("Warning");
        QTest::newRow("critical") << int(QtCriticalMsg) << QStringLiteral("Critical");
    }

    void lineCarriesContext()
    {
        QFETCH(int, type);
        QFETCH(QString, level);
        QTemporaryDir tmp;
        // Neither "missing" nor "log" exists yet, so activation has to create both levels.
        const QString dir = QDir(tmp.path()).filePath(QStringLiteral("missing/log"));
        auto* log = ZRLogManger::instance();
        log->setLogDirPath(dir, QStringLiteral("logFile"));
        log->setMaxLogFileSize(5 * 1024 * 1024);
        QVERIFY(log->activateAllOptions());
        QCOMPARE(log->currentLogFilePath(), QDir(dir).absoluteFilePath(QStringLiteral("logFile.log")));

        int line = 0;
        switch (QtMsgType(type)) {
        // __LINE__ has to stay on the same source line as the logging call, or the expected number
        // no longer matches the one in the log.
        case QtDebugMsg: line = __LINE__; qDebug() << "first\nsecond"; break;
        case QtInfoMsg: line = __LINE__; qInfo() << "first\nsecond"; break;
        case QtWarningMsg: line = __LINE__; qWarning() << "first\nsecond"; break;
        default: line = __LINE__; qCritical() << "first\nsecond"; break;
        }
        log->deactivate();

        const QStringList lines = readLines(log->currentLogFilePath());
        QCOMPARE(lines.size(), 1);
        // The line break inside the message has to appear as a backslash and an n, so that one
        // message stays one line. The function name comes without return type or arguments. The
        // time stamp in front varies, so only the end is compared.
        const QString expected = QStringLiteral(" [%1] tst_zrlogmanger.cpp:%2 LogTest::lineCarriesContext first\\nsecond")
                                     .arg(level).arg(line);
        QVERIFY2(lines[0].endsWith(expected), qPrintable(lines[0]));
    }

    void terminalOutputOnlyWhenEnabled_data()
    {
        QTest::addColumn<bool>("terminal");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void terminalOutputOnlyWhenEnabled()
    {
        QFETCH(bool, terminal);
        QTemporaryDir tmp;
        const QString errPath = QDir(tmp.path()).filePath(QStringLiteral("stderr.txt"));
        auto* log = ZRLogManger::instance();
        log->setLogDirPath(tmp.path(), QStringLiteral("logFile"));
        log->setEnableShowInTerminal(terminal);
        QVERIFY(log->activateAllOptions());

        // Empties the buffer first, so that earlier output goes to the real stderr and not into
        // the file being counted.
        std::fflush(stderr);
        const int saved = ::dup(2);
        const int fd = ::open(QFile::encodeName(errPath).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(saved >= 0 && fd >= 0);
        ::dup2(fd, 2);
        // No check may stand between the two dup2() calls: a failing one would return early and
        // leave stderr pointing at the file.
        qDebug() << "to the terminal?";
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(fd);
        log->deactivate();
        // The next tests share this instance and do not all set the option themselves.
        log->setEnableShowInTerminal(false);

        // The log file gets the line in both rows; the option affects only the terminal.
        QCOMPARE(readLines(log->currentLogFilePath()).size(), 1);
        const QStringList err = readLines(errPath);
        QCOMPARE(err.size(), terminal ? 1 : 0);
        if (terminal)
            QVERIFY(err[0].endsWith(QStringLiteral("to the terminal?")));
    }
};

OCL_TEST_CORE_MAIN(LogTest)
#include "tst_zrlogmanger.moc"
