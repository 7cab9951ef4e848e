// The start-up with its page styles, run as a process in a fresh program
// folder: a faulty sheet stops it with a message, and quitting with message
// boxes and the settings window open ends it.
#include "ocltestmain.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {
const QString kApp = QStringLiteral(OCL_PAGES_APP);

// A file that cannot be opened reads as empty text, so a missing log shows up as a failed content
// check in the tests.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
}

// QtTest calls init and cleanup around each test function, so each one gets a new folder and a
// stopped process. A test calls start, then waitForExit, and reads the program's lines from m_out,
// which both waitForExit and the tests' own reading append to.
class TstPagesStartup : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void brokenSheet();
    void quitWithWindowsOpen();

private:
    void start(const QStringList& env);
    int waitForExit(int ms);

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_programDir;
    QProcess m_proc;
    QString m_out;
};

void TstPagesStartup::init()
{
    m_dir.reset(new QTemporaryDir);
    QVERIFY(m_dir->isValid());
    m_programDir = m_dir->filePath(QStringLiteral("prog"));
    QDir().mkpath(m_programDir);
    // The working folder differs from the program folder, so finding the log under "prog" also
    // shows that its place does not depend on where the program is started.
    QDir().mkpath(m_dir->filePath(QStringLiteral("work")));
    // This becomes XDG_RUNTIME_DIR, which has to be accessible to its owner only, hence the 0700
    // below.
    QDir().mkpath(m_dir->filePath(QStringLiteral("run")));
    ::chmod(m_dir->filePath(QStringLiteral("run")).toUtf8().constData(), 0700);
    // The copy keeps the file's permissions and so stays executable. A new copy per test means
    // that log and Crash hold nothing from an earlier run.
    QVERIFY(QFile::copy(kApp, QDir(m_programDir).filePath(QStringLiteral("ocl_pagesapp"))));
    m_out.clear();
}

// A check that fails returns early from its test and can leave the program running. It is killed
// here because the same QProcess object is started again by the next test.
void TstPagesStartup::cleanup()
{
    if (m_proc.state() != QProcess::NotRunning) {
        m_proc.kill();
        m_proc.waitForFinished(5000);
    }
}

void TstPagesStartup::start(const QStringList& env)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir->filePath(QStringLiteral("run")));
    e.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
    // A real window system when there is one.
    e.insert(QStringLiteral("QT_QPA_PLATFORM"),
             qEnvironmentVariableIsEmpty("DISPLAY") ? QStringLiteral("offscreen") : QStringLiteral("xcb"));
    // Splits at the first equals sign only, so a value may contain more of them: "A=b=c" sets A to
    // "b=c". These entries come last and override the ones above.
    for (const QString& kv : env)
        e.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
    m_proc.setProcessEnvironment(e);
    m_proc.setWorkingDirectory(m_dir->filePath(QStringLiteral("work")));
    m_proc.start(QDir(m_programDir).filePath(QStringLiteral("ocl_pagesapp")), QStringList());
    QVERIFY2(m_proc.waitForStarted(10000), qPrintable(m_proc.errorString()));
}

// Gives the exit code, or a negative number that cannot be mistaken for the expected 0 or 1: -1000
// when the time ran out, -1 when the program crashed. The output is collected in each case, so a
// failed check can still print it.
int TstPagesStartup::waitForExit(int ms)
{
    const bool finished = m_proc.waitForFinished(ms);
    m_out += QString::fromUtf8(m_proc.readAllStandardOutput());
    if (!finished)
        return -1000;
    return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
}

void TstPagesStartup::brokenSheet()
{
    start({QStringLiteral("OCL_PAGESAPP_STYLE_FOLDER=") + ocltest::dataPath(QStringLiteral("data/css/wrong_selector"))});
    const QString message = QStringLiteral("样式文件[MainWindow]格式有误,行号[3]");
    QCOMPARE(waitForExit(30000), 1);
    // Whole lines are compared. The program prints the icon as a number, and Critical is 3, so the
    // expected line is "BOX 3 " followed by the message.
    const QStringList lines = m_out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // A critical box with the message, shown before the main page loads.
    QVERIFY2(lines.contains(QStringLiteral("BOX %1 %2").arg(int(QMessageBox::Critical)).arg(message)),
             qPrintable(m_out));
    // READY is printed by the beforeEventLoop hook, so its absence shows that the start-up ended
    // before that point.
    QVERIFY2(!lines.contains(QStringLiteral("READY")), qPrintable(m_out));
    const QString log = readFile(QDir(m_programDir).filePath(QStringLiteral("log/logFile.log")));
    QVERIFY2(log.contains(QStringLiteral("=====style first line error==")), qPrintable(log));
    QVERIFY2(log.contains(message), qPrintable(log));
    // An exit code of 1 alone does not rule out a dump written on the way. A Crash folder that
    // does not exist gives an empty list as well and passes.
    const QStringList dumps =
        QDir(QDir(m_programDir).filePath(QStringLiteral("Crash"))).entryList({QStringLiteral("*.dmp")}, QDir::Files);
    QVERIFY2(dumps.isEmpty(), qPrintable(dumps.join(QLatin1Char(' '))));
}

void TstPagesStartup::quitWithWindowsOpen()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X display (Xvfb)");
    start({QStringLiteral("OCL_PAGESAPP_ACTIONS=boxes,settings,quit:1500")});
    QElapsedTimer sinceStart;
    sinceStart.start();
    // Up to the quit request, then at most 5 s to the end.
    while (!m_out.contains(QStringLiteral("QUIT\n")) && sinceStart.elapsed() < 60000
           && m_proc.state() != QProcess::NotRunning) {
        // Waits in steps of 100 ms so that the loop's time limit and process state are checked
        // regularly. A line may arrive in pieces, which is why the loop searches the collected
        // text for "QUIT" with its newline.
        m_proc.waitForReadyRead(100);
        m_out += QString::fromUtf8(m_proc.readAllStandardOutput());
    }
    QVERIFY2(m_out.contains(QStringLiteral("BOXES open")), qPrintable(m_out));
    QVERIFY2(m_out.contains(QStringLiteral("SETTINGS open")), qPrintable(m_out));
    QVERIFY2(m_out.contains(QStringLiteral("QUIT\n")), qPrintable(m_out));
    // The 5 s count from the moment QUIT was read, not from the start of the program.
    QCOMPARE(waitForExit(5000), 0);
    QVERIFY2(m_out.contains(QStringLiteral("EXIT 0")), qPrintable(m_out));
    const QString log = readFile(QDir(m_programDir).filePath(QStringLiteral("log/logFile.log")));
    // The exit line has to be the last one, so anything logged after it fails the test. The end of
    // the log is shown on failure.
    QVERIFY2(log.trimmed().endsWith(QStringLiteral("======app exit")), qPrintable(log.right(400)));
}

OCL_TEST_MAIN(TstPagesStartup)
#include "tst_pagesstartup.moc"
