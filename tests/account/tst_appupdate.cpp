// The update dialog against the cloud simulator's download routes: the
// download and its faults, the install command or the manual install, the
// views, the clean-up of the update folder and the cancel paths. The driver
// works the dialog from inside its loop; a recording quit handler stands in
// for the program's quit.
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <functional>

#include "cloudfixture.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "shell/appupdate.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "updatedialogdriver.h"
#include "updateroutes.h"

namespace {

// init() gives both names the same 2048 bytes, so a redirect from kMoved to kSetup still ends with
// the digest of kSetup.
const QString kSetup = QStringLiteral("setup-2048.bin");
const QString kMoved = QStringLiteral("moved.bin");
// The dialog's state texts, compared literally; a new wording in the dialog has to be repeated
// here. kManual is only the beginning of its text, as the installer's path follows it.
const QString kDownloading = QStringLiteral("正在下载升级文件...");
const QString kDownloaded = QStringLiteral("升级文件下载成功!");
const QString kDownloadFailed = QStringLiteral("升级文件下载失败!");
const QString kMd5Failed = QStringLiteral("升级文件MD5校验失败!");
const QString kStarted = QStringLiteral("正在升级软件，稍后软件将自动重启!");
const QString kInstallFailed = QStringLiteral("升级失败!");
const QString kManual = QStringLiteral("升级文件校验成功,请手动安装:");
const QString kClose = QStringLiteral("关闭窗口");
// In every download URL's query; no log may show it.
const QString kQueryMarker = QStringLiteral("sig=Query-Marker-5f1e");

// The bytes follow a fixed pattern that starts 7, 138, 18 (2 * 131 + 7 = 269, less 251), so each
// run gets the same digest and a cut-off file gets a different one.
QByteArray fileBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 131 + 7) % 251);
    return bytes;
}

// Returns an empty string for a file that cannot be opened, so a missing installer fails the
// comparison with the digest.
QString md5OfFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5).toHex());
}

// Tells the states in which the dialog has finished from the passing ones, kDownloading and
// kDownloaded. The manual state is matched by its beginning because of the path behind it.
bool isEnd(const UpdateDialogDriver::Seen& s)
{
    static const QStringList ends = {kDownloadFailed, kMd5Failed, kStarted, kInstallFailed};
    return ends.contains(s.state) || s.state.startsWith(kManual);
}

int requestsFor(const CloudSim* sim, const QString& path)
{
    int n = 0;
    for (const CloudSimRequest& r : sim->requests())
        n += r.path == path ? 1 : 0;
    return n;
}

} // namespace

// The simulators, the script and the quit handler are set up once; init() resets the faults,
// request lists, records and configuration before each data row. Most tests go through runDialog,
// which blocks until the dialog closes, so whatever must happen while it is open is passed in as a
// driver rule. cleanup() checks the log and empties the update folder after each row.
class TestAppUpdate : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void download_data();
    void download();
    void noCommand();
    void offerView();
    void forcedView();
    void oldFiles();
    void cancel_data();
    void cancel();

private:
    struct Run
    {
        // Neither QDialog::Rejected (0) nor QDialog::Accepted (1), so a run that never reached
        // exec() shows.
        int result = -1;
        UpdateDialogDriver::Seen first, last;
        QStringList states;
        QVector<int> progress;
        bool watchdog = false;
    };
    // Opens the dialog modally with the driver's rules (and a rule that closes
    // it at its end state); returns what the driver saw.
    Run runDialog(int force, const QString& md5, const QString& url,
                  const std::function<void(UpdateDialogDriver&)>& rules = nullptr,
                  const QString& describe = QStringLiteral("修复了若干问题。"));
    // The default stall limit of 30 s is long enough that tests which hold a download still can
    // act on the dialog before the limit ends it.
    bool configure(const QString& command, int stallMs = 30000);
    QString url(const CloudSim* sim, const QString& file) const;
    QString updateDir() const;
    QString installerPath() const;
    QStringList updateFolderEntries() const;
    // The lines the test command wrote: "<working folder>|<argument count>|<first argument>".
    QStringList commandRuns() const;

    CloudFixture m_fixture;
    CloudSim* m_peer = nullptr;      // same certificate, another port
    CloudSim* m_wrongHost = nullptr; // a certificate for another name
    CloudSim* m_plain = nullptr;     // plain HTTP
    QTemporaryDir m_tools;
    QString m_script;
    // The file to which the script appends one line per run; it is absent until the first run.
    QString m_record;
    // The exit codes handed to the quit handler, in call order.
    QVector<int> m_quits;
};

