// The program as a user starts it: a copy of the executable in a fresh
// program folder, with its own runtime folder. Each scenario is one CTest entry.
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

#include <sys/stat.h>
#include <utime.h>

#include "camerasimfixture.h"
#include "cloudfixture.h"
#include "lanfixture.h"
#include "mosquittofixture.h"
#include "mqttcameraresponder.h"
#include "ocltestmain.h"

namespace {
// Both paths are string macros from the build. The tests watch the real program through its log,
// its files and its exit code; the test app also takes OCL_TESTAPP_ variables and reports on
// standard output, one line per event, which most of the checks below compare.
const QString kRealExe = QStringLiteral(OCL_REAL_EXE);
const QString kTestApp = QStringLiteral(OCL_TEST_APP);

// A file that cannot be opened reads as an empty string, the same as an empty file. A caller that
// checks for the absence of a text therefore also needs a check that something was read.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// One program folder with a copy of an executable, started as a process.
class ProgramRun
{
public:
    // Lays out the folders and the environment but starts nothing, so a test can still add files
    // and variables before start(). Passing the runtimeDir() of another run makes both share one
    // runtime folder and with it one lock file, which is how secondInstance() builds its
    // collision; without it each run has its own.
    explicit ProgramRun(const QString& exe, const QString& runtimeDir = QString())
    {
        m_programDir = m_dir.filePath("prog");
        // The working directory differs from the program folder, so a test can tell files made
        // beside the executable from files made relative to the current directory.
        m_workDir = m_dir.filePath("work");
        m_runtimeDir = runtimeDir.isEmpty() ? m_dir.filePath("run") : runtimeDir;
        QDir().mkpath(m_programDir);
        QDir().mkpath(m_workDir);
        // mkpath leaves the mode to the umask, while XDG_RUNTIME_DIR has to be accessible to its
        // owner alone, hence the chmod that follows. A runtime folder shared with another run
        // already exists and gets the same mode again.
        QDir().mkpath(m_runtimeDir);
        ::chmod(m_runtimeDir.toUtf8().constData(), 0700);
        m_exe = QDir(m_programDir).filePath(QFileInfo(exe).fileName());
        // QFile::copy takes over the permissions too, so the copy can be executed without a
        // further step.
        QFile::copy(exe, m_exe);
        // The child inherits the environment of the test and the values below replace single
        // entries. Tests that need a real window later put QT_QPA_PLATFORM and DISPLAY back
        // through setEnv().
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_RUNTIME_DIR", m_runtimeDir);
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("QT_QUICK_BACKEND", "software");
        // Without an X display nothing loads the GL driver. The children keep
        // ASan's checks but not its leak report: Qt Quick's picture cache and
        // the platform plugins leave objects behind at exit that cannot be
        // told apart from ours by the fast unwinder.
        m_env.remove("DISPLAY");
        m_env.insert("ASAN_OPTIONS", "detect_leaks=0");
        // Standard output carries the report lines and standard error the messages for the user.
        // Kept apart, neither can break up a line of the other, and unwritableFolders() can count
        // lines on standard error alone.
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
    }

    // A test that fails half-way returns early and leaves its process running. It is killed and
    // waited for here, before the members go and QTemporaryDir deletes the folder the process is
    // still using.
    ~ProgramRun()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }

    // Takes effect only before start(), which hands the environment to the process. A second value
    // for the same key replaces the first.
    void setEnv(const QString& key, const QString& value) { m_env.insert(key, value); }
    // Replaces the whole file, so a second call drops the first text. An empty text still creates
    // the file. QVERIFY in a helper marks the test as failed and returns from the helper alone;
    // the calling test function goes on.
    void writeIni(const QByteArray& text)
    {
        QFile f(QDir(m_programDir).filePath("oclTools.ini"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    void start()
    {
        // From here on the process has its own copy of the environment and its working directory.
        m_proc.setProcessEnvironment(m_env);
        m_proc.setWorkingDirectory(m_workDir);
        m_proc.start(m_exe, QStringList());
        QVERIFY2(m_proc.waitForStarted(10000), qPrintable(m_proc.errorString()));
    }

    // Reads stdout until a line starting with `prefix` arrives.
    bool waitForLine(const QString& prefix, int ms = 30000, QRegularExpression line = QRegularExpression())
    {
        // The search below uses QStringList::indexOf, which wants the expression to match the
        // whole line. A plain `prefix` must therefore be the complete line: "READY" finds the line
        // "READY" but not "READY 1". waitForLineStarting() passes its own expression for the other
        // case.
        if (line.pattern().isEmpty())
            line.setPattern("^" + QRegularExpression::escape(prefix));
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // Looks at what is already collected before reading more, so a line that arrived
            // during an earlier wait is found at once and the order in which a test asks for lines
            // does not matter.
            if (lines().indexOf(line) >= 0)
                return true;
            // A process that has ended sends nothing new. What is left in the pipe is taken over
            // and searched a last time, instead of waiting for the time limit.
            if (m_proc.state() == QProcess::NotRunning) {
                m_out += QString::fromUtf8(m_proc.readAllStandardOutput());
                return lines().indexOf(line) >= 0;
            }
            // Returns as soon as output arrives and after 100 ms at the latest, so the time limit
            // and the state of the process are looked at regularly. Standard error is drained in
            // the same round for the failure messages.
            m_proc.waitForReadyRead(100);
            m_out += QString::fromUtf8(m_proc.readAllStandardOutput());
            m_err += QString::fromUtf8(m_proc.readAllStandardError());
        }
        return false;
    }

    // Reads stdout until a line starting with `prefix` arrives; returns it, or "".
    QString waitForLineStarting(const QString& prefix, int ms = 30000)
    {
        // The trailing ".*" lets the expression cover the rest of the line, as the whole-line
        // match in waitForLine() needs. The result is the first such line since the program
        // started, not the newest, so a test that asks for repeated reports has to use
        // linesStarting().
        const QRegularExpression line("^" + QRegularExpression::escape(prefix) + ".*");
        return waitForLine(QString(), ms, line) ? lines().filter(line).value(0) : QString();
    }

    int waitForExit(int ms = 20000)
    {
        // -1000 means that the wait did not see the process finish and -1 that a signal or crash
        // ended it. Both differ from the exit codes 0 and 1 that the tests expect, so a QCOMPARE
        // failure tells the cases apart.
        if (!m_proc.waitForFinished(ms))
            return -1000;
        // The output that came after the last waitForLine() is collected here. Tests that check
        // the complete output do so after this call.
        m_out += QString::fromUtf8(m_proc.readAllStandardOutput());
        m_err += QString::fromUtf8(m_proc.readAllStandardError());
        return m_proc.exitStatus() == QProcess::NormalExit ? m_proc.exitCode() : -1;
    }

    // Needs a running process: processId() is 0 otherwise, and kill() with 0 addresses the whole
    // process group of the caller.
    void signal(int sig) { ::kill(static_cast<pid_t>(m_proc.processId()), sig); }
    // A line for the program's standard input (OCL_TESTAPP_STDIN).
    void write(const QByteArray& line) { m_proc.write(line); }
    // Works on what has been collected so far and reads nothing itself. Empty lines are dropped,
    // and the last entry can be a line that is still arriving.
    QStringList lines() const { return m_out.split('\n', Qt::SkipEmptyParts); }
    // Here `prefix` is part of a regular expression and is not escaped, which quit() uses with
    // "HOOK \\w+ appAboutToQuit". A prefix with brackets or dots has to be escaped by the caller.
    QStringList linesStarting(const QString& prefix) const { return lines().filter(QRegularExpression("^" + prefix)); }
    QString out() const { return m_out; }
    QString err() const { return m_err; }
    QString programDir() const { return m_programDir; }
    QString workDir() const { return m_workDir; }
    QString runtimeDir() const { return m_runtimeDir; }
    QString lockPath() const { return QDir(m_runtimeDir).filePath("CorvaneOCLTools.lock"); }
    // Reads the file anew on each call, so a running program can be followed. The result is empty
    // as long as the file does not exist.
    QString log() const { return readFile(QDir(m_programDir).filePath("log/logFile.log")); }
    // Polls the log file and lets the event loop run between two looks. It does not notice the end
    // of the process, so a program that dies early costs the full time limit. A smaller pollMs
    // lets the caller react sooner after the text appears.
    bool waitForLog(const QString& text, int ms = 30000, int pollMs = 100)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (log().contains(text))
                return true;
            QTest::qWait(pollMs);
        }
        return false;
    }
    // A missing Crash folder gives an empty list as well, so an empty result alone does not show
    // that the folder was made; foldersAndLog() checks that separately.
    QStringList crashFiles() const { return QDir(QDir(m_programDir).filePath("Crash")).entryList(QDir::Files); }

private:
    // Holds the program, work and, unless one was passed in, runtime folders, and deletes them
    // with the object. A run that borrows the runtime folder of another must not outlive it.
    QTemporaryDir m_dir;
    QString m_programDir, m_workDir, m_runtimeDir, m_exe;
    QProcessEnvironment m_env;
    QProcess m_proc;
    QString m_out, m_err;
};

