// Settings file, remembered sign-in, folders, first-install flag, version and
// the token shared with other threads.
#include "logcapture.h"
#include "ocltestmain.h"

#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>

#include <sys/stat.h>

#include <atomic>
#include <thread>

namespace {

// Fills up to the 16-byte AES block with zero bytes: 5 bytes get 11 more, while 0, 16 and 32 bytes
// stay as they are. The fill leaves no mark of its length, so it cannot be told from zeros that
// belong to the data.
QByteArray zeroFilled(QByteArray bytes)
{
    // Without this test a 16-byte input would get 16 - 0 = 16 needless bytes.
    if (bytes.size() % 16)
        bytes.append(16 - bytes.size() % 16, '\0');
    return bytes;
}

// The reference cipher: the openssl command line on the zero-filled input.
QByteArray opensslEcb(const QString& keyHex, const QByteArray& plain)
{
    QProcess p;
    // With -nopad openssl adds no padding of its own and needs whole blocks, so callers pass their
    // input through zeroFilled() first.
    p.start(QStringLiteral("openssl"),
            {QStringLiteral("enc"), QStringLiteral("-aes-128-ecb"), QStringLiteral("-nopad"),
             QStringLiteral("-K"), keyHex});
    // Failures return a readable text in place of the cipher text; the caller's comparison then
    // fails and shows the reason.
    if (!p.waitForStarted(10000))
        return "openssl did not start";
    p.write(plain);
    // Tells openssl that the input is complete. Otherwise it would wait for more and the 30-second
    // wait below would run out.
    p.closeWriteChannel();
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return "openssl failed";
    return p.readAllStandardOutput();
}

// Returns -1 if the file cannot be examined, which no expected mode equals.
int fileMode(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    // Drops the file type bits: a regular file's 0100600 becomes 0600.
    return int(st.st_mode & 07777);
}

// A file that cannot be opened gives the same empty array as an empty file.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lets QSettings work out the path, so the result follows whatever system-scope folder is set at
// the time of the call. Nothing is written here.
QString machineSettingsFile()
{
    QSettings s(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("OCLTools"),
                QStringLiteral("OCLTools"));
    return s.fileName();
}

} // namespace

// Tests a process-wide singleton, so values in memory would pass from one test to the next. init()
// counters that by loading an empty settings file in a new folder before each test and each data
// row.
class ConfigureManagerTest : public QObject
{
    Q_OBJECT

private:
    ConfigureManager* cm() { return ConfigureManager::instance(); }

    // Writes the temp oclTools.ini with `values` and loads it.
    void load(const QVariantMap& values)
    {
        {
            // The inner block destroys this object before the manager opens the same file, so the
            // values are on disk by then.
            QSettings s(m_ini, QSettings::IniFormat);
            // Removes the keys of an earlier load(), so a key that is not in `values` is really
            // missing from the file.
            s.clear();
            for (auto it = values.cbegin(); it != values.cend(); ++it)
                s.setValue(it.key(), it.value());
            s.sync();
            // A failing QCOMPARE returns from load() only. The test is marked as failed but its
            // next lines still run, without the new file having been loaded.
            QCOMPARE(s.status(), QSettings::NoError);
        }
        cm()->loadConfigureFile(m_ini);
    }

    // Adds the run's random key, replacing any key already in `values`.
    QVariantMap withKey(QVariantMap values = {}) const
    {
        values.insert(QStringLiteral("Platform/passwordKey"), m_keyHex);
        return values;
    }

    // Reads the file and not the manager, to see what was really stored. A missing key and an
    // empty value both give an empty string; use contains() where the difference matters.
    QString storedValue(const QString& key) const
    {
        QSettings s(m_ini, QSettings::IniFormat);
        return s.value(key).toString();
    }