void TestAppUpdate::initTestCase()
{
    QVERIFY(m_tools.isValid());
    QVERIFY(m_fixture.startWithAccount());
    m_peer = m_fixture.startPeer(CloudSim::Certificate::Good);
    m_wrongHost = m_fixture.startPeer(CloudSim::Certificate::WrongHost);
    m_plain = m_fixture.startPeer(CloudSim::Certificate::Good, true);
    QVERIFY(m_peer && m_wrongHost && m_plain);
    m_record = m_tools.filePath(QStringLiteral("runs.txt"));
    m_script = m_tools.filePath(QStringLiteral("install.sh"));
    QFile script(m_script);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Each run appends one line such as "/tmp/u|1|/tmp/u/VelmarOclToolsApp.exe". The argument
    // count would show a path split at a blank, and pwd -P prints the folder with links resolved.
    script.write("#!/bin/sh\nprintf '%s|%s|%s\\n' \"$(pwd -P)\" \"$#\" \"$1\" >> '" + m_record.toUtf8() + "'\n");
    script.close();
    // The script is started as a program, which needs the execute permission.
    QVERIFY(QFile::setPermissions(m_script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ExeGroup
                                                | QFileDevice::ReadOther | QFileDevice::ExeOther));
    // Stays in place for all tests, so a successful install is recorded and does not end the test
    // program.
    AppUpdate::setQuitHandlerForTest([this](int code) { m_quits.append(code); });
    ocltest::LogCapture::install(QtWarningMsg);
}

void TestAppUpdate::init()
{
    // Faults are kept by file name on the shared fixture, so one left from the row before would
    // spoil this one.
    m_fixture.updates().clearFileFaults();
    QVERIFY(m_fixture.addUpdateFile(kSetup, fileBytes(2048)));
    QVERIFY(m_fixture.addUpdateFile(kMoved, fileBytes(2048)));
    // The tests count requests on these two simulators, and the counts must cover the current row
    // alone.
    m_fixture.sim().clear();
    m_plain->clear();
    // The script appends, so lines of an earlier row would otherwise count as runs of this one.
    QFile::remove(m_record);
    m_quits.clear();
    QVERIFY(configure(m_script));
    // Drops what the setup logged, so that cleanup() judges the test's own messages.
    ocltest::LogCapture::take();
}

void TestAppUpdate::cleanup()
{
    const QString log = ocltest::LogCapture::takeTexts().join('\n');
    QVERIFY2(!log.contains(kQueryMarker), qPrintable(log));
    // Removed with its subfolders, since oldFiles() leaves one behind, and made again empty for
    // the next row.
    QDir(updateDir()).removeRecursively();
    QDir().mkpath(updateDir());
}

// init() calls this with the script; a test that needs another command or stall limit calls it
// again before it opens the dialog. An empty command stands for no install command.
bool TestAppUpdate::configure(const QString& command, int stallMs)
{
    CloudFixture::Settings settings;
    settings.extraKeys.insert(QStringLiteral("Platform/updateInstallCommand"), command);
    settings.extraKeys.insert(QStringLiteral("Platform/updateStallTimeoutMs"), stallMs);
    return m_fixture.configure(settings);
}

QString TestAppUpdate::url(const CloudSim* sim, const QString& file) const
{
    return sim->baseUrl() + UpdateRoutes::downloadPath(file) + QLatin1Char('?') + kQueryMarker;
}