// Makes a folder immutable for the time of a scope: not even root can create
// anything in it, where a read-only mode would not stop the test's root user.
class ImmutableFolder
{
public:
    // m_ok stays false when chattr is missing, is not permitted or is not supported by the file
    // system. The caller has to ask ok() and skip its test then.
    explicit ImmutableFolder(const QString& path) : m_path(path) { m_ok = chattr("+i"); }
    ~ImmutableFolder()
    {
        // Clears the flag only if it was set here. While it is set nobody can delete entries of
        // the folder, so this object has to go before the QTemporaryDir that owns the folder.
        if (m_ok)
            chattr("-i");
    }
    bool ok() const { return m_ok; }

private:
    bool chattr(const char* flag)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start("chattr", {QString::fromLatin1(flag), m_path});
        // waitForFinished() also returns false when the tool could not be started, so a system
        // without chattr ends up as a plain false.
        return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString m_path;
    bool m_ok = false;
};

// A private X server with its own DPI, for the screen reading the program does
// itself. The server reports its display number on its standard output.
class PrivateXServer
{
public:
    explicit PrivateXServer(int dpi)
    {
        m_proc.setProcessChannelMode(QProcess::SeparateChannels);
        // With -displayfd the server picks a free display number itself and writes it, followed by
        // a newline, to the given descriptor, here 1. Test runs side by side thus cannot collide
        // over a fixed number.
        m_proc.start("Xvfb", {"-displayfd", "1", "-screen", "0", "1920x1040x24", "-dpi", QString::number(dpi),
                              "-nolisten", "tcp"});
        if (!m_proc.waitForStarted(10000))
            return;
        QElapsedTimer t;
        t.start();
        QByteArray out;
        // The number may arrive in pieces, so reading goes on until the newline. The loop also
        // ends after 15 seconds or when the server exits, and the display name then stays empty.
        while (!out.contains('\n') && t.elapsed() < 15000 && m_proc.state() == QProcess::Running) {
            m_proc.waitForReadyRead(100);
            out += m_proc.readAllStandardOutput();
        }
        // Turns the output "99\n" into the display name ":99". The name is set only after the
        // server has reported, so a client that gets it can connect.
        if (out.contains('\n'))
            m_display = ":" + QString::fromLatin1(out.left(out.indexOf('\n')).trimmed());
    }
    ~PrivateXServer()
    {
        if (m_proc.state() != QProcess::NotRunning) {
            // SIGTERM lets the X server remove its lock file and socket; SIGKILL, the fallback
            // after 5 seconds, would leave them behind.
            m_proc.terminate();
            if (!m_proc.waitForFinished(5000)) {
                m_proc.kill();
                m_proc.waitForFinished(5000);
            }
        }
    }
    // Empty when the server did not come up.
    QString display() const { return m_display; }
    // Takes the text out of the process's buffer, so a second call returns only what was written
    // since.
    QString errors() { return QString::fromUtf8(m_proc.readAllStandardError()); }

private:
    QProcess m_proc;
    QString m_display;
};

// A remembered password as the settings file stores it (AES-128-ECB, zero fill).
QByteArray encryptPassword(const QByteArray& key, QByteArray password)
{
    // openssl runs with -nopad and accepts whole 16-byte blocks only. The 14 bytes of
    // "Sesame-Pw-4711" get two zero bytes; a password of exactly 16 bytes gets none, and an empty
    // one stays empty.
    while (password.size() % 16)
        password.append('\0');
    QProcess p;
    p.start("openssl", {"enc", "-aes-128-ecb", "-nopad", "-K", QString::fromLatin1(key.toHex())});
    p.waitForStarted();
    p.write(password);
    // End of input is what makes openssl write its result and exit; without it the wait below
    // would run into its time limit.
    p.closeWriteChannel();
    p.waitForFinished();
    // Empty when openssl is missing or fails. The caller has to check for that, because a search
    // for an empty secret would tell nothing.
    return p.readAllStandardOutput().toBase64();
}
} // namespace

// What an automatic sign-in needs: the cloud simulator with the test account
// and its cameras, the camera simulator serving them, and the account SDK's
// account file, all handed to a program run.
class SignInWorld
{
public:
    // The passwords of both cameras are built from this one: the second camera has "-2" appended,
    // in start() as in secrets(). The three places have to change together.
    static inline const QString kPassword = QStringLiteral("Cam-Pw-5521");
    static inline const QStringList kUids = {QStringLiteral("STARTUP0000000000001"),
                                             QStringLiteral("STARTUP0000000000002")};

    // Stops at the first part that fails and returns false; prepare() is meant for a world that
    // has started. The simulators belong to this object, so a test declares it before its
    // ProgramRun: the process is then gone before the servers it talks to.
    bool start()
    {
        CloudFixture::Settings settings;
        settings.applyTls = false;
        if (!m_cloud.startWithAccount(settings))
            return false;
        // The same UIDs, passwords and lens count go to the camera simulator here and to the cloud
        // account below. The client learns them from the cloud and uses them at the cameras, so a
        // mismatch would show as a refused camera.
        QVector<CameraConfig> cameras(2);
        cameras[0].uid = kUids.at(0);
        cameras[0].password = kPassword;
        cameras[1].uid = kUids.at(1);
        cameras[1].password = kPassword + QStringLiteral("-2");
        cameras[1].lenses = 2;
        if (!m_cameras.start(cameras))
            return false;
        m_cloud.accounts().setCameras(
            CloudFixture::kTestUserName,
            QJsonArray{CloudSimAccounts::cameraEntry(kUids.at(0), QStringLiteral("客厅"), cameras[0].password),
                       CloudSimAccounts::cameraEntry(kUids.at(1), QStringLiteral("门口"), cameras[1].password, 2)});
        // prepare() asks for the path of the same file name to set KAVSDK_ACCOUNT_FILE, so the
        // name has to be equal in both places. Leaving the function closes the file, which puts
        // its content on disk before a program reads it.
        QFile account(m_cameras.tempPath(QStringLiteral("account.json")));
        if (!account.open(QIODevice::WriteOnly))
            return false;
        account.write(QJsonDocument(QJsonObject{{QStringLiteral("user_name"), CloudFixture::kTestUserName},
                                                {QStringLiteral("ticket"), CloudFixture::kTestTicket},
                                                {QStringLiteral("online"), false}})
                          .toJson());
        return true;
    }

    // The run's oclTools.ini and environment; the extra lines go into their groups.
    void prepare(ProgramRun& run, bool remember, const QByteArray& platformLines = QByteArray(),
                 const QByteArray& userLines = QByteArray()) const
    {
        // The position in the text decides the group: platformLines stand before the
        // [UserSettings] header and userLines after it. Platform lines must end with a newline, or
        // the header would be glued to the last value. An oclTools.ini written to the run before
        // is replaced.
        run.writeIni("[Platform]\napiBaseUrl=" + m_cloud.sim().baseUrl().toUtf8() + "\nextraCaFile="
                     + QDir(CloudFixture::certDir()).filePath(QStringLiteral("ca.crt")).toUtf8() + "\n" + platformLines
                     + "[UserSettings]\nRemberPasswd=" + (remember ? "true" : "false") + "\n" + userLines);
        run.setEnv(QStringLiteral("KAVSDK_ACCOUNT_FILE"), m_cameras.tempPath(QStringLiteral("account.json")));
        run.setEnv(QStringLiteral("P2P_DIRECTORY_FILE"), m_cameras.directoryFile());
    }

    // Every secret the run could have met.
    QStringList secrets() const
    {
        // secretsStayOutOfLogs() searches the collected output for each of these, so a new secret
        // in this world has to be added here to be covered.
        return {CloudFixture::kTestTicket, CloudFixture::kTestToken, kPassword, kPassword + QStringLiteral("-2")};
    }