    // Compares without regard to case, so a hex key is also found when logged in the other case.
    // On a failure only the first 20 characters of the line are printed.
    void verifyNoSecretLogged(const QStringList& log, const QList<QByteArray>& secrets)
    {
        for (const QString& line : log) {
            for (const QByteArray& secret : secrets) {
                // Each string contains the empty string, so an empty secret, as in the "0 bytes"
                // and "no key" rows, would match every line.
                if (secret.isEmpty())
                    continue;
                const QString s = QString::fromUtf8(secret);
                QVERIFY2(!line.contains(s, Qt::CaseInsensitive),
                         qPrintable(QStringLiteral("a secret reached the log: ") + line.left(20)));
            }
        }
    }

    // Replaced in init(); resetting the pointer deletes the previous test's folder along with its
    // files.
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_ini;
    // The AES-128 key as 32 hex digits, made once per run and shared by the manager and the
    // openssl reference.
    QString m_keyHex;

private slots:
    void initTestCase()
    {
        // Installed before anything else so that later log lines are captured.
        ocltest::LogCapture::install();
        // A random key per run keeps the expected cipher texts from being fixed in the source. Qt
        // Test calls the _data functions after this one, so they can use the key.
        QByteArray key(16, '\0');
        for (char& c : key)
            c = char(QRandomGenerator::global()->bounded(256));
        m_keyHex = QString::fromLatin1(key.toHex());
        QCOMPARE(m_keyHex.size(), 32);
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        // Set before load(), so that the manager is already on the temporary folder when it reads
        // its settings.
        ConfigureManager::setProgramDirForTest(m_dir->path());
        m_ini = QDir(m_dir->path()).filePath(QStringLiteral("oclTools.ini"));
        load({});
        // Discards what the loading logged; a test that counts log lines then sees just its own.
        ocltest::LogCapture::takeTexts();
    }

    void cleanup()
    {
        // Runs after a failed test too, so the path of a temporary folder does not stay set in the
        // manager.
        ConfigureManager::setProgramDirForTest(QString());
    }

    void rememberedPassword_data()
    {
        QTest::addColumn<QByteArray>("pwd");
        // Base64 turns every 3 bytes, or a rest of them, into 4 characters. A filled 16-byte block
        // gives 24 and two blocks give 44, so 17 bytes, filled up to 32, already need 44.
        QTest::addColumn<int>("base64Length");
        QTest::newRow("0 bytes") << QByteArray() << 0;
        QTest::newRow("5 bytes") << QByteArray("Qz7#k") << 24;
        QTest::newRow("15 bytes") << QByteArray("Qz7#kLp0vW2m9Xa") << 24;
        QTest::newRow("16 bytes") << QByteArray("Qz7#kLp0vW2m9XaB") << 24;
        QTest::newRow("17 bytes") << QByteArray("Qz7#kLp0vW2m9XaBc") << 44;
        QTest::newRow("32 bytes") << QByteArray("Qz7#kLp0vW2m9XaBQz7#kLp0vW2m9XaB") << 44;
        // The length counts UTF-8 bytes, not characters: 6 + 2 + 4 = 12 here and 6 + 2 + 9 = 17 in
        // the next row.
        QTest::newRow("utf-8, 12 bytes") << QStringLiteral("口令ä1234").toUtf8() << 24;
        QTest::newRow("utf-8, 17 bytes") << QStringLiteral("密码ü123456789").toUtf8() << 44;
    }