QString TestAppUpdate::updateDir() const
{
    return ConfigureManager::instance()->getAppDir(toInt(OclEnum::AppDir::eGetAppUpdateDir));
}

// The download is stored under this fixed name whatever the URL calls it: setup-2048.bin arrives
// as VelmarOclToolsApp.exe.
QString TestAppUpdate::installerPath() const
{
    return QDir(updateDir()).absoluteFilePath(QStringLiteral("VelmarOclToolsApp.exe"));
}

QStringList TestAppUpdate::updateFolderEntries() const
{
    // Hidden and System are included so that leftovers cannot escape the list; on Unix, System
    // also brings in links whose target is gone.
    QStringList entries =
        QDir(updateDir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // Sorting compares character codes, so "VelmarOclToolsApp.exe" comes before "keep".
    entries.sort();
    return entries;
}

// An empty list means that the script has not run. The empty piece after the last line break is
// skipped, so the size is the number of runs.
QStringList TestAppUpdate::commandRuns() const
{
    QFile f(m_record);
    if (!f.open(QIODevice::ReadOnly))
        return QStringList();
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

TestAppUpdate::Run TestAppUpdate::runDialog(int force, const QString& md5, const QString& url,
                                            const std::function<void(UpdateDialogDriver&)>& rules,
                                            const QString& describe)
{
    UpdateDialogDriver driver;
    // The caller's rules are registered ahead of the closing rule, so a rule that looks at an end
    // state comes before the one that ends it.
    if (rules)
        rules(driver);
    driver.when([](QWidget*, const UpdateDialogDriver::Seen& s) { return isEnd(s); },
                [](QWidget* d) {
                    // An end state without a usable cancel button, as after a started install, is
                    // left by closing the window.
                    if (!UpdateDialogDriver::click(d, QStringLiteral("btn_cancel")))
                        d->close();
                });
    // Must come before exec(), which returns only once the dialog has closed.
    driver.start();
    Run run;
    {
        // The block destroys the dialog before the driver stops and its findings are read.
        AppUpdate dialog(force, md5, url, describe, QStringLiteral("01.00.00.09"), QStringLiteral("01.00.00.08"));
        run.result = dialog.exec();
    }
    driver.stop();
    run.first = driver.first();
    run.last = driver.last();
    run.states = driver.states();
    run.progress = driver.progressValues();
    run.watchdog = driver.watchdogFired();
    return run;
}

void TestAppUpdate::download_data()
{
    QTest::addColumn<QString>("at");       // the simulator of the URL: main, plain, wrongHost
    QTest::addColumn<QString>("file");     // the file of the URL
    QTest::addColumn<int>("fault");        // UpdateRoutes::FileFault::Kind of that file
    QTest::addColumn<qint64>("faultArg");  // its status or byte count
    QTest::addColumn<QString>("location"); // a redirect's target simulator: peer or plain
    QTest::addColumn<QString>("md5");      // lower, upper or wrong
    QTest::addColumn<bool>("forced");      // else through "立即更新"
    QTest::addColumn<QString>("command");  // script, relative, missing or shell
    QTest::addColumn<int>("stallMs");
    QTest::addColumn<QString>("end");

    using F = UpdateRoutes::FileFault;
    const QString s = QStringLiteral("script");
    QTest::newRow("md5 lower case, forced") << "main" << kSetup << int(F::None) << qint64(0) << ""
                                            << "lower" << true << s << 30000 << kStarted;
    // The announced digest may be in capitals while the computed one is in lower case; both must
    // count as equal. This row also starts the download with the button.
    QTest::newRow("md5 upper case, update button") << "main" << kSetup << int(F::None) << qint64(0) << ""
                                                   << "upper" << false << s << 30000 << kStarted;
    // The peer has the same certificate on another port, so a redirect to another https origin is
    // followed.
    QTest::newRow("https to https redirect") << "main" << kMoved << int(F::Redirect) << qint64(0) << "peer"
                                             << "lower" << true << s << 30000 << kStarted;
    // The redirect itself arrives over https, but its plain target must not be contacted;
    // download() checks that m_plain got no request.
    QTest::newRow("redirect to http") << "main" << kMoved << int(F::Redirect) << qint64(0) << "plain"
                                      << "lower" << true << s << 30000 << kDownloadFailed;
    // Here the very first URL is plain, and it must fail before a connection is made.
    QTest::newRow("http url") << "plain" << kSetup << int(F::None) << qint64(0) << ""
                              << "lower" << false << s << 30000 << kDownloadFailed;
    QTest::newRow("404") << "main" << kSetup << int(F::Status) << qint64(404) << ""
                         << "lower" << true << s << 30000 << kDownloadFailed;
    QTest::newRow("closed mid-body") << "main" << kSetup << int(F::CloseMidBody) << qint64(0) << ""
                                     << "lower" << true << s << 30000 << kDownloadFailed;
    QTest::newRow("wrong host") << "wrongHost" << kSetup << int(F::None) << qint64(0) << ""
                                << "lower" << true << s << 30000 << kDownloadFailed;
    // The transfer completes, so the failure has to come from the digest check and carry its own
    // text.
    QTest::newRow("wrong md5") << "main" << kSetup << int(F::None) << qint64(0) << ""
                               << "wrong" << false << s << 30000 << kMd5Failed;
    // A limit of 500 ms ends the row soon after the simulator falls silent. The 512 bytes received
    // are 25 percent of the file.
    QTest::newRow("stall after 512 of 2048") << "main" << kSetup << int(F::StallAfter) << qint64(512) << ""
                                             << "lower" << true << s << 500 << kDownloadFailed;
    // Download and digest are fine here; only the start of the command fails, so the end state
    // differs from a failed download.
    QTest::newRow("missing command") << "main" << kSetup << int(F::None) << qint64(0) << ""
                                     << "lower" << true << "missing" << 30000 << kInstallFailed;
    QTest::newRow("command below the program folder") << "main" << kSetup << int(F::None) << qint64(0) << ""
                                                      << "lower" << true << "relative" << 30000 << kStarted;
    QTest::newRow("command with shell syntax") << "main" << kSetup << int(F::None) << qint64(0) << ""
                                               << "lower" << true << "shell" << 30000 << kInstallFailed;
}

// Runs one row: writes the command to the configuration, arms the fault, drives the dialog to its
// end state, then checks the state, the requests, the command's record, the quit codes and what is
// left in the folder.
void TestAppUpdate::download()
{
    QFETCH(QString, at);
    QFETCH(QString, file);
    QFETCH(int, fault);
    QFETCH(qint64, faultArg);
    QFETCH(QString, location);
    QFETCH(QString, md5);
    QFETCH(bool, forced);
    QFETCH(QString, command);
    QFETCH(int, stallMs);
    QFETCH(QString, end);

    QString commandText = m_script;
    if (command == QLatin1String("relative")) {
        // Relative to the program folder, wherever the test runs.
        const QString copy = QDir(ConfigureManager::programDir()).filePath(QStringLiteral("bin/install.sh"));
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        // QFile::copy does not overwrite, so a copy from an earlier run would make it fail.
        QFile::remove(copy);
        QVERIFY(QFile::copy(m_script, copy));
        // Only the relative part is configured, so the script is found only if the path is
        // resolved against the program folder.
        commandText = QStringLiteral("bin/install.sh");
    } else if (command == QLatin1String("missing")) {
        commandText = m_tools.filePath(QStringLiteral("nothing.sh"));
    } else if (command == QLatin1String("shell")) {
        // A shell would run the script; the program named so does not exist.
        commandText = m_script + QStringLiteral(" ; true");
    }
    // Replaces the configuration from init() before the dialog is made.
    QVERIFY(configure(commandText, stallMs));
    UpdateRoutes::FileFault f;
    f.kind = UpdateRoutes::FileFault::Kind(fault);
    f.arg = faultArg;
    // The target is always kSetup, while the fault sits on the requested file, kMoved; the target
    // itself therefore answers normally and the redirect does not loop.
    if (!location.isEmpty())
        f.text = url(location == QLatin1String("peer") ? m_peer : m_plain, kSetup);
    m_fixture.updates().setFileFault(file, f);
    const CloudSim* sim = at == QLatin1String("main")    ? &m_fixture.sim()
                          : at == QLatin1String("plain") ? m_plain
                                                         : m_wrongHost;
    // Taken from kSetup in every row, as redirects end there and both files have the same bytes.
    const QString digest = m_fixture.updates().md5Of(kSetup);
    // The wrong digest still has the form of an MD5, 32 hex digits, so the comparison is what
    // rejects it.
    const QString announced = md5 == QLatin1String("lower")   ? digest
                              : md5 == QLatin1String("upper") ? digest.toUpper()
                                                              : QStringLiteral("0123456789abcdef0123456789abcdef");

    const Run run = runDialog(forced ? 1 : 0, announced, url(sim, file), [&](UpdateDialogDriver& driver) {
        // A forced update starts by itself; an offered one waits for its button.
        if (!forced)
            driver.clickWhenShown(QStringLiteral("btn_update"));
        if (end == kDownloadFailed && fault == int(UpdateRoutes::FileFault::Status))
            driver.shotWhen(QStringLiteral("failure"),
                            [](QWidget*, const UpdateDialogDriver::Seen& s) { return isEnd(s); });
    });
    QVERIFY(!run.watchdog);
    QCOMPARE(run.last.state, end);
    // A failed download must not have shown the success text on the way, not even briefly.
    QVERIFY2(!run.states.contains(kDownloaded) || end != kDownloadFailed, qPrintable(run.states.join(',')));
    // Holds for every row, including those whose URL or redirect names the plain simulator.
    QCOMPARE(m_plain->requests().size(), 0);

    if (end == kStarted) {
        // The command is a process of its own and may write its line after the dialog has closed.
        QVERIFY(ocltest::waitUntil([&] { return !commandRuns().isEmpty(); }, 10000));
        // Resolved like the script's pwd -P, or a link in the path would make equal folders look
        // different.
        const QString dir = QFileInfo(updateDir()).canonicalFilePath();
        // Comparing the whole list also proves that the command ran exactly once, in the update
        // folder and with the installer's path as its single argument.
        QCOMPARE(commandRuns(), QStringList{dir + QStringLiteral("|1|") + installerPath()});
        QCOMPARE(m_quits, QVector<int>{0});
        QCOMPARE(md5OfFile(installerPath()), digest);
        return;
    }
    // From here on come the failures: the dialog offers nothing but closing, and neither the
    // command nor the quit handler was called.
    QVERIFY(!run.last.updateShown);
    QVERIFY(run.last.cancelShown);
    QCOMPARE(run.last.cancelText, kClose);
    QVERIFY(commandRuns().isEmpty());
    QVERIFY(m_quits.isEmpty());
    // A file that passed the digest check stays when only the install fails; after a failed
    // download or digest the folder must be empty.
    if (end == kInstallFailed) {
        QCOMPARE(updateFolderEntries(), QStringList{QStringLiteral("VelmarOclToolsApp.exe")});
        QCOMPARE(md5OfFile(installerPath()), digest);
    } else {
        QCOMPARE(updateFolderEntries(), QStringList());
    }
    if (fault == int(UpdateRoutes::FileFault::StallAfter)) {
        // 512 of 2048 bytes are 25 percent, and the bar keeps that value after the failure instead
        // of jumping back or to the end.
        QVERIFY2(run.progress.contains(25), qPrintable(QString::number(run.progress.value(0))));
        QCOMPARE(run.last.progress, 25);
        QCOMPARE(run.last.percent, QStringLiteral("25%"));
    }
}

// Without an install command the verified file waits for the user, the
// dialog names it and the program goes on.
void TestAppUpdate::noCommand()
{
    QVERIFY(configure(QString()));
    const QString digest = m_fixture.updates().md5Of(kSetup);
    // Shows afterwards that the rule ran. The dialog is destroyed by then, so the pointer is
    // tested for null and not followed.
    QWidget* seen = nullptr;
    Qt::TextInteractionFlags flags;
    const Run run = runDialog(1, digest, url(&m_fixture.sim(), kSetup), [&](UpdateDialogDriver& driver) {
        driver.when([](QWidget*, const UpdateDialogDriver::Seen& s) { return s.state.startsWith(kManual); },
                    [&](QWidget* d) {
                        seen = d;
                        flags = d->findChild<QLabel*>(QStringLiteral("label_state"))->textInteractionFlags();
                        // A failing QVERIFY inside a lambda marks the test as failed but leaves
                        // only the lambda.
                        QVERIFY(!UpdateDialogDriver::saveShot(d, QStringLiteral("manual")).isEmpty());
                    });
    });
    QVERIFY(!run.watchdog);
    QVERIFY(seen);
    QCOMPARE(run.last.state, kManual + installerPath());
    // The user has to find the file by this path, so the text must allow selecting it with the
    // mouse.
    QVERIFY(flags & Qt::TextSelectableByMouse);
    QCOMPARE(run.last.cancelText, kClose);
    QVERIFY(!run.last.updateShown);
    QCOMPARE(md5OfFile(installerPath()), digest);
    QVERIFY(m_quits.isEmpty());
    QVERIFY(commandRuns().isEmpty());
}

// The offer: its texts, the change log as plain text, and a skip that
// fetches nothing.
void TestAppUpdate::offerView()
{
    // Line breaks, a tag, an ampersand and an image: a rich-text view would alter each of them, so
    // the log can equal this text only if it is shown as plain text.
    const QString describe = QStringLiteral("1. 修复了若干问题。\n2. <b>不是粗体</b> & <img src=\"x.png\">");
    QList<Qt::TextFormat> formats;
    const Run run = runDialog(
        0, m_fixture.updates().md5Of(kSetup), url(&m_fixture.sim(), kSetup),
        [&](UpdateDialogDriver& driver) {
            // The condition is true at once, so the rule acts on the dialog as it first appears.
            driver.when([](QWidget*, const UpdateDialogDriver::Seen&) { return true; },
                        [&](QWidget* d) {
                            for (const char* name : {"m_updateVersionLabel", "m_currentVersionLabel", "label_state"})
                                formats << d->findChild<QLabel*>(QLatin1String(name))->textFormat();
                            QVERIFY(!UpdateDialogDriver::saveShot(d, QStringLiteral("offer")).isEmpty());
                            // Gives a download begun without a click time to reach the simulator,
                            // where the request count below would reveal it.
                            QTest::qWait(200);
                            QVERIFY(UpdateDialogDriver::click(d, QStringLiteral("btn_cancel")));
                        });
        },
        describe);
    QVERIFY(!run.watchdog);
    QCOMPARE(run.result, int(QDialog::Rejected));
    QCOMPARE(run.first.title, QStringLiteral("软件更新"));
    QCOMPARE(run.first.newVersion, QStringLiteral("CorvaneSentra最新版本v01.00.00.09来了"));
    QCOMPARE(run.first.currentVersion, QStringLiteral("你目前使用的版本为v01.00.00.08,新版本更新的日志如下:"));
    QCOMPARE(run.first.log, describe);
    QCOMPARE(run.first.updateText, QStringLiteral("立即更新"));
    QCOMPARE(run.first.cancelText, QStringLiteral("跳过此版本"));
    QVERIFY(run.first.offerView && run.first.updateShown && run.first.cancelShown);
    QVERIFY(!run.first.progressView);
    QCOMPARE(run.first.size, QSize(500, 400));
    // The version labels carry text handed in from outside, so they must not interpret markup
    // either.
    QCOMPARE(formats, (QList<Qt::TextFormat>{Qt::PlainText, Qt::PlainText, Qt::PlainText}));
    QCOMPARE(requestsFor(&m_fixture.sim(), UpdateRoutes::downloadPath(kSetup)), 0);
    QVERIFY(m_quits.isEmpty());
}

// A forced update shows the progress at once, without the offer's buttons.
void TestAppUpdate::forcedView()
{
    UpdateRoutes::FileFault stall;
    stall.kind = UpdateRoutes::FileFault::StallAfter;
    // 1024 of 2048 bytes hold the bar at 50 percent, a steady state for the rule to wait on.
    stall.arg = 1024;
    m_fixture.updates().setFileFault(kSetup, stall);
    const Run run =
        runDialog(1, m_fixture.updates().md5Of(kSetup), url(&m_fixture.sim(), kSetup), [&](UpdateDialogDriver& driver) {
            driver.when([](QWidget*, const UpdateDialogDriver::Seen& s) { return s.progress == 50; },
                        [](QWidget* d) {
                            QVERIFY(!UpdateDialogDriver::saveShot(d, QStringLiteral("progress")).isEmpty());
                            // A stalled download is no end state, so the closing rule of runDialog
                            // does not act and the dialog is left with Escape.
                            UpdateDialogDriver::pressEscape(d);
                        });
        });
    QVERIFY(!run.watchdog);
    QVERIFY(run.first.progressView);
    QVERIFY(!run.first.offerView);
    QVERIFY(!run.first.updateShown && !run.first.cancelShown);
    QCOMPARE(run.first.size, QSize(348, 161));
    // The first state is already the download; no offer came before it.
    QCOMPARE(run.states.value(0), kDownloading);
    QCOMPARE(run.last.progress, 50);
    QCOMPARE(run.last.percent, QStringLiteral("50%"));
}

// The update folder is emptied of files and links before the download, and
// only of them.
void TestAppUpdate::oldFiles()
{
    UpdateRoutes::FileFault stall;
    stall.kind = UpdateRoutes::FileFault::StallAfter;
    // With no byte sent, the new installer file stays empty while the folder is examined.
    stall.arg = 0;
    m_fixture.updates().setFileFault(kSetup, stall);
    const QDir dir(updateDir());
    const QString outside = m_tools.filePath(QStringLiteral("outside.txt"));
    // Four earlier files: an ordinary one, one under the installer's own name, one outside the
    // folder that a link will point to, and one in a subfolder.
    for (const QString& path :
         {dir.filePath(QStringLiteral("old.bin")), dir.filePath(QStringLiteral("VelmarOclToolsApp.exe")), outside,
          dir.filePath(QStringLiteral("keep/inner.txt"))}) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("an earlier file");
    }
    // Clearing the folder must remove this link and leave its target alone.
    QVERIFY(QFile::link(outside, dir.filePath(QStringLiteral("outside.lnk"))));
    // The target does not exist, so an existence check that follows links would miss this entry.
    QVERIFY(QFile::link(m_tools.filePath(QStringLiteral("gone.txt")), dir.filePath(QStringLiteral("dangling.lnk"))));

    QStringList during;
    qint64 sizeDuring = -1;
    const Run run =
        runDialog(1, m_fixture.updates().md5Of(kSetup), url(&m_fixture.sim(), kSetup), [&](UpdateDialogDriver& driver) {
            driver.when(
                [&](QWidget*, const UpdateDialogDriver::Seen&) {
                    // Once the request has reached the simulator, the clearing that precedes the
                    // download is over.
                    return requestsFor(&m_fixture.sim(), UpdateRoutes::downloadPath(kSetup)) > 0;
                },
                [&](QWidget* d) {
                    during = updateFolderEntries();
                    sizeDuring = QFileInfo(installerPath()).size();
                    UpdateDialogDriver::pressEscape(d);
                });
        });
    QVERIFY(!run.watchdog);
    // The old files and both links are gone, the subfolder stays, and the installer's name now
    // belongs to the new download.
    QCOMPARE(during, (QStringList{QStringLiteral("VelmarOclToolsApp.exe"), QStringLiteral("keep")}));
    // The earlier content under that name was longer than 0 bytes, so it has been replaced.
    // QFileInfo gives 0 for a missing file too; the list above shows that the file is there.
    QCOMPARE(sizeDuring, qint64(0));
    // Escape also removed the unfinished installer.
    QCOMPARE(updateFolderEntries(), QStringList{QStringLiteral("keep")});
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("keep/inner.txt"))));
    QFile kept(outside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    // Unchanged content shows that the link's target was neither deleted nor written through.
    QCOMPARE(kept.readAll(), QByteArray("an earlier file"));
}