    CloudSim& cloud() { return m_cloud.sim(); }
    CloudFixture& cloudFixture() { return m_cloud; }

private:
    CloudFixture m_cloud;
    ocltest::CameraSimFixture m_cameras;
};

// LAN cameras at the camera simulator, handed to a program run as test-app
// actions that add their nodes to the device tree.
class CameraWorld
{
public:
    static inline const QString kPassword = QStringLiteral("Lan-Pw-3307");

    // oneLens one-lens cameras, then twoLens two-lens ones.
    bool start(int oneLens, int twoLens)
    {
        QVector<CameraConfig> cameras;
        for (int i = 0; i < oneLens + twoLens; ++i) {
            CameraConfig c;
            // The number is filled up with zeros to 14 digits, which gives UIDs of 20 characters:
            // the first camera is LANCAM00000000000001.
            c.uid = QStringLiteral("LANCAM%1").arg(i + 1, 14, 10, QLatin1Char('0'));
            c.password = kPassword;
            // With start(7, 1) the indices 0 to 6 get one lens and index 7 gets two, nine lenses
            // on eight cameras.
            c.lenses = i < oneLens ? 1 : 2;
            cameras.append(c);
        }
        m_configs = cameras;
        return m_cameras.start(cameras);
    }

    // "camera:…" for every camera, then "play:…" for every lens into tiles 1, 2, …
    QStringList actions() const
    {
        // Two lists, joined at the end, put the camera actions before the first play action, so
        // each node is in the device tree before one of its lenses is played.
        QStringList camera, play;
        int tile = 0;
        for (const CameraConfig& c : m_configs) {
            camera << QStringLiteral("camera:%1:%2:%3").arg(c.uid).arg(c.lenses).arg(c.password);
            // Tiles are counted across cameras and start at 1. For start(7, 1) the last camera
            // plays lens 0 in tile 8 and lens 1 in tile 9.
            for (int lens = 0; lens < c.lenses; ++lens)
                play << QStringLiteral("play:%1:%2:%3").arg(c.uid).arg(lens).arg(++tile);
        }
        return camera + play;
    }
    // What the test app reports once the tiles show their lenses.
    QStringList streamingLines() const
    {
        QStringList lines;
        for (const CameraConfig& c : m_configs) {
            // The tile number is the count of lines so far plus one. That repeats the numbering of
            // actions() only as long as both walk cameras and lenses in the same order.
            for (int lens = 0; lens < c.lenses; ++lens)
                lines << QStringLiteral("STREAMING tile=%1 uid=%2 lens=%3").arg(lines.size() + 1).arg(c.uid).arg(lens);
        }
        return lines;
    }
    int lensCount() const
    {
        int n = 0;
        for (const CameraConfig& c : m_configs)
            n += c.lenses;
        return n;
    }
    QStringList uids() const
    {
        QStringList u;
        for (const CameraConfig& c : m_configs)
            u << c.uid;
        return u;
    }

    // Points the program's P2P layer to the directory file of this simulator. It writes no
    // oclTools.ini, so the run has no cloud address from here.
    void prepare(ProgramRun& run) const { run.setEnv(QStringLiteral("P2P_DIRECTORY_FILE"), m_cameras.directoryFile()); }
    CameraSimulator& sim() { return m_cameras.sim(); }

private:
    ocltest::CameraSimFixture m_cameras;
    QVector<CameraConfig> m_configs;
};