    void rememberedPassword()
    {
        QFETCH(QByteArray, pwd);
        QFETCH(int, base64Length);
        load(withKey());
        const QByteArray account("alice@example.test");
        cm()->setIsRemberPassWd(true);
        cm()->setUserAccount(account, true);
        cm()->setUserPasswd(pwd, true);
        // Before a reload the manager returns the password exactly as set. The zero fill appears
        // only after reading it back from the file.
        QCOMPARE(cm()->userPasswd(), pwd);

        const QString stored = storedValue(QStringLiteral("UserSettings/Passwd"));
        QCOMPARE(stored.size(), base64Length);
        // Checks the stored text against a separate implementation, so an error made alike in
        // encrypting and decrypting would still show.
        QCOMPARE(stored.toLatin1(), opensslEcb(m_keyHex, zeroFilled(pwd)).toBase64());

        const QByteArray text = readFile(m_ini);
        // QSettings writes a QByteArray value in this wrapped form, so its absence shows that both
        // values were stored as plain strings.
        QVERIFY(!text.contains("@ByteArray("));
        QVERIFY(text.contains("Account=alice@example.test"));
        // The file holds both the key and the encrypted password, so only its owner may read or
        // write it.
        QCOMPARE(fileMode(m_ini), 0600);

        // A fresh start reads it back, the zero fill included.
        cm()->loadConfigureFile(m_ini);
        QCOMPARE(cm()->isRemberPassWd(), true);
        QCOMPARE(cm()->userAccount(), account);
        QCOMPARE(cm()->userPasswd(), zeroFilled(pwd));

        const QStringList log = ocltest::LogCapture::takeTexts();
        // The account name is expected in the log. The password, its stored form and the key are
        // not, which the next line checks.
        QVERIFY(log.contains(QStringLiteral("=user info========alice@example.test")));
        verifyNoSecretLogged(log, {pwd, stored.toLatin1(), m_keyHex.toLatin1()});
    }

    void storedPasswordValues_data()
    {
        const QByteArray pwd("Secret-9");
        // Made by openssl, so the reading side is tested without the manager's own encryption.
        const QByteArray good = opensslEcb(m_keyHex, zeroFilled(pwd)).toBase64();
        QByteArray ten(10, '\0');
        QByteArray twentyFour(24, '\0');
        // The bytes are random because the lengths alone must cause the refusal: neither 10 nor 24
        // is a multiple of 16. With 24 there is one whole block, which must not be returned by
        // itself.
        for (char& c : ten)
            c = char(QRandomGenerator::global()->bounded(256));
        for (char& c : twentyFour)
            c = char(QRandomGenerator::global()->bounded(256));

        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("good") << m_keyHex << QString::fromLatin1(good) << zeroFilled(pwd);
        // Hex digits in either case describe the same key, so the result is the same.
        QTest::newRow("upper-case key") << m_keyHex.toUpper() << QString::fromLatin1(good) << zeroFilled(pwd);
        QTest::newRow("10 decoded bytes") << m_keyHex << QString::fromLatin1(ten.toBase64()) << QByteArray();
        QTest::newRow("24 decoded bytes") << m_keyHex << QString::fromLatin1(twentyFour.toBase64()) << QByteArray();
        // The star is not a base64 character. QByteArray::fromBase64 skips such characters by
        // default, so this row and the next, where the text before "!!" is valid, need strict
        // decoding to end up empty.
        QTest::newRow("invalid base64") << m_keyHex << QStringLiteral("QUJD*EVGR0hJSktMTU5PUA==") << QByteArray();
        QTest::newRow("base64 with junk after it") << m_keyHex << QString::fromLatin1(good + "!!") << QByteArray();
        // From here on the stored text is good and the key is not: absent, one digit short, one
        // too long, or of the right length with a "g" in it. No row may fall back to a shortened
        // or repaired key.
        QTest::newRow("no key") << QString() << QString::fromLatin1(good) << QByteArray();
        QTest::newRow("31 hex digits") << m_keyHex.left(31) << QString::fromLatin1(good) << QByteArray();
        QTest::newRow("33 hex digits") << m_keyHex + QLatin1Char('0') << QString::fromLatin1(good) << QByteArray();
        QTest::newRow("not hex") << QStringLiteral("g") + m_keyHex.mid(1) << QString::fromLatin1(good) << QByteArray();
    }