void TestAppUpdate::cancel_data()
{
    QTest::addColumn<bool>("forced");
    QTest::addColumn<bool>("destroy"); // else Escape
    QTest::newRow("Escape during a stall") << false << false;
    QTest::newRow("forced, Escape") << true << false;
    // In this row the dialog is deleted from outside, without any key or button.
    QTest::newRow("dialog deleted during a stall") << true << true;
}

// Leaving in the middle of a download: the transfer ends on the client's
// side, its file goes, and nothing completes.
void TestAppUpdate::cancel()
{
    QFETCH(bool, forced);
    QFETCH(bool, destroy);
    UpdateRoutes::FileFault stall;
    stall.kind = UpdateRoutes::FileFault::StallAfter;
    // 512 of 2048 bytes stop the bar at 25 percent, the value both branches wait for before they
    // leave.
    stall.arg = 512;
    m_fixture.updates().setFileFault(kSetup, stall);
    const QString md5 = m_fixture.updates().md5Of(kSetup);
    const QString path = UpdateRoutes::downloadPath(kSetup);
    const auto stalled = [](QWidget*, const UpdateDialogDriver::Seen& s) { return s.progress == 25; };

    QStringList states;
    if (destroy) {
        UpdateDialogDriver driver;
        driver.start();
        auto* dialog = new AppUpdate(1, md5, url(&m_fixture.sim(), kSetup), QString(), QStringLiteral("01.00.00.09"),
                                     QStringLiteral("01.00.00.08"));
        // Shown without exec(), so control stays with the test, which can delete the dialog while
        // its transfer is open; waitUntil lets the download advance meanwhile.
        dialog->show();
        QVERIFY(ocltest::waitUntil([&] { return driver.last().progress == 25; }, 20000));
        delete dialog;
        // Late events of the aborted transfer get time to arrive; they must not add a state.
        QTest::qWait(100);
        states = driver.states();
    } else {
        const Run run = runDialog(forced ? 1 : 0, md5, url(&m_fixture.sim(), kSetup), [&](UpdateDialogDriver& driver) {
            if (!forced)
                driver.clickWhenShown(QStringLiteral("btn_update"));
            driver.when(stalled, [](QWidget* d) { UpdateDialogDriver::pressEscape(d); });
        });
        QVERIFY(!run.watchdog);
        QCOMPARE(run.result, int(QDialog::Rejected));
        QCOMPARE(run.last.progress, 25);
        states = run.states;
    }
    // Leaving is neither a failure nor a success, so no text follows the downloading one.
    QCOMPARE(states, QStringList{kDownloading});
    // The simulator may notice the closed connection a little later, hence the wait. The flag
    // shows that the client ended the transfer and did not leave it running behind a closed
    // dialog.
    QVERIFY(ocltest::waitUntil(
        [&] {
            for (const CloudSimRequest& r : m_fixture.sim().requests())
                if (r.path == path && r.clientClosedEarly)
                    return true;
            return false;
        },
        10000));
    // The partial file must be gone whether the dialog was left with Escape or deleted.
    QCOMPARE(updateFolderEntries(), QStringList());
    QVERIFY(commandRuns().isEmpty());
    QVERIFY(m_quits.isEmpty());
}

OCL_TEST_MAIN(TestAppUpdate)
#include "tst_appupdate.moc"