// Qt Test runs each private slot as a test and calls a slot ending in _data first to fill the rows
// for its partner. A failed check returns from the slot at once, and the destructors of the locals
// then end processes and remove folders. Output and log are mostly checked after waitForExit(),
// when they are complete. Lists compared with QCOMPARE must also agree in order and number.
class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void foldersAndLog()
    {
        ProgramRun run(kRealExe);
        run.start();
        // The marker is written early in the start, so the wait only proves that the log works.
        // The half second before the signal lets the rest of the start go on; quitDuringStartUp()
        // covers the signal without that pause.
        QVERIFY2(run.waitForLog("APP_TYPE==CORVANE"), qPrintable(run.log()));
        QVERIFY(QFileInfo::exists(run.lockPath()));
        QTest::qWait(500);
        run.signal(SIGTERM);
        QCOMPARE(run.waitForExit(), 0);

        const QDir prog(run.programDir());
        // isDir() and not merely exists(), since a plain file of that name would be a failure too.
        for (const char* d : {"appConfigure", "appConfigure/DeviceMessage", "MediaFile", "MediaFile/Video",
                              "MediaFile/Picture", "Certificat", "update", "update/app", "log", "Crash"})
            QVERIFY2(QFileInfo(prog.filePath(d)).isDir(), d);
        // The SDK's own logs go below the working directory.
        for (const char* f : {"log/av_log_avapi.txt", "log/IOTC_log_iotapi.txt", "log/TUTK_log_global.txt"})
            QVERIFY2(QFileInfo::exists(QDir(run.workDir()).filePath(f)), f);

        const QString log = run.log();
        QVERIFY(log.contains("===***oclTools application start****=="));
        QVERIFY(log.contains("===APP VERSION==1.0.0.8"));
        QVERIFY(log.contains("APP_TYPE==CORVANE"));
        const QStringList logLines = log.split('\n', Qt::SkipEmptyParts);
        // As the last line of the log, the exit message shows that the program went through its
        // own shutdown and logged nothing after it.
        QVERIFY2(logLines.last().contains("======app exit"), qPrintable(logLines.last()));
        // A lock file left behind would mean that the quit path had not released it.
        QVERIFY(!QFileInfo::exists(run.lockPath()));
        QVERIFY(run.crashFiles().isEmpty());
    }

    // A program folder the program cannot write into: it runs, says once on
    // standard error what it could not create, and leaves what is in the way.
    void unwritableFolders_data()
    {
        QTest::addColumn<QString>("inTheWay"); // a file of ours where a folder should be, or ""
        QTest::addColumn<bool>("readOnly");    // the program folder takes no new entries
        QTest::addColumn<QString>("named");    // what the line on standard error names
        QTest::addColumn<bool>("logWritten");
        // A file in the place of the log folder costs the log itself, whereas the one named
        // appConfigure in the next row leaves the log intact. That is why logWritten differs
        // between the two.
        QTest::newRow("file named log") << "log" << false << "log (a file is in the way)" << false;
        QTest::newRow("file named appConfigure")
            << "appConfigure" << false << "appConfigure (a file is in the way)" << true;
        // Only the top-level folders are named, not those below them, and the reason is given once
        // for the whole list. The order counts, because the test compares the text up to the
        // semicolon.
        QTest::newRow("read-only program folder")
            << "" << true << "log, Crash, appConfigure, MediaFile, Certificat, update (Operation not permitted)"
            << false;
    }

    void unwritableFolders()
    {
        QFETCH(QString, inTheWay);
        QFETCH(bool, readOnly);
        QFETCH(QString, named);
        QFETCH(bool, logWritten);
        ProgramRun run(kTestApp);
        const QDir prog(run.programDir());
        const QByteArray userText = "the user's own notes\n";
        if (!inTheWay.isEmpty()) {
            // The file is closed at the end of this block and so is complete on disk before the
            // program starts.
            QFile f(prog.filePath(inTheWay));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(userText);
        }
        // Declared after the run and therefore destroyed before it: the flag is off again when the
        // run deletes its temporary folder. The pointer stays empty in the rows that do not need
        // the flag.
        std::unique_ptr<ImmutableFolder> immutable;
        if (readOnly) {
            immutable.reset(new ImmutableFolder(run.programDir()));
            if (!immutable->ok())
                QSKIP("the file system cannot make the program folder immutable (chattr +i)");
            // Confirms that the flag really stops the user running the test. Without this check a
            // folder that still takes entries would look like a fault of the program.
            QVERIFY(!QDir(prog).mkdir("probe"));
        }
        run.setEnv("OCL_TESTAPP_ACTIONS", "quit:close:200");
        run.start();
        QVERIFY2(run.waitForLine("READY"), qPrintable(run.out() + run.err()));
        QCOMPARE(run.waitForExit(), 0);

        const QStringList lines = run.err()
                                      .split('\n', Qt::SkipEmptyParts)
                                      .filter(QRegularExpression("^CorvaneOCLTools: cannot create folders in "));
        // Exactly one line, however many folders failed.
        QVERIFY2(lines.size() == 1, qPrintable(run.err()));
        const QString& line = lines.first();
        QVERIFY2(line.startsWith("CorvaneOCLTools: cannot create folders in " + run.programDir() + ": " + named + ";"),
                 qPrintable(line));
        // Compared in both directions: the remark has to be there when no log is written and must
        // be missing when one is.
        QCOMPARE(line.endsWith(", so no log is written"), !logWritten);
        QCOMPARE(run.log().contains("APP_TYPE==CORVANE"), logWritten);
        if (!inTheWay.isEmpty()) {
            QVERIFY(QFileInfo(prog.filePath(inTheWay)).isFile());
            // Reading the text back shows that the program neither replaced nor emptied the user's
            // file.
            QCOMPARE(readFile(prog.filePath(inTheWay)).toUtf8(), userText);
            // The rest is made as usual.
            for (const char* d : {"MediaFile/Video", "MediaFile/Picture", "Certificat", "update/app"})
                QVERIFY2(QFileInfo(prog.filePath(d)).isDir(), d);
        }
        if (readOnly)
            QCOMPARE(prog.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1); // the executable
    }

    void windowGeometry()
    {
        // The run's default platform is offscreen, which has no window system behind it, so this
        // test needs the display of the test environment and skips without one.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs the test X server");
        ProgramRun run(kTestApp);
        run.setEnv("QT_QPA_PLATFORM", "xcb");
        run.setEnv("DISPLAY", qEnvironmentVariable("DISPLAY"));
        run.setEnv("OCL_TESTAPP_ACTIONS", "info,quit:close:300");
        run.start();
        QVERIFY2(run.waitForLine("READY"), qPrintable(run.out() + run.err()));
        QCOMPARE(run.waitForExit(), 0);
        const QStringList info = run.linesStarting("WINDOW");
        QCOMPARE(info.size(), 1);
        // One comparison of the whole line covers title, minimum size, start size, state and
        // visibility, so a change to any of them in the program has to be repeated here.
        QCOMPARE(info.first(),
                 QStringLiteral("WINDOW title=CorvaneSentra min=960x520 size=1440x780 state=0 visible=1"));
    }

    void splash_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("picture");
        QTest::newRow("1.0") << 96 << ":/app/image/app/corvaneLoading.png";
        // One step above the limit: 97 / 96 is about 1.01 and already selects the larger picture,
        // while exactly 96 keeps the normal one. 120 / 96 = 1.25 checks a common scale.
        QTest::newRow("1.01") << 97 << ":/app/image/app/corvaneLoading_2.png";
        QTest::newRow("1.25") << 120 << ":/app/image/app/corvaneLoading_2.png";
    }

    void splash()
    {
        QFETCH(int, dpi);
        QFETCH(QString, picture);
        ProgramRun run(kTestApp);
        run.setEnv("OCL_TESTAPP_DPI", QString::number(dpi));
        run.setEnv("OCL_TESTAPP_ACTIONS", "quit:close:100");
        run.start();
        QCOMPARE(run.waitForExit(), 0);
        QVERIFY2(run.log().contains("splash: \"" + picture + "\""), qPrintable(run.log()));
        // The log shows only which path was chosen, so the picture is also looked up in the source
        // tree. mid(1) drops the colon, the prefix makes "<qml>//app/image/…", and the replacement
        // turns the double slash into one.
        QVERIFY(QFile::exists(picture.mid(1).prepend(OCL_SOURCE_QML "/").replace("//", "/")));
    }

    void secondInstance()
    {
        // The real program holds the lock and the test app collides with it. Their program folders
        // differ, so what they share is the runtime folder alone.
        ProgramRun first(kRealExe);
        first.start();
        QVERIFY(first.waitForLog("APP_TYPE==CORVANE"));

        // The number is the icon value of QMessageBox, 2 for Warning. The text ends with a space,
        // which belongs to the compared line.
        const QString box =
            QStringLiteral("BOX %1 应用程序已在运行,只允许运行一个应用程序实例 ").arg(QMessageBox::Warning);
        {
            ProgramRun second(kTestApp, first.runtimeDir());
            second.start();
            // Being refused counts as a normal end with exit code 0. The missing HOOK lines show
            // that the second instance stopped before it reached the objects with quit hooks.
            QCOMPARE(second.waitForExit(), 0);
            QCOMPARE(second.linesStarting("BOX"), QStringList({box}));
            QVERIFY(second.linesStarting("HOOK").isEmpty());
        }
        // An old lock of a live holder is still its lock.
        const QByteArray lock = first.lockPath().toUtf8();
        // Sets the lock's times back by 60 seconds. Age alone must not make the lock free while
        // the process that holds it is alive.
        struct utimbuf old = {time(nullptr) - 60, time(nullptr) - 60};
        QCOMPARE(::utime(lock.constData(), &old), 0);
        {
            ProgramRun second(kTestApp, first.runtimeDir());
            second.start();
            QCOMPARE(second.waitForExit(), 0);
            QCOMPARE(second.linesStarting("BOX"), QStringList({box}));
        }
        // Another user's runtime folder runs beside it.
        {
            // No runtime folder is passed, so this run gets its own and finds no lock in it.
            ProgramRun other(kTestApp);
            other.setEnv("OCL_TESTAPP_ACTIONS", "quit:close:100");
            other.start();
            QCOMPARE(other.waitForExit(), 0);
            QVERIFY(other.linesStarting("BOX").isEmpty());
            QVERIFY(!other.linesStarting("READY").isEmpty());
        }
        // The first instance has to be still running after the three others have come and gone, or
        // the takeover below would prove nothing.
        QVERIFY(first.log().indexOf("======app exit") < 0);

        // A dead holder's lock is taken over.
        first.signal(SIGKILL);
        // SIGKILL gives the program no chance to remove its lock file, so the file stays. The wait
        // also collects the dead process: until then its process id still exists as a zombie. The
        // result, -1 for a killed process, is of no interest here.
        first.waitForExit();
        ProgramRun after(kTestApp, first.runtimeDir());
        after.setEnv("OCL_TESTAPP_ACTIONS", "quit:close:100");
        after.start();
        QCOMPARE(after.waitForExit(), 0);
        QVERIFY(after.linesStarting("BOX").isEmpty());
        QVERIFY(!after.linesStarting("READY").isEmpty());
    }

    void rememberPassword_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<int>("calls");
        QTest::newRow("true") << QByteArray("[UserSettings]\nRemberPasswd=true\n") << 1;
        QTest::newRow("false") << QByteArray("[UserSettings]\nRemberPasswd=false\n") << 0;
        // Writes an empty oclTools.ini, so the key is absent rather than false; the missing value
        // has to count as off.
        QTest::newRow("missing") << QByteArray() << 0;
    }

    void rememberPassword()
    {
        QFETCH(QByteArray, ini);
        QFETCH(int, calls);
        ProgramRun run(kTestApp);
        run.writeIni(ini);
        run.setEnv("OCL_TESTAPP_ACTIONS", "quit:close:200");
        run.start();
        QCOMPARE(run.waitForExit(), 0);
        // Counts calls instead of asking whether there was one, so a sign-in started twice fails
        // as well.
        QCOMPARE(run.linesStarting("LOGINOBJ loginCorvane").size(), calls);
    }

    void loginButton()
    {
        ProgramRun run(kTestApp);
        run.setEnv("OCL_TESTAPP_ACTIONS", "loginbutton,quit:close:200");
        run.start();
        QCOMPARE(run.waitForExit(), 0);
        // The order matters: the value goes to 1 first and back to 0 afterwards, once each.
        QCOMPARE(run.linesStarting("LOGINOP"), QStringList({"LOGINOP 1", "LOGINOP 0"}));
        // Signing in broadcast command 1 to every object.
        QCOMPARE(run.linesStarting("NOTIFY PreviewObject 1").size(), 1);
    }

    void keysAndRelease()
    {
        ProgramRun run(kTestApp);
        run.setEnv("OCL_TESTAPP_ACTIONS", "keys,release,quit:close:200");
        run.start();
        QCOMPARE(run.waitForExit(), 0);
        // The two codes are Qt's key values: 32 is Space and 16777216 (0x01000000) is Escape. Each
        // key has to arrive on both ways, as command 4 at PreviewObject and in QML, once and in
        // this order.
        QCOMPARE(run.linesStarting("NOTIFY PreviewObject 4"),
                 QStringList({"NOTIFY PreviewObject 4 [32] none", "NOTIFY PreviewObject 4 [16777216] none"}));
        QCOMPARE(run.linesStarting("QMLKEY"), QStringList({"QMLKEY 32", "QMLKEY 16777216"}));
        QCOMPARE(run.linesStarting("RELEASE"), QStringList({"RELEASE 300 40"}));
    }

    // Clicks by object name reach the page as a user's would; the state
    // report shows the window and the walls as the program starts.
    void clickAndState()
    {
        ProgramRun run(kTestApp);
        run.setEnv("OCL_TESTAPP_ACTIONS", "state,click:mainVideoPage,click:noSuchItem,quit:close:300");
        run.start();
        QCOMPARE(run.waitForExit(), 0);
        const QStringList state = run.linesStarting("STATE");
        QCOMPARE(state.size(), 1);
        QVERIFY2(
            state.first().startsWith("STATE fullscreen=0 state=0 page=shown mode=0 onLine=0 account=mode:1,page:1/25,"
                                     "selected:1,playing:0,"),
            qPrintable(state.first()));
        QVERIFY2(state.first().contains(" lan=mode:1,page:1/25,selected:1,playing:0,"), qPrintable(state.first()));
        // An unknown object name is reported as missing and does not stop the actions after it:
        // the quit action still runs and the exit code is 0.
        QCOMPARE(run.linesStarting("CLICK"), QStringList({"CLICK mainVideoPage ok", "CLICK noSuchItem missing"}));
        const QStringList release = run.linesStarting("RELEASE");
        // Two clicks were asked for, but only the one that found its item causes a release.
        QCOMPARE(release.size(), 1);
        // "RELEASE " has 8 characters, so "RELEASE 300 40" leaves "300" and "40". value() gives an
        // empty string for a missing part, which converts to 0 and fails the check instead of
        // reading past the list.
        const QStringList xy = release.first().mid(8).split(' ');
        QVERIFY2(xy.value(0).toInt() > 0 && xy.value(1).toInt() > 0, qPrintable(release.first()));
    }

    void dpiTimeout()
    {
        ProgramRun run(kTestApp);
        run.setEnv("OCL_TESTAPP_DPI", "144");
        run.setEnv("OCL_TESTAPP_ACTIONS", "dpitimeout,quit:close:200");
        run.start();
        QCOMPARE(run.waitForExit(), 0);
        QCOMPARE(run.linesStarting("NOTIFY PageStyleManager 9"), QStringList({"NOTIFY PageStyleManager 9 [] double"}));
        // 144 / 96 = 1.5, the ratio of the injected DPI to the base of 96.
        QVERIFY(run.log().contains("======DevicePixelRatio changed== 1.5"));
    }

    // The screen's DPI as the running program reads it, nothing injected.
    void realDpi_data()
    {
        QTest::addColumn<int>("dpi");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("picture");
        // The ratio is text because it is compared with the log, where a whole number stands
        // without decimals: "1", not "1.0".
        QTest::newRow("96 dpi") << 96 << "1"
                                << ":/app/image/app/corvaneLoading.png";
        QTest::newRow("144 dpi") << 144 << "1.5"
                                 << ":/app/image/app/corvaneLoading_2.png";
    }

    void realDpi()
    {
        QFETCH(int, dpi);
        QFETCH(QString, ratio);
        QFETCH(QString, picture);
        // Declared before the run, so the X server outlives the program that is connected to it.
        PrivateXServer x(dpi);
        QVERIFY2(!x.display().isEmpty(), qPrintable(x.errors()));
        ProgramRun run(kTestApp);
        run.setEnv("QT_QPA_PLATFORM", "xcb");
        run.setEnv("DISPLAY", x.display());
        run.setEnv("OCL_TESTAPP_ACTIONS", "dpitimeout,quit:close:300");
        run.start();
        QVERIFY2(run.waitForLine("READY"), qPrintable(run.out() + run.err()));
        QCOMPARE(run.waitForExit(), 0);
        const QString log = run.log();
        // The newline belongs to the search text: without it "1" would also be found in a line
        // that ends with "1.5".
        QVERIFY2(log.contains("Initial scale: " + ratio + "\n"), qPrintable(log));
        QVERIFY2(log.contains("splash: \"" + picture + "\""), qPrintable(log));
        QVERIFY2(log.contains("======DevicePixelRatio changed== " + ratio + "\n"), qPrintable(log));
        QCOMPARE(run.linesStarting("NOTIFY PageStyleManager 9"), QStringList({"NOTIFY PageStyleManager 9 [] double"}));
    }

    // A quit signal that comes while the program is still starting (before
    // its pages are up) ends it through the ordinary quit path once its event
    // loop runs, instead of killing it.
    void quitDuringStartUp()
    {
        ProgramRun run(kRealExe);
        run.start();
        // Looks every 2 ms instead of every 100, so the signal goes out as soon as possible after
        // the marker, while the start is still going on.
        QVERIFY2(run.waitForLog("APP_TYPE==CORVANE", 30000, 2), qPrintable(run.log()));
        run.signal(SIGTERM);
        QCOMPARE(run.waitForExit(), 0);
        const QString log = run.log();
        // This line shows that the program handled the signal itself. A signal with its default
        // action would have ended the process without a log entry, and waitForExit() would have
        // returned -1.
        QVERIFY2(log.contains("quit signal received"), qPrintable(log));
        QVERIFY2(log.split('\n', Qt::SkipEmptyParts).last().contains("======app exit"), qPrintable(log));
        QVERIFY(!QFileInfo::exists(run.lockPath()));
        QVERIFY(run.crashFiles().isEmpty());
    }

    void quit_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "close";
        QTest::newRow("SIGTERM") << "term";
        QTest::newRow("SIGINT") << "int";
    }

    void quit()
    {
        QFETCH(QString, how);
        ProgramRun run(kTestApp);
        // A second window is open when the quit comes and must not hold the program back. The row
        // fills in the way to quit, for example "quit:term:300".
        run.setEnv("OCL_TESTAPP_ACTIONS", "extrawindow,quit:" + how + ":300");
        run.start();
        QCOMPARE(run.waitForExit(), 0);
        QCOMPARE(run.linesStarting("EXTRA"), QStringList({"EXTRA open"}));
        // The five objects get their hook in a fixed order, and once each. The expression in the
        // prefix takes in any object name, so an unexpected sixth one would fail the comparison
        // too.
        QCOMPARE(run.linesStarting("HOOK \\w+ appAboutToQuit"),
                 QStringList({"HOOK PreviewObject appAboutToQuit", "HOOK DeviceObject appAboutToQuit",
                              "HOOK LoginObj appAboutToQuit", "HOOK CloudObj appAboutToQuit",
                              "HOOK PageStyleManager appAboutToQuit"}));
        // The same five objects are destroyed in the same order, and each reports the page as
        // gone: the QML page has to be taken down before the objects it uses.
        QCOMPARE(run.linesStarting("DTOR"),
                 QStringList({"DTOR PreviewObject page=gone", "DTOR DeviceObject page=gone", "DTOR LoginObj page=gone",
                              "DTOR CloudObj page=gone", "DTOR PageStyleManager page=gone"}));
        const QStringList logLines = run.log().split('\n', Qt::SkipEmptyParts);
        QVERIFY2(logLines.last().contains("======app exit"), qPrintable(logLines.last()));
        QVERIFY(!QFileInfo::exists(run.lockPath()));
    }

    void sdkFailure_data()
    {
        QTest::addColumn<QString>("fail");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("logLine");
        QTest::newRow("IOTC_Initialize2") << "IOTC_Initialize2:-3:1" << 1 << "IOTCAPIs_Device exit...!!";
        QTest::newRow("avInitialize(8)") << "avInitialize:-5:2" << 1 << "avInitialize exit...!!";
        // The one failure the program survives: it logs the result, here -7, starts as usual and
        // exits with 0. The two rows above end with exit code 1.
        QTest::newRow("avInitialize(200)")
            << "avInitialize:-7:1" << 0 << "---set tutk max channel count is error!! error result== -7";
    }

    void sdkFailure()
    {
        QFETCH(QString, fail);
        QFETCH(int, exitCode);
        QFETCH(QString, logLine);
        ProgramRun run(kTestApp);
        run.setEnv("OCL_TESTAPP_P2P_FAIL", fail);
        run.setEnv("OCL_TESTAPP_ACTIONS", "quit:close:200");
        run.start();
        QCOMPARE(run.waitForExit(), exitCode);
        QVERIFY2(run.log().contains(logLine), qPrintable(run.log()));
        if (exitCode == 1) {
            // The icon value 3 is QMessageBox::Critical. The box is the only one, and without a
            // READY line the program has not gone on to start after the failure.
            QCOMPARE(run.linesStarting("BOX"),
                     QStringList({QStringLiteral("BOX %1 P2P模块初始化失败,程序将退出").arg(QMessageBox::Critical)}));
            QVERIFY(run.linesStarting("READY").isEmpty());
        } else {
            QVERIFY(!run.linesStarting("READY").isEmpty());
        }
        // A failed start is an orderly end too: no crash file, and the lock is released for the
        // next start.
        QVERIFY(run.crashFiles().isEmpty());
        QVERIFY(!QFileInfo::exists(run.lockPath()));
    }

    void badFont()
    {
        ProgramRun run(kTestApp);
        QDir(run.programDir()).mkpath("font");
        QFile bad(QDir(run.programDir()).filePath("font/broken.ttf"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a font");
        // Closed by hand because the object lives until the end of the test; the buffered text has
        // to be in the file before the program looks at its font folder.
        bad.close();
        run.setEnv("OCL_TESTAPP_ACTIONS", "quit:close:200");
        run.start();
        // A font that cannot be loaded is logged with its name and does not keep the program from
        // starting.
        QCOMPARE(run.waitForExit(), 0);
        QVERIFY(run.log().contains("Failed to load font:"));
        QVERIFY(run.log().contains("broken.ttf"));
    }

    // The automatic sign-in with the remember flag: the SDK signs in, the
    // ticket becomes a token, the title bar shows the signed-in state, the
    // account branch fills, and the update check runs once.
    void signIn_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remember on") << true;
        QTest::newRow("remember off") << false;
    }

    void signIn()
    {
        QFETCH(bool, remember);
        SignInWorld world;
        QVERIFY(world.start());
        ProgramRun run(kTestApp);
        world.prepare(run, remember);
        // Without a quit action the program runs until the SIGTERM at the end of the test, which
        // leaves time for the sign-in.
        run.setEnv("OCL_TESTAPP_ACTIONS", "");
        run.start();
        QVERIFY2(run.waitForLine("READY"), qPrintable(run.out() + run.err()));
        if (remember) {
            QVERIFY2(run.waitForLine(QStringLiteral("LOGIN 1 退出登录"), 5000), qPrintable(run.out() + run.err()));
            // The tree line lists the cameras in the order of the account, so this also checks
            // that the order is kept on the way from the cloud to the device tree.
            const QString tree = QStringLiteral("TREE [0] ") + SignInWorld::kUids.join(',');
            QVERIFY2(run.waitForLine(tree, 5000), qPrintable(run.out() + run.log()));
            QVERIFY2(run.waitForLog(QStringLiteral("checkAppUpdate"), 5000), qPrintable(run.log()));
            // Leaves time for a second update check to show up. Right after the first one the
            // count would be 1 in any case.
            QTest::qWait(300);
            QCOMPARE(run.log().split('\n').filter(QStringLiteral("checkAppUpdate")).size(), 1);
        } else {
            QTest::qWait(1000);
            QVERIFY(run.linesStarting("LOGINOBJ loginCorvane").isEmpty());
            QVERIFY(run.linesStarting("LOGIN 1").isEmpty());
        }
        // Counted at the cloud simulator and so independent of what the program reports: one
        // exchange of ticket for token with the flag on, none with it off.
        int exchanges = 0;
        for (const CloudSimRequest& r : world.cloud().requests())
            exchanges += r.path == CloudSimAccounts::kLoginPath ? 1 : 0;
        QCOMPARE(exchanges, remember ? 1 : 0);
        run.signal(SIGTERM);
        QCOMPARE(run.waitForExit(), 0);
    }

    // Nine tiles of the LAN wall stream from the camera simulator (seven
    // one-lens cameras, both lenses of a two-lens one); SIGTERM ends the
    // program cleanly, and it closes every P2P handle itself.
    // The footer's full-screen button fills the screen with the wall: the
    // window's and the page's title bars, the footer and the device panel
    // hide; Escape brings them back. A maximised tile stays maximised.
    void videoFullScreen()
    {
        CameraWorld world;
        // A single camera with one lens is enough: the test is about what is shown around the
        // video, and tile 1 is the one that gets maximised.
        QVERIFY(world.start(1, 0));
        ProgramRun run(kTestApp);
        world.prepare(run);
        // On the test X server: the window at its real size, with room for the footer's buttons.
        QVERIFY(!qEnvironmentVariableIsEmpty("DISPLAY"));
        run.setEnv("QT_QPA_PLATFORM", "xcb");
        run.setEnv("DISPLAY", qEnvironmentVariable("DISPLAY"));
        run.setEnv("OCL_TESTAPP_ACTIONS", world.actions().join(','));
        // Lets the test send further actions while the program runs. Each one has to wait for the
        // effect of the one before, which a fixed list at the start cannot do.
        run.setEnv("OCL_TESTAPP_STDIN", "1");
        run.start();
        QVERIFY2(run.waitForLine("READY"), qPrintable(run.out() + run.err()));
        QVERIFY2(run.waitForLine(world.streamingLines().first(), 20000), qPrintable(run.out()));
        // Runs the action, then reports what is shown once it has taken effect.
        const auto nextShown = [&run](const QString& action) {
            // The program answers each "state" with another SHOWN line, so the answer to this
            // action is recognised by the count going up. An empty action sends only a blank line
            // and so reports the present state.
            const int before = run.linesStarting("SHOWN ").size();
            run.write((action + "\nstate\n").toUtf8());
            QElapsedTimer t;
            t.start();
            while (run.linesStarting("SHOWN ").size() == before && t.elapsed() < 10000)
                run.waitForLine(QStringLiteral("SHOWN never"), 100); // reads what arrived
            // The last line is the answer. When none came within 10 seconds the result is empty,
            // which then fails the caller's comparison.
            const QStringList all = run.linesStarting("SHOWN ");
            return all.size() > before ? all.last() : QString();
        };
        // Empty when the action showed what was expected, else what it showed and the run's output.
        const auto shownAfter = [&run, &nextShown](const QString& action, const QString& expected) {
            const QString got = nextShown(action);
            return got == expected ? QString() : action + ": " + got + "\n" + run.out().right(700);
        };
        const QString normal =
            QStringLiteral("SHOWN windowTitle:1 titleBarPanel:1 onLineFooterPanel:0 lanFooterPanel:1 "
                           "deviceManagerPage:1");
        // Only the beginning is compared here, since the line goes on with the maximised tile of
        // each page. The steps below compare the whole line.
        QVERIFY2(nextShown(QString()).startsWith(normal), qPrintable(run.out()));
        QString diff;
        // The double click maximises tile 1 on the LAN page; -1 stands for no maximised tile. This
        // value has to stay 1 through entering and leaving full screen.
        diff =
            shownAfter("dblclick:lanDynamicPage/videoCell1", normal + " onLineDynamicPage.max:-1 lanDynamicPage.max:1");
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        diff = shownAfter("click:lanFooterPanel/fullScreenButton",
                          QStringLiteral("SHOWN windowTitle:0 titleBarPanel:0 onLineFooterPanel:0 lanFooterPanel:0 "
                                         "deviceManagerPage:0 onLineDynamicPage.max:-1 lanDynamicPage.max:1"));
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        QVERIFY2(
            run.linesStarting("STATE ").last().contains("lan=mode:1,page:1/25,selected:1,playing:1,visible:4,full:1"),
            qPrintable(run.linesStarting("STATE ").last()));
        // The action sends Space and then Escape; it is the same one that keysAndRelease() checks.
        // The panels have to be back and the tile still maximised.
        diff = shownAfter("keys", normal + " onLineDynamicPage.max:-1 lanDynamicPage.max:1");
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // The page's own flag and, in the next check, the window's have to be off both, as either
        // could stay behind alone.
        QVERIFY2(run.linesStarting("STATE ").last().contains(",full:0"),
                 qPrintable(run.linesStarting("STATE ").last()));
        QVERIFY2(run.linesStarting("STATE ").last().startsWith("STATE fullscreen=0"),
                 qPrintable(run.linesStarting("STATE ").last()));
        run.signal(SIGTERM);
        QCOMPARE(run.waitForExit(), 0);
    }

    void videoQuit()
    {
        CameraWorld world;
        // Seven cameras with one lens and one with two fill the nine tiles: 7 + 2 = 9 lenses, but
        // 8 cameras.
        QVERIFY(world.start(7, 1));
        QCOMPARE(world.lensCount(), 9);
        ProgramRun run(kTestApp);
        world.prepare(run);
        // The layout is changed before the first play action, so the nine tiles exist when the
        // lenses are assigned to them.
        run.setEnv("OCL_TESTAPP_ACTIONS", (QStringList{"layout:2"} + world.actions()).join(','));
        run.setEnv("OCL_TESTAPP_STDIN", "1");
        // The SDK's de-initialisation does nothing, so what the program
        // leaves open stays counted.
        run.setEnv("OCL_TESTAPP_P2P_FAIL", "avDeInitialize:0:1;IOTC_DeInitialize:0:1");
        run.setEnv("OCL_TESTAPP_P2P_COUNT", "1");
        run.start();
        QVERIFY2(run.waitForLine("READY"), qPrintable(run.out() + run.err()));
        QCOMPARE(run.linesStarting("LAYOUT"), QStringList{"LAYOUT 2"});
        QCOMPARE(run.linesStarting("PLAY").size(), 9);
        // waitForLine() searches the collected output too, so the tiles may start streaming in any
        // order.
        for (const QString& line : world.streamingLines())
            QVERIFY2(run.waitForLine(line, 20000), qPrintable(line + "\n" + run.out()));
        QVERIFY2(run.linesStarting("LOADFAIL").isEmpty(), qPrintable(run.out()));
        // One session per camera: the two lenses of the last one share theirs.
        for (const QString& uid : world.uids())
            QCOMPARE(world.sim().openSessions(uid), 1);
        run.write("p2p\n");
        const QString open = run.waitForLineStarting("P2P ");
        // Makes sure that the counters work: handles are open and the nine lenses use 8 sessions.
        // Without this a zero at the end could simply mean that nothing was ever counted.
        QVERIFY2(!open.isEmpty() && !open.startsWith("P2P open=0 ") && open.contains(" sessions=8 "), qPrintable(open));
        run.write("state\n");
        const QString state = run.waitForLineStarting("STATE ");
        QVERIFY2(!state.isEmpty(), qPrintable(run.out()));
        QVERIFY2(state.contains("onLine=0"), qPrintable(state));
        QVERIFY2(state.contains("lan=mode:2,page:1/11,selected:9,playing:9,visible:9,full:0"), qPrintable(state));
        QVERIFY2(state.contains("fullscreen=0"), qPrintable(state));
        // The layout menu is open when the signal comes.
        run.write("click:lanFooterPanel/layoutButton\nvisible:lanFooterPanel/layoutMenu\n");
        QCOMPARE(run.waitForLineStarting("VISIBLE "), QStringLiteral("VISIBLE lanFooterPanel/layoutMenu 1"));

        run.signal(SIGTERM);
        QCOMPARE(run.waitForExit(), 0);
        // The report during playback began with another number, so the one match is the report
        // from the end of the program, with no handle left open.
        QVERIFY2(run.linesStarting("P2P open=0 ").size() == 1, qPrintable(run.linesStarting("P2P").join('\n')));
        QVERIFY(run.linesStarting("EXIT 0").size() == 1);
        QVERIFY(run.log().contains("======app exit"));
        QVERIFY(run.crashFiles().isEmpty());
        for (const QString& uid : world.uids())
            QVERIFY(ocltest::waitUntil([&] { return world.sim().openSessions(uid) == 0; }, 5000));
    }

    // A LAN camera from the cache file of an earlier installation is renamed,
    // and SIGTERM follows at once while the cache write is still held: the
    // quit waits for it, so the file has the new name, the AuthKey only
    // protected, and the key file is owner-only.
    void lanRenameTerm()
    {
        ProgramRun run(kTestApp);
        const QString uid = QStringLiteral("LANTERM0000000000001");
        const QString password = QStringLiteral("Lan-Term-Pw-6051");
        const QDir prog(run.programDir());
        // The program would make this folder itself, but the cache of the earlier installation has
        // to be there before the first start.
        QVERIFY(prog.mkpath("appConfigure/DeviceMessage"));
        const QString cache = prog.filePath("appConfigure/DeviceMessage/LanDeviceListCache.json");
        QFile file(cache);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The password stands in plain text, as the old cache had it. The second camera has no
        // password and is not touched, so it shows that rewriting the file keeps the other
        // entries.
        file.write(QJsonDocument(QJsonArray{QJsonObject{{"uid", uid},
                                                        {"pwd", password},
                                                        {"deviceType", 1},
                                                        {"deviceName", QStringLiteral("摄像头4455")}},
                                            QJsonObject{{"uid", "LANTERM0000000000002"}, {"deviceName", "second"}}})
                       .toJson());
        file.close();
        const QString config = QDir(run.workDir()).filePath("config");
        // Sends the key file into the run's own folder. Otherwise the program would use the
        // configuration of the user who runs the test, and the checks below would look in the
        // wrong place.
        run.setEnv("XDG_CONFIG_HOME", config);
        // The order makes the case: the write is slowed down first, then the rename starts one,
        // and the quit follows without delay.
        run.setEnv("OCL_TESTAPP_ACTIONS", QStringLiteral("lanslowwrite:800,lanrename:%1:车库,quit:term:0").arg(uid));
        run.start();
        QCOMPARE(run.waitForExit(), 0);
        QCOMPARE(run.linesStarting("LANSLOWWRITE"), QStringList{"LANSLOWWRITE held"});
        QCOMPARE(run.linesStarting("LANRENAME"), QStringList{"LANRENAME " + uid + " ok"});
        QFile after(cache);
        QVERIFY(after.open(QIODevice::ReadOnly));
        const QByteArray text = after.readAll();
        const QJsonArray cameras = QJsonDocument::fromJson(text).array();
        QCOMPARE(cameras.size(), 2);
        QCOMPARE(cameras.at(0)["uid"].toString(), uid);
        QCOMPARE(cameras.at(0)["deviceName"].toString(), QStringLiteral("车库"));
        // The prefix marks a protected value. The check after next searches the whole file, so the
        // plain password must not be left in another field either.
        QVERIFY2(cameras.at(0)["pwd"].toString().startsWith("enc:v1:"), text.constData());
        QCOMPARE(cameras.at(1)["deviceName"].toString(), QStringLiteral("second"));
        QVERIFY(!text.contains(password.toUtf8()));
        // In Qt's permission bits 0x0070 stands for the group and 0x0007 for others, so the mask
        // 0x0077 gives zero when neither has any right. The owner's bits are not looked at.
        QCOMPARE(QFileInfo(cache).permissions() & 0x0077, QFileDevice::Permissions());
        const QString key = QDir(config).filePath("CorvaneOCLTools/lan-cache.key");
        QCOMPARE(QFileInfo(key).size(), 32);
        QCOMPARE(QFileInfo(key).permissions() & 0x0077, QFileDevice::Permissions());
        const QString log = run.log();
        // Shows that the quit path did wait for the writer, so the new name in the file is not a
        // matter of lucky timing.
        QVERIFY2(log.contains("LAN cache writer idle after"), qPrintable(log));
        QVERIFY(!log.contains(password));
    }

    void secretsStayOutOfLogs()
    {
        const QByteArray key = QByteArray::fromHex("00112233445566778899aabbccddeeff");
        const QByteArray password = "Sesame-Pw-4711";
        // The plain and the stored form are both searched for at the end, as the settings file
        // hands the program the stored form and the key to it.
        const QByteArray stored = encryptPassword(key, password);
        QVERIFY(!stored.isEmpty());
        // The automatic sign-in runs against both simulators, so the ticket, the
        // token and the cameras' passwords pass through the program too.
        SignInWorld world;
        QVERIFY(world.start());
        // The cameras' broker and their MQTT side: the token is the broker
        // password, and a Wi-Fi switch carries the network's password.
        MosquittoFixture broker;
        // The client signs in at the broker with this user name and the token as password, so the
        // token passes through the MQTT code as well.
        broker.addUser(QStringLiteral("pc") + CloudFixture::kTestUserId, CloudFixture::kTestToken);
        QVERIFY(broker.start());
        world.cloudFixture().deviceRoutes().setDefaultBroker(broker.url());
        const QString caFile = QDir(CloudFixture::certDir()).filePath(QStringLiteral("ca.crt"));
        MqttCameraResponder responder;
        MqttCameraResponder::Options responderOptions;
        // The port is read from the running broker, which is why the responder can be set up only
        // after it.
        responderOptions.port = broker.port();
        responderOptions.caFile = caFile;
        QVERIFY(responder.start(responderOptions, SignInWorld::kUids));
        const QString wifiPassword = QStringLiteral("Wlan-Pw-6630");
        // An own account signs in and out at the end.
        const QString ownPassword = QStringLiteral("Own-Pw-8c31x");
        const QString ownToken = QStringLiteral("Own-Tok-77aa1");
        OwnAccountRoutes::Account own = CloudFixture::testOwnAccount();
        // Password and token of this account are set to values used nowhere else in the test, so a
        // hit in the output points straight to the own-account sign-in.
        own.password = ownPassword;
        own.token = ownToken;
        world.cloudFixture().ownAccounts().addAccount(own);
        // A LAN camera added over its local HTTP interface: its AuthKey, the
        // user key and the query that carries it.
        const QString lanAuthKey = QStringLiteral("Lan-AuthKey-5521");
        ocltest::LanFixture lan;
        QVERIFY(lan.start({ocltest::LanFixture::camera(QStringLiteral("LANSECRET00000000001"), lanAuthKey,
                                                       QStringLiteral("JA-C5"))}));
        // These lines go through prepare() into the [Platform] group, so each one ends with a
        // newline.
        QByteArray platformLines = "passwordKey=" + key.toHex()
                                   + "\ndeviceWebUserKey=" + ocltest::LanFixture::defaultUserKey().toUtf8() + "\n";
        const QMap<QString, QVariant> lanKeys = lan.platformKeys();
        for (auto it = lanKeys.cbegin(); it != lanKeys.cend(); ++it)
            platformLines += it.key().section('/', 1).toUtf8() + "=" + it.value().toString().toUtf8() + "\n";
        ProgramRun run(kTestApp);
        QVERIFY(MosquittoFixture::installCa(run.programDir(), caFile));
        world.prepare(run, true, platformLines, "Account=someone@example.org\nPasswd=" + stored + "\n");
        // Five messages for the first camera, which the query for today has to report back as
        // "ALARM 5".
        world.cloudFixture().alarms().addMessages(SignInWorld::kUids.at(0), QStringLiteral("today"),
                                                  AlarmRoutes::countedMessages(5));
        run.setEnv("OCL_TESTAPP_ACTIONS", "token:Tok-Secret-9f8e7d");
        run.setEnv("OCL_TESTAPP_STDIN", "1");
        run.start();
        QVERIFY2(run.waitForLine(QStringLiteral("TREE [0] ") + SignInWorld::kUids.join(','), 10000),
                 qPrintable(run.out() + run.log()));
        // Asked until the client's broker connection carries it.
        const QString camera = SignInWorld::kUids.at(0);
        bool switched = false;
        // A switch sent before the MQTT connection is up does not reach the camera, so it is sent
        // again, up to 20 times with a second of waiting each, until the responder has seen it.
        for (int i = 0; i < 20 && !switched; ++i) {
            run.write(QStringLiteral("wifi:%1:HomeNet:%2\n").arg(camera, wifiPassword).toUtf8());
            switched = responder.waitForRequest(camera, 66417, 1000);
        }
        QVERIFY2(switched, qPrintable(run.log()));
        // Proves that the password did travel through the program. Only then does its absence from
        // the logs mean anything.
        QCOMPARE(responder.requests(camera).last().value(QStringLiteral("password")).toString(), wifiPassword);
        // The camera's answer reached the client too.
        QVERIFY2(ocltest::waitUntil([&] { return run.log().contains(QStringLiteral("cmd 66417 status 0")); }, 5000),
                 qPrintable(run.log()));
        run.write("lanadd\n");
        QVERIFY2(run.waitForLine(QStringLiteral("LANADD 0 1"), 20000), qPrintable(run.out() + run.log()));
        // One request to this address shows that the program did use the local HTTP interface of
        // the camera, where the AuthKey and the user key come in.
        QCOMPARE(lan.requestCount(QStringLiteral("LANSECRET00000000001"), QStringLiteral("/goform/getOtherSetttings")),
                 1);
        // The alarm messages of a day, and a refused query whose reply is logged.
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
        const QString yesterday = QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyyMMdd"));
        AlarmRoutes::Answer refused;
        refused.route.errorCode = QStringLiteral("E_010_001");
        // Only the query for yesterday is refused; the one for today still gets its five messages.
        // So both the good and the failing path write to the log before it is searched.
        world.cloudFixture().alarms().setAnswer(camera, yesterday, 0, refused);
        run.write(QStringLiteral("alarm:0:%1\n").arg(today).toUtf8());
        QVERIFY2(run.waitForLine(QStringLiteral("ALARM 5"), 10000), qPrintable(run.out() + run.log()));
        run.write(QStringLiteral("alarm:0:%1\n").arg(yesterday).toUtf8());
        // The refusal is looked for in the log file and not on standard output, because the logged
        // reply is what the search at the end has to cover.
        QVERIFY2(ocltest::waitUntil(
                     [&] { return run.log().contains(QStringLiteral("告警消息获取失败:E_010_001")); }, 10000),
                 qPrintable(run.log()));
        // The platform sign-out of the partner session, then an own-account
        // sign-in and its sign-out.
        run.write("logout:partner\n");
        // The partner session has to be signed out before the own account signs in, so each of the
        // two sign-outs belongs to its own session.
        QVERIFY2(run.waitForLine(QStringLiteral("LOGOUT partner 28"), 10000), qPrintable(run.out()));
        run.write(QStringLiteral("ownlogin:%1:%2\n").arg(CloudFixture::kOwnEmail, ownPassword).toUtf8());
        QVERIFY2(run.waitForLine(QStringLiteral("OWNLOGIN 1"), 10000), qPrintable(run.out()));
        run.write("logout:own\n");
        QVERIFY2(run.waitForLine(QStringLiteral("LOGOUT own 28"), 10000), qPrintable(run.out()));
        run.signal(SIGTERM);
        QCOMPARE(run.waitForExit(), 0);
        // Complete only now, after the process has ended and waitForExit() has taken the rest of
        // both streams.
        QString everything = run.err() + run.out();
        for (const QString& f : QDir(QDir(run.programDir()).filePath("log")).entryList(QDir::Files))
            everything += readFile(QDir(run.programDir()).filePath("log/" + f));
        // The logs below the working directory come from the SDK. They are searched as well, since
        // the program hands its secrets to the SDK too.
        for (const QString& f : QDir(QDir(run.workDir()).filePath("log")).entryList(QDir::Files))
            everything += readFile(QDir(run.workDir()).filePath("log/" + f));
        // Guards the searches below: a log that could not be read adds an empty string, and in an
        // empty text no secret would be found.
        QVERIFY(everything.contains("======app exit"));
        for (const QByteArray& secret : {password, stored, key.toHex(), QByteArray("Tok-Secret-9f8e7d")})
            QVERIFY2(!everything.contains(QString::fromLatin1(secret)), secret.constData());
        // Added after the first round of searches, so the broker's own log is covered for the
        // secrets that follow.
        everything += broker.log();
        for (const QString& secret : world.secrets())
            QVERIFY2(!everything.contains(secret), qPrintable(secret));
        QVERIFY(everything.contains("LoginObj::login e-mail account, result 1"));
        // Two sign-outs, one of the partner session and one of the own account. Together with the
        // line above this shows that both paths ran and were logged.
        QCOMPARE(everything.count("LoginObj::logOut result 28"), 2);
        for (const QString& secret : {ownPassword, ownToken})
            QVERIFY2(!everything.contains(secret), qPrintable(secret));
        // Besides the values, the names "device_pwd" and "userkey=" are searched for: a logged
        // message or query string that contains them would carry a secret even in a changed form.
        for (const QString& secret : {wifiPassword, QStringLiteral("device_pwd"), lanAuthKey,
                                      ocltest::LanFixture::defaultUserKey(), QStringLiteral("userkey=")})
            QVERIFY2(!everything.contains(secret), qPrintable(secret));
    }
};

// The include of the .moc file that follows is needed because the Q_OBJECT class stands in a
// source file: its meta-object code, through which Qt Test finds the slots, is compiled in here.
OCL_TEST_CORE_MAIN(TestStartup)
#include "tst_startup.moc"