    void storedPasswordValues()
    {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QByteArray, expected);
        QVariantMap values{{QStringLiteral("UserSettings/RemberPasswd"), true},
                           {QStringLiteral("UserSettings/Account"), QStringLiteral("carol")},
                           {QStringLiteral("UserSettings/Passwd"), stored}};
        // For the "no key" row the entry is left out altogether and not written as an empty text.
        if (!key.isEmpty())
            values.insert(QStringLiteral("Platform/passwordKey"), key);
        load(values);
        QCOMPARE(cm()->userPasswd(), expected);
        // An unusable password or key must not cost the user the remembered account name.
        QCOMPARE(cm()->userAccount(), QByteArray("carol"));
        // Whether a key is present does not depend on the stored password: the rows with bad
        // base64 still expect true. Ignoring case makes the upper-case key count as usable.
        QCOMPARE(cm()->hasPasswordKey(), key.compare(m_keyHex, Qt::CaseInsensitive) == 0);
        verifyNoSecretLogged(ocltest::LogCapture::takeTexts(), {stored.toLatin1(), key.toLatin1(), QByteArray("Secret-9")});
    }

    void rememberOff()
    {
        // Starts with remembering switched on, so that switching it off is a real change and gives
        // one signal.
        load(withKey({{QStringLiteral("UserSettings/RemberPasswd"), true}}));
        // Opens the file to mode 0644 first; the check for 0600 at the end then shows that saving
        // restricts an existing file as well.
        QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                         | QFile::ReadOther);
        QSignalSpy rememberSpy(cm(), &ConfigureManager::signalIsRemberPassWdChanged);
        QSignalSpy accountSpy(cm(), &ConfigureManager::signalUserAccountChanged);
        QSignalSpy passwdSpy(cm(), &ConfigureManager::signalUserPasswdChanged);

        // The false passed to the two setters below means "do not store". They still update memory
        // and emit their signals.
        cm()->setIsRemberPassWd(false);
        cm()->setUserAccount("bob@example.test", false);
        cm()->setUserPasswd("Hunter2!x", false);
        QCOMPARE(rememberSpy.count(), 1);
        QCOMPARE(accountSpy.count(), 1);
        QCOMPARE(passwdSpy.count(), 1);

        // The file holds empty texts; memory keeps what was just used.
        QSettings s(m_ini, QSettings::IniFormat);
        QCOMPARE(s.value(QStringLiteral("UserSettings/RemberPasswd")).toBool(), false);
        // Reading a missing key would also give an empty text, so contains() is needed to show
        // that the entries exist and are empty.
        QVERIFY(s.contains(QStringLiteral("UserSettings/Account")));
        QVERIFY(s.contains(QStringLiteral("UserSettings/Passwd")));
        QCOMPARE(s.value(QStringLiteral("UserSettings/Account")).toString(), QString());
        QCOMPARE(s.value(QStringLiteral("UserSettings/Passwd")).toString(), QString());
        QCOMPARE(cm()->isRemberPassWd(), false);
        QCOMPARE(cm()->userAccount(), QByteArray("bob@example.test"));
        QCOMPARE(cm()->userPasswd(), QByteArray("Hunter2!x"));

        const QByteArray text = readFile(m_ini);
        QVERIFY(!text.contains("@ByteArray("));
        QVERIFY(!text.contains("bob@example.test"));
        QCOMPARE(fileMode(m_ini), 0600);
    }

    void rememberWithoutKey()
    {
        load({});
        // A non-ASCII account, to check that the bytes come back unchanged after being stored as a
        // string.
        const QByteArray account = QStringLiteral("大卫@example.test").toUtf8();
        cm()->setUserAccount(account, true);
        cm()->setUserPasswd("Hunter2!x", true);
        QCOMPARE(storedValue(QStringLiteral("UserSettings/Account")), QString::fromUtf8(account));
        // Without a key nothing can be encrypted, so the password is not stored in any form. The
        // account is saved all the same.
        QCOMPARE(storedValue(QStringLiteral("UserSettings/Passwd")), QString());
        QCOMPARE(cm()->userPasswd(), QByteArray("Hunter2!x"));
        QVERIFY(!readFile(m_ini).contains("@ByteArray("));
        cm()->loadConfigureFile(m_ini);
        QCOMPARE(cm()->userAccount(), account);
        // The password lived in memory only, so loading the file again loses it.
        QCOMPARE(cm()->userPasswd(), QByteArray());
        const QStringList log = ocltest::LogCapture::takeTexts();
        // Exactly one message tells that the password was not kept.
        QVERIFY(log.filter(QStringLiteral("not remembered")).size() == 1);
        verifyNoSecretLogged(log, {QByteArray("Hunter2!x")});
    }

    void unwritableSettingsFile()
    {
        // Below a regular file nothing can be written, not even by root.
        const QString blocker = QDir(m_dir->path()).filePath(QStringLiteral("blocker"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        cm()->loadConfigureFile(blocker + QStringLiteral("/oclTools.ini"));
        // Discards the messages of the failed load, so the count of 3 below covers the setters
        // alone.
        ocltest::LogCapture::takeTexts();
        cm()->setIsRemberPassWd(true);
        cm()->setUserAccount("frank", true);
        cm()->setUserPasswd("Hunter2!x", true);
        QCOMPARE(cm()->isRemberPassWd(), true);
        QCOMPARE(cm()->userAccount(), QByteArray("frank"));
        QCOMPARE(cm()->userPasswd(), QByteArray("Hunter2!x"));
        // One message for each of the three setters; each tries to save and reports its own
        // failure.
        QCOMPARE(ocltest::LogCapture::takeTexts().filter(QStringLiteral("for this run only")).size(), 3);
        // The attempts must not have replaced the blocking file with a folder.
        QVERIFY(QFileInfo(blocker).isFile());
    }

    void appDirs_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("picturePath");
        QTest::addColumn<QString>("videoPath");
        QTest::addColumn<QString>("expected"); // "@" stands for the program folder
        using OclEnum::AppDir;
        // Default folders end in a slash, while a custom path comes back exactly as configured,
        // here without one.
        QTest::newRow("picture default") << toInt(AppDir::eGetCapturePictureDir) << "" << "" << "@/MediaFile/Picture/";
        QTest::newRow("picture custom") << toInt(AppDir::eGetCapturePictureDir) << "D:/shots" << "" << "D:/shots";
        // The two media paths have no influence on the other folders.
        QTest::newRow("device data") << toInt(AppDir::eGetDeviceMessageDir) << "x" << "y" << "@/appConfigure/DeviceMessage/";
        QTest::newRow("video default") << toInt(AppDir::eGetVideoDir) << "/p" << "" << "@/MediaFile/Video/";
        QTest::newRow("video custom") << toInt(AppDir::eGetVideoDir) << "" << "/srv/clips" << "/srv/clips";
        QTest::newRow("certificate") << toInt(AppDir::eGetCertificateDir) << "" << "" << "@/Certificat/";
        QTest::newRow("update") << toInt(AppDir::eGetAppUpdateDir) << "" << "" << "@/update/app/";
        // An index outside the known folders gives an empty text, even with both custom paths set.
        QTest::newRow("7") << 7 << "/p" << "/v" << "";
        QTest::newRow("-1") << -1 << "" << "" << "";
    }

    void appDirs()
    {
        QFETCH(int, index);
        QFETCH(QString, picturePath);
        QFETCH(QString, videoPath);
        QFETCH(QString, expected);
        load({{QStringLiteral("Media/picturePath"), picturePath},
              {QStringLiteral("Media/videoPath"), videoPath}});
        // Filled in here and not in the data function, because init() creates a new folder for
        // each row after the data table has been built.
        expected.replace(QLatin1Char('@'), m_dir->path());
        QCOMPARE(cm()->getAppDir(index), expected);
    }

    void createAppDirs_data()
    {
        QTest::addColumn<bool>("mediaFileIsAFile");
        QTest::newRow("empty program folder") << false;
        QTest::newRow("a file called MediaFile") << true;
    }

    void createAppDirs()
    {
        QFETCH(bool, mediaFileIsAFile);
        const QDir prog(m_dir->path());
        // Puts a regular file where a folder is needed, so creating MediaFile and the two folders
        // below it must fail.
        if (mediaFileIsAFile) {
            QFile f(prog.filePath(QStringLiteral("MediaFile")));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a folder");
        }
        cm()->createAppDirs();
        cm()->createAppDirs(); // a second run changes nothing
        const QStringList folders{QStringLiteral("appConfigure"), QStringLiteral("appConfigure/DeviceMessage"),
                                  QStringLiteral("MediaFile"), QStringLiteral("MediaFile/Video"),
                                  QStringLiteral("MediaFile/Picture"), QStringLiteral("Certificat"),
                                  QStringLiteral("update"), QStringLiteral("update/app")};
        for (const QString& folder : folders) {
            // In the blocked case three of the eight folders are expected to be missing. The other
            // five must exist, so one failure may not end the run.
            const bool blocked = mediaFileIsAFile && folder.startsWith(QLatin1String("MediaFile"));
            QVERIFY2(QFileInfo(prog.filePath(folder)).isDir() == !blocked, qPrintable(folder));
        }
        // The file in the way must be left as it is, neither deleted nor turned into a folder.
        if (mediaFileIsAFile)
            QVERIFY(QFileInfo(prog.filePath(QStringLiteral("MediaFile"))).isFile());
    }

    void firstInstallFlag()
    {
        const QString flagFile = machineSettingsFile();
        // Must come before the remove below: it makes sure the path lies in the redirected folder,
        // so the machine's real settings are not deleted.
        QVERIFY(flagFile.startsWith(ocltest::redirectSystemSettings()));
        QFile::remove(flagFile);
        load({});
        // With no stored flag the answer is true.
        QCOMPARE(cm()->isFirstInstall(), true);

        QSignalSpy spy(cm(), &ConfigureManager::isFirstInstallChanged);
        cm()->setIsFirstInstall(false);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(cm()->isFirstInstall(), false);
        {
            // Opens the file by its path to show that the value was stored there and not just kept
            // in memory.
            QSettings fresh(flagFile, QSettings::IniFormat);
            QVERIFY(fresh.contains(QStringLiteral("isFirstInstall")));
            QCOMPARE(fresh.value(QStringLiteral("isFirstInstall")).toBool(), false);
        }
        // The flag survives loading an empty settings file, since it is kept in the system-wide
        // store and not in oclTools.ini.
        load({});
        QCOMPARE(cm()->isFirstInstall(), false);

        // A store that cannot be written (even by root: its folder is below a
        // regular file) changes the flag in memory only.
        const QString blocker = QDir(m_dir->path()).filePath(QStringLiteral("blocker"));
        {
            QFile f(blocker);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        // Points the system-wide store to a folder that cannot be created. The setting is global
        // to the process, so it has to be undone below.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, blocker + QStringLiteral("/store"));
        ocltest::LogCapture::takeTexts();
        cm()->setIsFirstInstall(true);
        // Restores the path before the first check, because a failing QCOMPARE returns at once and
        // would leave the broken path to later tests.
        ocltest::redirectSystemSettings();
        QCOMPARE(spy.count(), 2);
        QCOMPARE(cm()->isFirstInstall(), true);
        QCOMPARE(ocltest::LogCapture::takeTexts().filter(QStringLiteral("first-install")).size(), 1);
        QSettings fresh(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("OCLTools"),
                        QStringLiteral("OCLTools"));
        // The real store must still hold false from the earlier write. The fallback is true, so a
        // lost entry would be noticed too.
        QCOMPARE(fresh.value(QStringLiteral("isFirstInstall"), true).toBool(), false);
        QFile::remove(flagFile);
    }

    void loadResetsFirstLoginSilently()
    {
        // Sets values that differ from a fresh start, so the reset by load() can be seen. This
        // happens before the spies exist and so is not counted.
        cm()->setIsFirstLogin(false);
        QCOMPARE(cm()->isFirstLogin(), false);
        cm()->setUserId(QStringLiteral("u-1"));
        QList<QSharedPointer<QSignalSpy>> spies;
        const QMetaObject& mo = ConfigureManager::staticMetaObject;
        // Starting at methodOffset() leaves out the signals inherited from QObject. A signal added
        // to the class later is covered without a change here.
        for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
            if (mo.method(i).methodType() == QMetaMethod::Signal)
                spies << QSharedPointer<QSignalSpy>::create(cm(), mo.method(i));
        }
        // Without a minimum the check for silence would also pass if the loop had found no
        // signals.
        QVERIFY(spies.size() >= 7);
        // The file changes several values at once, so a load that emitted change signals would be
        // caught by at least one spy.
        load(withKey({{QStringLiteral("UserSettings/RemberPasswd"), true},
                      {QStringLiteral("UserSettings/Account"), QStringLiteral("erin")}}));
        QCOMPARE(cm()->isFirstLogin(), true);
        QCOMPARE(cm()->userId(), QString());
        QCOMPARE(cm()->settingsPath(), m_ini);
        for (const auto& spy : qAsConst(spies))
            QCOMPARE(spy->count(), 0);
    }

    void appVersion_data()
    {
        QTest::addColumn<QByteArray>("exeName");
        QTest::addColumn<QString>("version");
        // The name is taken at run time, so the row still fits if the test executable is renamed.
        QTest::newRow("running executable")
            << QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() << QStringLiteral("1.0.0.8");
        QTest::newRow("another name") << QByteArray("CorvaneOCLTools.exe") << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void appVersion()
    {
        QFETCH(QByteArray, exeName);
        QFETCH(QString, version);
        // Start from a known good version, so a failure must clear it.
        QVERIFY(cm()->setAppVersionFromExe(QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8()));
        // Success and a non-empty version go together: a name other than the running executable's
        // returns false and clears the version.
        QCOMPARE(cm()->setAppVersionFromExe(exeName), !version.isEmpty());
        QCOMPARE(cm()->appVersion(), version);
        // With no version the text is "(version:)"; the frame around it stays.
        QCOMPARE(cm()->versionText(), QStringLiteral("(version:%1)").arg(version));
    }

    void lanSettings_data()
    {
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QStringList>("expected"); // broadcast, port, bind, interval, http, features
        QTest::addColumn<QStringList>("warned");   // keys named by a warning
        const QStringList defaults{"255.255.255.255", "35689", "0.0.0.0", "1000", "80", "9898"};
        // A missing key is normal and gives the default without a warning. A key that is present
        // but unusable gives the default and a warning.
        QTest::newRow("missing: defaults, quietly") << QVariantMap() << defaults << QStringList();
        QTest::newRow("test values") << QVariantMap{{"Platform/lanBroadcastAddress", "127.255.255.255"},
                                                    {"Platform/lanBroadcastPort", 40123},
                                                    {"Platform/lanBindAddress", "127.0.0.1"},
                                                    {"Platform/lanSearchInterval", 100},
                                                    {"Platform/cameraHttpPort", 40124},
                                                    {"Platform/cameraFeaturesPort", "40125"}}
                                     << QStringList{"127.255.255.255", "40123", "127.0.0.1", "100", "40124", "40125"}
                                     << QStringList();
        // The smallest and largest values still accepted: port 1, port 65535 and an interval of
        // 50. The keys not listed keep their defaults.
        QTest::newRow("range ends") << QVariantMap{{"Platform/lanBroadcastPort", 1},
                                                   {"Platform/lanSearchInterval", 50},
                                                   {"Platform/cameraHttpPort", 65535}}
                                    << QStringList{"255.255.255.255", "1", "0.0.0.0", "50", "65535", "9898"}
                                    << QStringList();
        // Each value fails in its own way: an address with three parts, port 0, an IPv6 address,
        // 49 just below the lowest interval, a number with a letter after it, and 65536, one above
        // the highest port.
        QTest::newRow("bad values: defaults and a warning each")
            << QVariantMap{{"Platform/lanBroadcastAddress", "255.255.255"},
                           {"Platform/lanBroadcastPort", 0},
                           {"Platform/lanBindAddress", "::1"},
                           {"Platform/lanSearchInterval", 49},
                           {"Platform/cameraHttpPort", "80x"},
                           {"Platform/cameraFeaturesPort", 65536}}
            << defaults << QStringList{"lanBroadcastAddress", "lanBroadcastPort", "lanBindAddress",
                                       "lanSearchInterval",   "cameraHttpPort",   "cameraFeaturesPort"};
        // An empty address that is present counts as a bad value, not as a missing key, and so
        // brings a warning.
        QTest::newRow("interval above the range, empty address")
            << QVariantMap{{"Platform/lanSearchInterval", 60001}, {"Platform/lanBindAddress", ""}} << defaults
            << QStringList{"lanBindAddress", "lanSearchInterval"};
    }

    void lanSettings()
    {
        QFETCH(QVariantMap, values);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, warned);
        // Start from other values, so the defaults must be set again.
        load({{"Platform/lanBroadcastAddress", "10.0.0.255"},
              {"Platform/lanBroadcastPort", 7},
              {"Platform/lanBindAddress", "10.0.0.1"},
              {"Platform/lanSearchInterval", 777},
              {"Platform/cameraHttpPort", 8},
              {"Platform/cameraFeaturesPort", 9}});
        ocltest::LogCapture::takeTexts();
        load(values);
        // The order must match the one noted at the "expected" column, since the lists are
        // compared position by position.
        const QStringList got{cm()->lanBroadcastAddress().toString(),  QString::number(cm()->lanBroadcastPort()),
                              cm()->lanBindAddress().toString(),       QString::number(cm()->lanSearchInterval()),
                              QString::number(cm()->cameraHttpPort()), QString::number(cm()->cameraFeaturesPort())};
        QCOMPARE(got, expected);
        QStringList named;
        for (const QString& line : ocltest::LogCapture::takeTexts(QtWarningMsg)) {
            for (const char* key : {"lanBroadcastAddress", "lanBroadcastPort", "lanBindAddress", "lanSearchInterval",
                                    "cameraHttpPort", "cameraFeaturesPort"}) {
                // The prefix and the blank after the key make sure that a whole key name is
                // matched and not part of a longer one.
                if (line.contains(QLatin1String("Platform/") + QLatin1String(key) + QLatin1Char(' ')))
                    named.append(QLatin1String(key));
            }
        }
        // Sorted because the order of the warnings does not matter. The lists must still have the
        // same length, so a second warning for a key would fail.
        named.sort();
        warned.sort();
        QCOMPARE(named, warned);
    }

    // One thread reads while this one writes. Each value read must be empty or start with its
    // known prefix; anything else counts as torn. The results are gathered in atomics and checked
    // on the main thread after the join.
    void tokenReadWhileWritten()
    {
        constexpr int rounds = 20000;
        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::atomic<int> torn{0};
        std::atomic<ConfigureManager*> seen{nullptr};
        std::thread reader([&] {
            seen = ConfigureManager::instance();
            while (!stop.load()) {
                ConfigureManager* c = ConfigureManager::instance();
                const QString t = c->token();
                const QString u = c->userId();
                if ((!t.isEmpty() && !t.startsWith(QLatin1String("token-")))
                    || (!u.isEmpty() && !u.startsWith(QLatin1String("user-"))))
                    ++torn;
                // The result is not used; the call is there to run at the same time as the writes.
                c->currentTimestamp();
                ++reads;
            }
        });
        // Waits for the first completed read, so the writing does not finish before the reader has
        // started.
        while (reads.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < rounds; ++i) {
            cm()->setLoginToken(QStringLiteral("token-%1").arg(i));
            cm()->setUserId(QStringLiteral("user-%1").arg(i));
        }
        // Taken before the stop, so that reads made after the writing do not count.
        const int readsWhileWriting = reads.load();
        cm()->setLoginToken(QString());
        cm()->setUserId(QString());
        // The reader has to be joined before the first check. A failing QCOMPARE would return and
        // destroy a running std::thread, which ends the whole process.
        stop = true;
        reader.join();
        // Both threads must have been given the same instance.
        QCOMPARE(seen.load(), cm());
        QCOMPARE(torn.load(), 0);
        QVERIFY(readsWhileWriting > 1);
        QCOMPARE(cm()->token(), QString());
    }
};

// As the test class is defined in this .cpp, its moc output has to be included here for the class
// to link.
OCL_TEST_CORE_MAIN(ConfigureManagerTest)
#include "tst_configuremanager.moc"
