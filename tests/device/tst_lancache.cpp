// The LAN cache: what a second hub restores from the file a first one wrote,
// the AuthKeys only in protected form (and what a wrong key, a changed value
// or a broken key file leave), broken cache files, the writer's coalescing
// and its failures, and the delete and rename of LAN cameras with their
// tiles, broadcasts and file updates. LAN cameras come from cache files.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include "device/deviceobject.h"
#include "device/lancachecipher.h"
#include "device/lancachewriter.h"
#include "lanfixture.h"
#include "live/session/decodetask.h"
#include "live/wall/videolistmodel.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "preview/previewobject.h"
#include "records/devicelistmodel.h"
#include "records/devicetreeitem.h"
#include "records/notifymessage.h"
#include "records/videooperatemessage.h"
#include "shell/abstractobject.h"
#include "shell/configuremanager.h"

using ocltest::LanFixture;
using ocltest::LogCapture;

namespace {
// The fixture is started with this uid and AuthKey, and the two tests that need the simulator
// write the same pair into their cache files. Every other camera here exists just as a cache
// entry.
const QString kPlayUid = QStringLiteral("LANCACHE000000000PLAY");
const QByteArray kPlayPassword = "Lan-Cache-Pw-8812";

// The AuthKey goes in as clear text, which a hub protects when it reads the file. A deviceType of
// 1 gives the camera two lens rows in the tree, 0 gives none.
QJsonObject camera(const QString& uid, const QString& name, const QString& pwd, int deviceType = 0)
{
    return QJsonObject{{"uid", uid}, {"pwd", pwd}, {"deviceName", name}, {"deviceType", deviceType}};
}

// Returns -1 when the path cannot be examined, so a file that was not created also fails a
// comparison with 0600.
int mode(const QString& path)
{
    struct stat st;
    // The mask drops the file type bits: a regular file with st_mode 0100600 yields 0600.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// A file that is absent, unreadable or really a folder reads as an empty array, the same as an
// empty file. Callers that must tell these apart need a check of their own.
QByteArray fileText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed QVERIFY records the failure but returns from this helper only; the calling test goes
// on.
void writeText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The bytes are flushed when f is destroyed at the end of the helper, so a hub created
    // afterwards reads the full text.
    f.write(text);
}

// A file that is absent or holds no array gives an empty array here, so a loop over the result
// alone would pass; check the size where the content matters.
QJsonArray fileArray()
{
    return QJsonDocument::fromJson(fileText(LanCacheWriter::defaultPath())).array();
}

// The LAN branch as "uid|label|name|lens labels/indexes/names": everything a restart must keep.
QStringList branchOf(DeviceObject* hub)
{
    // A two-lens camera gives a row such as "uid|门口|门口|球机画面/0/门口/Two-Pw,枪机画面/1/门口/Two-Pw". The
    // lens part includes the AuthKey, so a lens record that missed the camera's key shows up as a
    // difference.
    QStringList rows;
    DeviceTreeItem* branch = hub->deviceListModel()->lanBranch();
    for (int i = 0; i < branch->childCount(); ++i) {
        DeviceTreeItem* node = branch->child(i);
        QStringList lenses;
        for (int l = 0; l < node->childCount(); ++l) {
            const DeviceMessage* r = node->child(l)->deviceMessage();
            lenses << QStringLiteral("%1/%2/%3/%4")
                          .arg(node->child(l)->deviceName())
                          .arg(r->videoIndex)
                          .arg(r->deviceName, QString::fromLatin1(r->pwd));
        }
        // The four-argument form of arg() fills all places in one pass, so a percent sign in a
        // camera name is not taken for a further place marker.
        rows << QStringLiteral("%1|%2|%3|%4")
                    .arg(node->deviceMessage()->getUid(), node->deviceName(), node->deviceMessage()->deviceName,
                         lenses.join(','));
    }
    return rows;
}

// Looks at the direct children of the LAN branch, not at lens rows, and returns nullptr for an
// unlisted uid. The tests use that null to show that a camera has left the tree.
DeviceTreeItem* lanNode(DeviceObject* hub, const QString& uid)
{
    DeviceTreeItem* branch = hub->deviceListModel()->lanBranch();
    for (int i = 0; i < branch->childCount(); ++i)
        if (branch->child(i)->deviceMessage()->getUid() == uid)
            return branch->child(i);
    return nullptr;
}

// Records the broadcasts (command and uid list) and the hub's refresh
// signals in one sequence, and what the LAN wall shows when 6 arrives.
class Recorder : public AbstractObject
{
public:
    // Tests do nothing but construct a Recorder to receive broadcasts, so it is created after the
    // setup whose messages should not be counted.
    Recorder() : AbstractObject(0) {}
    void createInit() override {}
    void afterPageLoadInit() override {}
    void bindDispatchObj(DispatchObj*) override {}
    void appAboutToQuit() override {}
    void handleNotifyMessage(NotifyMessage* m) override
    {
        // The hook runs inside the delivery, before the event is noted, so it sees tiles and tree
        // as they are at the moment the broadcast arrives.
        if (m->command == NotifyCommand::LanCameraChanged && onLanChanged)
            onLanChanged();
        QString what = QStringLiteral("notify %1 %2").arg(m->command).arg(m->deviceUidList.join(','));
        // A message that carries a tree item gets its label appended. With an empty uid list this
        // leaves two spaces, as in "notify 5  item 车库", which the rename test compares literally.
        if (auto* item = m->data.value<DeviceTreeItem*>())
            what += QStringLiteral(" item %1").arg(item->deviceName());
        events << what;
    }
    void watch(DeviceObject* hub)
    {
        // The recorder is the connection's context object, so the lambda is disconnected when the
        // recorder goes out of scope before the hub does. An empty argument is noted as "refresh "
        // with the trailing space.
        QObject::connect(hub, &DeviceObject::signalRefreshDeviceListModel, this,
                         [this](const QVariant& v) { events << QStringLiteral("refresh %1").arg(v.toString()); });
    }
    QStringList events;
    // Empty unless a test sets it, hence the check before the call; invoking an empty
    // std::function would throw.
    std::function<void()> onLanChanged;
};
} // namespace

class TestLanCache : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void secondHubRestoresTheBranch();
    void unreadableAuthKeys_data();
    void unreadableAuthKeys();
    void brokenFiles_data();
    void brokenFiles();
    void heldWriteCoalescesChanges();
    void burstOfChangesMatchesAfterRestart();
    void lastDeleteWritesAnEmptyArray();
    void unwritableFolderWarnsOnce();
    void deletePlayingTwoLensCamera();
    void renameTwoLensCamera();
    void refusals_data();
    void refusals();

private:
    // A hub that has read the cache file.
    DeviceObject* newHub();
    // Replaces the whole file. The hub reads it in afterPageLoadInit(), so this has to come before
    // newHub().
    void writeCache(const QJsonArray& cameras)
    {
        writeText(LanCacheWriter::defaultPath(), QJsonDocument(cameras).toJson());
    }
    // Writing goes on beside the test, so wait for this before looking at the file or the write
    // counters. The result is false when the writer is still busy at the limit.
    bool idle(DeviceObject* hub) { return hub->lanCacheWriter()->waitForIdle(10000); }
    bool playingInLanWall(int number, const QString& uid) const;

    QTemporaryDir* m_dir = nullptr;
    // Guarded pointers: a hub that has already been destroyed reads as null, and cleanup() then
    // deletes nothing for it.
    QList<QPointer<DeviceObject>> m_hubs;
    PreviewObject* m_preview = nullptr;
    LanFixture m_lan;
};

void TestLanCache::initTestCase()
{
    LogCapture::install(QtWarningMsg);
    // The fixture is started once and shared by all tests; cleanup() resets it between them.
    QVERIFY(m_lan.start(
        {LanFixture::camera(kPlayUid, QString::fromLatin1(kPlayPassword), "JA-C5", "00:11:22:33:44:55", 2)}));
}

void TestLanCache::init()
{
    // A new folder for each test and each data row, so no cache file or key is carried over from
    // the one before.
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    const QString program = m_dir->filePath("prog");
    QVERIFY(QDir().mkpath(program));
    // The folder has to be set before createAppDirs() runs, or the folders would not be created
    // below the temporary one.
    ConfigureManager::setProgramDirForTest(program);
    ConfigureManager::instance()->createAppDirs();
    // Qt's configuration location on Linux follows this variable, so files placed there also stay
    // inside the temporary folder.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toUtf8());
    // Drops what the setup logged, so that a test sees just its own messages.
    LogCapture::take();
}

void TestLanCache::cleanup()
{
    // The preview object goes first because it was given the hub and the hub's list model, which
    // have to outlive it.
    delete m_preview;
    m_preview = nullptr;
    for (const QPointer<DeviceObject>& hub : qAsConst(m_hubs))
        delete hub.data();
    m_hubs.clear();
    // No event loop runs at this point, so objects released with deleteLater() are destroyed by
    // hand. This happens while the temporary folder still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete m_dir;
    m_dir = nullptr;
    m_lan.clear();
}

// May be called several times in one test: earlier hubs stay alive until cleanup(), and the later
// one stands for the program after a restart. Call idle() on the earlier hub first if the new one
// has to find its last change in the file.
DeviceObject* TestLanCache::newHub()
{
    auto* hub = new DeviceObject;
    hub->createInit();
    m_hubs << hub;
    hub->afterPageLoadInit();
    return hub;
}

// Tile numbers start at 1 while tileAt() counts from 0. A tile without a control task, or with one
// that is not a DecodeTask, gives a null cast and so false, which lets waitUntil() poll this from
// the start.
bool TestLanCache::playingInLanWall(int number, const QString& uid) const
{
    VideoOperateMessage* t = m_preview->lanVideoListModel()->tileAt(number - 1);
    auto* session = qobject_cast<DecodeTask*>(t->controlTask());
    return session && session->isConnected() && t->deviceMsg()->getUid() == uid;
}

// A cache file of an earlier installation (clear AuthKeys) is read, then
// rewritten at once in branch order with the AuthKeys protected; a second
// hub restores the same branch, flags and AuthKeys from it.
void TestLanCache::secondHubRestoresTheBranch()
{
    // This uid ends in 2 but comes first in the file, so the order checks below would notice a
    // sort by uid.
    QJsonObject two = camera("LANCACHE0000000000002", "门口", "Two-Pw", 1);
    two.insert("isSupportIntercom", true);
    two.insert("isSupportScreenshot5MillionPixels", true);
    two.insert("ip", "127.0.0.11");
    QJsonObject one = camera("LANCACHE0000000000001", "摄像头4455", "One-Pw");
    // Sets every flag except the intercom and 5-megapixel ones, which the other camera has
    // instead. A flag stored or read under a wrong key then shows up on one of the two.
    for (const char* key :
         {"isShareDevice", "isSupportClarity", "isSupportWheelControlPtz", "isSupportPlayBack", "isSupportMsgPush",
          "isSupportMultipleDetectEvents", "isSupportVideoSignRed", "isSupportScreenshot3MillionPixels"})
        one.insert(key, true);
    one.insert("mac", "00:11:22:33:44:55");
    one.insert("deviceModel", "JA-C5");
    one.insert("deviceVersion", "2.1.0");
    const QJsonObject three = camera("LANCACHE0000000000003", "客厅", "Three-Pw");
    writeCache({two, one, three});

    DeviceObject* first = newHub();
    QVERIFY(idle(first));
    // Three clear AuthKeys lead to one write of the whole file, not one per camera.
    QCOMPARE(first->lanCacheWriter()->writeCount(), 1);
    const QStringList expected{"LANCACHE0000000000002|门口|门口|球机画面/0/门口/Two-Pw,枪机画面/1/门口/Two-Pw",
                               "LANCACHE0000000000001|摄像头4455|摄像头4455|", "LANCACHE0000000000003|客厅|客厅|"};
    QCOMPARE(branchOf(first), expected);
    QCOMPARE(lanNode(first, "LANCACHE0000000000001")->deviceMessage()->pwd, QByteArray("One-Pw"));

    const QByteArray text = fileText(LanCacheWriter::defaultPath());
    // Searches the raw bytes, so a clear AuthKey is found under whatever key it was written.
    for (const char* secret : {"Two-Pw", "One-Pw", "Three-Pw"})
        QVERIFY2(!text.contains(secret), text.constData());
    const QJsonArray written = fileArray();
    QCOMPARE(written.size(), 3);
    QStringList order;
    for (const QJsonValue& v : written) {
        order << v["uid"].toString();
        QVERIFY2(v["pwd"].toString().startsWith("enc:v1:"), qPrintable(v["pwd"].toString()));
        // Asks for a JSON boolean, not for true: an absent key is undefined and would fail, so
        // flags that are off must be written too.
        QCOMPARE(v["isSupportScreenshot3MillionPixels"].isBool(), true);
        QCOMPARE(v["isSupportScreenshot5MillionPixels"].isBool(), true);
    }
    QCOMPARE(order, (QStringList{"LANCACHE0000000000002", "LANCACHE0000000000001", "LANCACHE0000000000003"}));
    // Both files hold what is needed to get at the AuthKeys, so just their owner may read or write
    // them.
    QCOMPARE(mode(LanCacheWriter::defaultPath()), 0600);
    QCOMPARE(mode(LanCacheCipher::defaultKeyPath()), 0600);
    QCOMPARE(QFileInfo(LanCacheCipher::defaultKeyPath()).size(), 32);

    DeviceObject* second = newHub();
    QVERIFY(idle(second));
    QCOMPARE(second->lanCacheWriter()->writeCount(), 0); // nothing in clear text any more
    QCOMPARE(branchOf(second), expected);
    const DeviceMessage* r = lanNode(second, "LANCACHE0000000000001")->deviceMessage();
    QCOMPARE(r->pwd, QByteArray("One-Pw"));
    QVERIFY(r->isShareDevice && r->isSupportClarity && r->isSupportWheelControlPtz && r->isSupportPlayBack
            && r->isSupportMsgPush && r->isSupportMultipleDetectEvents && r->isSupportVideoSignRed
            && r->isSupportScreenshot3MillionPixels && !r->isSupportScreenshot5MillionPixels && !r->isSupportIntercom);
    // Neither value was in the JSON the test wrote; a camera from the cache comes up as online and
    // with network mode 1 regardless.
    QVERIFY(r->isOnLine);
    QCOMPARE(r->networkMode, 1);
    QCOMPARE(r->mac, QStringLiteral("00:11:22:33:44:55"));
    QCOMPARE(r->deviceModel, QStringLiteral("JA-C5"));
    QCOMPARE(r->deviceVersion, QStringLiteral("2.1.0"));
    const DeviceMessage* t = lanNode(second, "LANCACHE0000000000002")->deviceMessage();
    QCOMPARE(t->deviceType, 1);
    QCOMPARE(t->ip, QStringLiteral("127.0.0.11"));
    QVERIFY(t->isSupportIntercom && t->isSupportScreenshot5MillionPixels && !t->isSupportScreenshot3MillionPixels);
    QVERIFY(LogCapture::takeTexts(QtWarningMsg).isEmpty());
}

void TestLanCache::unreadableAuthKeys_data()
{
    // Selects what is done to the key file or to the stored values between the two hubs.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("emptied"); // uids whose AuthKey reads empty
    QTest::addColumn<QString>("keyWarning");  // the warning on the key file, or ""
    // The replacement has the right length, so the key file itself draws no warning; the stored
    // values just no longer open with it.
    QTest::newRow("another key") << "key" << QStringList{"LANKEY00000000000001", "LANKEY00000000000002"} << "";
    // One camera is affected and the other keeps its AuthKey, so each value has to be protected
    // separately.
    QTest::newRow("changed value") << "tamper" << QStringList{"LANKEY00000000000001"} << "";
    // Both values are intact and the key is right, yet neither may be accepted: a value belongs to
    // the camera it was written for.
    QTest::newRow("values swapped between cameras")
        << "swap" << QStringList{"LANKEY00000000000001", "LANKEY00000000000002"} << "";
    QTest::newRow("key file of 31 bytes")
        << "short" << QStringList{"LANKEY00000000000001", "LANKEY00000000000002"} << "is not 32 bytes long";
    QTest::newRow("key path is a folder")
        << "folder" << QStringList{"LANKEY00000000000001", "LANKEY00000000000002"} << "cannot be read";
}

void TestLanCache::unreadableAuthKeys()
{
    QFETCH(QString, change);
    QFETCH(QStringList, emptied);
    QFETCH(QString, keyWarning);
    const QStringList uids{"LANKEY00000000000001", "LANKEY00000000000002"};
    writeCache({camera(uids[0], "a", "Pw-A"), camera(uids[1], "b", "Pw-B")});
    QVERIFY(idle(newHub())); // rewritten protected
    QJsonArray stored = fileArray();
    // Makes sure the values are protected by now; otherwise the changes below would be made to
    // clear text and prove nothing.
    QVERIFY(stored.at(0)["pwd"].toString().startsWith("enc:v1:"));
    const QString keyPath = LanCacheCipher::defaultKeyPath();
    // The good key is kept for the shortened copy and for the final search of the log.
    const QByteArray key = fileText(keyPath);
    if (change == "key") {
        writeText(keyPath, QByteArray(32, 'k'));
    } else if (change == "tamper") {
        QJsonObject o = stored[0].toObject();
        QString pwd = o["pwd"].toString();
        // Index 20 is well behind the seven characters of "enc:v1:". An 'A' becomes 'B' and
        // anything else becomes 'A', so the value differs in every case while its prefix and
        // length stay.
        pwd[20] = pwd[20] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        o["pwd"] = pwd;
        stored[0] = o;
    } else if (change == "swap") {
        QJsonObject a = stored[0].toObject();
        QJsonObject b = stored[1].toObject();
        const QJsonValue p = a["pwd"];
        a["pwd"] = b["pwd"];
        b["pwd"] = p;
        stored = QJsonArray{a, b};
    } else if (change == "short") {
        writeText(keyPath, key.left(31));
    } else if (change == "folder") {
        // mkpath() cannot create a folder where a file of that name exists, so the key file has to
        // go first.
        QVERIFY(QFile::remove(keyPath));
        QVERIFY(QDir().mkpath(keyPath));
    }
    writeCache(stored);
    // For the folder case this is empty both now and later, which is why isDir() is compared as
    // well further down.
    const QByteArray keyBefore = fileText(keyPath);
    LogCapture::take();

    DeviceObject* hub = newHub();
    QVERIFY(idle(hub));
    const QStringList warnings = LogCapture::takeTexts(QtWarningMsg);
    for (const QString& uid : uids) {
        DeviceTreeItem* node = lanNode(hub, uid);
        QVERIFY2(node, qPrintable(uid)); // still listed
        QCOMPARE(node->deviceMessage()->pwd.isEmpty(), emptied.contains(uid));
        // The warning must name a camera exactly when its AuthKey was lost: a lost one without a
        // warning fails, and so does a warning for the intact one.
        const bool named = !warnings.filter(uid).isEmpty();
        QVERIFY2(named == emptied.contains(uid), qPrintable(warnings.join('\n')));
    }
    if (!keyWarning.isEmpty()) {
        // One warning about the key file, although two values could not be read because of it.
        QVERIFY2(warnings.filter(keyWarning).size() == 1, qPrintable(warnings.join('\n')));
        QVERIFY(warnings.filter(keyPath).size() >= 1);
        // The broken key stays as it is, and a write stores no AuthKey at all.
        QVERIFY(hub->modifyOneLanIpcName("renamed", lanNode(hub, uids[0])));
        QVERIFY(idle(hub));
        QCOMPARE(fileText(keyPath), keyBefore);
        QCOMPARE(QFileInfo(keyPath).isDir(), change == "folder");
        for (const QJsonValue& v : fileArray())
            QCOMPARE(v["pwd"].toString(), QString());
    }
    // The warnings may contain neither a clear AuthKey nor the key file's content in hexadecimal.
    for (const QString& w : warnings)
        QVERIFY2(!w.contains("Pw-A") && !w.contains("Pw-B") && !w.contains(QString::fromLatin1(key.toHex())),
                 qPrintable(w));
}

void TestLanCache::brokenFiles_data()
{
    QTest::addColumn<QByteArray>("text"); // the file's text; "-" for no file
    // Expected cameras as "uid|AuthKey|number of lens rows", in branch order.
    QTest::addColumn<QStringList>("uids");
    // Pieces of log text, each of which must occur in exactly one message.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("refreshes");
    const QString open = QStringLiteral("==========Failed to open lanFile JSON file.");
    const QString parse = QStringLiteral("=====Failed to parse JSON data.");
    QTest::newRow("no file") << QByteArray("-") << QStringList() << QStringList{open} << 0;
    QTest::newRow("not JSON") << QByteArray("[{\"uid\": ") << QStringList() << QStringList{parse} << 0;
    // Valid JSON, but not an array, so it is reported just like text that does not parse.
    QTest::newRow("object at the top") << QByteArray("{\"uid\": \"LANBAD00000000000001\"}") << QStringList()
                                       << QStringList{parse} << 0;
    // An empty array counts as a successful read: it sends the refresh signal, which an absent or
    // unparsable file does not.
    QTest::newRow("empty array") << QByteArray("[]") << QStringList() << QStringList{"0 of 0 entries read"} << 1;
    // Of the ten entries 6 and 9 survive. Entry 6 has its deviceType as text, which reads as 0,
    // and its videoIndex of 99 is ignored. Entry 8 repeats the uid of entry 6, so the first one
    // wins. Entry 9 has a number as AuthKey, which reads as empty, and its type 1 gives two lens
    // rows.
    QTest::newRow("bad elements") << QByteArray(
        "[1, \"text\", null, {}, {\"uid\": \"\"}, {\"uid\": 7},"
        " {\"uid\": \"LANBAD00000000000001\", \"deviceType\": \"1\", \"videoIndex\": 99},"
        " {\"uid\": \"LANBAD\\u0001BAD\"}, {\"uid\": \"LANBAD00000000000001\"},"
        " {\"uid\": \"LANBAD00000000000002\", \"deviceType\": 1, \"pwd\": 5}]")
                                  << QStringList{"LANBAD00000000000001||0", "LANBAD00000000000002||2"}
                                  << QStringList{"entry 0 is not an object",
                                                 "entry 1 is not an object",
                                                 "entry 2 is not an object",
                                                 "entry 3 has no uid",
                                                 "entry 4 has no uid",
                                                 "entry 5 has no uid",
                                                 "entry 7 has a uid of unprintable characters",
                                                 "entry 8 repeats uid LANBAD00000000000001",
                                                 "2 of 10 entries read"}
                                  << 1;
}

void TestLanCache::brokenFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, uids);
    QFETCH(QStringList, lines);
    QFETCH(int, refreshes);
    if (text != "-")
        writeText(LanCacheWriter::defaultPath(), text);
    // newHub() is not used here because the spy has to be connected, and the log emptied, before
    // afterPageLoadInit() reads the file.
    auto* hub = new DeviceObject;
    hub->createInit();
    m_hubs << hub;
    QSignalSpy refreshed(hub, &DeviceObject::signalRefreshDeviceListModel);
    LogCapture::take();
    hub->afterPageLoadInit();
    // Taken without waiting: the file is read and its messages are logged within the call above.
    const QStringList logged = LogCapture::takeTexts();
    for (const QString& line : lines)
        QVERIFY2(logged.filter(line).size() == 1, qPrintable(line + "\n" + logged.join('\n')));
    QStringList got;
    for (int i = 0; i < hub->deviceListModel()->lanBranch()->childCount(); ++i) {
        DeviceTreeItem* node = hub->deviceListModel()->lanBranch()->child(i);
        got << QStringLiteral("%1|%2|%3")
                   .arg(node->deviceMessage()->getUid(), QString::fromLatin1(node->deviceMessage()->pwd))
                   .arg(node->childCount());
        QCOMPARE(node->deviceMessage()->videoIndex, 0);
    }
    QCOMPARE(got, uids);
    QCOMPARE(refreshed.count(), refreshes);
    // first() on a spy without signals is invalid, so the argument is looked at only where a
    // refresh is expected.
    if (refreshes)
        QCOMPARE(refreshed.first().first(), QVariant(QStringLiteral("")));
    QVERIFY(idle(hub));
    // Reading a broken file must not replace it; it stays as it was until the user changes
    // something.
    QCOMPARE(hub->lanCacheWriter()->writeCount(), 0);
}

// Ten renames while the first write is held: that write, then one more
// with the final tree; never two at once.
void TestLanCache::heldWriteCoalescesChanges()
{
    // Empty AuthKeys need no protecting, so loading causes no write and the counts below come from
    // the renames alone.
    writeCache({camera("LANHOLD0000000000001", "a", ""), camera("LANHOLD0000000000002", "b", "")});
    DeviceObject* hub = newHub();
    LanCacheWriter* writer = hub->lanCacheWriter();
    QVERIFY(idle(hub));
    QCOMPARE(writer->writeCount(), 0);
    writer->setHoldFirstWriteForTest(true);
    // Odd numbers rename the first camera and even ones the second, so the last names are "name 9"
    // and "name 10".
    const auto rename = [&](int i) {
        return hub->modifyOneLanIpcName(QStringLiteral("name %1").arg(i),
                                        lanNode(hub, i % 2 ? "LANHOLD0000000000001" : "LANHOLD0000000000002"));
    };
    // The first change starts the write, which holds; the nine after it
    // arrive while it is held and must end in one more write.
    QVERIFY(rename(1));
    // Without this wait the following renames could come before the first write has begun and be
    // taken up by it, and the count of two would not be certain.
    QVERIFY(writer->waitHeldForTest(5000));
    for (int i = 2; i <= 10; ++i)
        QVERIFY(rename(i));
    // A write that is held is under way but not yet counted; isIdle() is what shows it.
    QCOMPARE(writer->writeCount(), 0);
    QVERIFY(!writer->isIdle());
    writer->releaseHeldWriteForTest();
    QVERIFY(idle(hub));
    // The held write is the first, and the nine renames that arrived meanwhile share the second.
    QCOMPARE(writer->writeCount(), 2);
    QCOMPARE(writer->maxWritesAtOnce(), 1);
    const QJsonArray onFile = fileArray();
    QCOMPARE(onFile.size(), 2);
    QCOMPARE(onFile.at(0)["deviceName"].toString(), QStringLiteral("name 9"));
    QCOMPARE(onFile.at(1)["deviceName"].toString(), QStringLiteral("name 10"));
}

void TestLanCache::burstOfChangesMatchesAfterRestart()
{
    QJsonArray cameras;
    // Cameras 3 and 6 have two lenses, so the burst also renames one such camera and deletes
    // another.
    for (int i = 1; i <= 8; ++i)
        cameras << camera(QStringLiteral("LANBURST000000000000%1").arg(i), QStringLiteral("c%1").arg(i),
                          QStringLiteral("Burst-Pw-%1").arg(i), i % 3 == 0 ? 1 : 0);
    writeCache(cameras);
    DeviceObject* first = newHub();
    QVERIFY(idle(first));
    // Each round renames child number round, drops the last child and renames child 1, without
    // waiting for the writer. From c1 to c8 this leaves r0, s2, r2, c4 and c5: s0, r1 and s1 were
    // each overwritten on child 1.
    for (int round = 0; round < 3; ++round) {
        DeviceTreeItem* branch = first->deviceListModel()->lanBranch();
        QVERIFY(first->modifyOneLanIpcName(QStringLiteral("r%1").arg(round), branch->child(round)));
        QVERIFY(first->deleteOneLanIpcName(branch->child(branch->childCount() - 1)));
        QVERIFY(first->modifyOneLanIpcName(QStringLiteral("s%1").arg(round), branch->child(1)));
    }
    // The expected state is taken from memory before the writer has finished, so the new hub is
    // compared with the tree and not with the file.
    const QStringList tree = branchOf(first);
    QCOMPARE(tree.size(), 5);
    QVERIFY(idle(first));
    QCOMPARE(first->lanCacheWriter()->maxWritesAtOnce(), 1);
    QCOMPARE(branchOf(newHub()), tree);
}

void TestLanCache::lastDeleteWritesAnEmptyArray()
{
    writeCache({camera("LANLAST0000000000001", "last", "")});
    DeviceObject* hub = newHub();
    QVERIFY(hub->deleteOneLanIpcName(lanNode(hub, "LANLAST0000000000001")));
    QVERIFY(idle(hub));
    // toJson() ends its text with a line break, which trimmed() removes.
    QCOMPARE(fileText(LanCacheWriter::defaultPath()).trimmed(), QByteArray("[]"));
    QCOMPARE(newHub()->deviceListModel()->lanBranch()->childCount(), 0);
}

void TestLanCache::unwritableFolderWarnsOnce()
{
    writeCache({camera("LANFOLD0000000000001", "a", "")});
    DeviceObject* hub = newHub();
    QVERIFY(idle(hub));
    // A file where the folder was: not even root can write below it.
    const QString folder = QFileInfo(LanCacheWriter::defaultPath()).absolutePath();
    // The folder has to be gone before a file can take its name; every attempt to create something
    // below that path then fails.
    QVERIFY(QDir(folder).removeRecursively());
    writeText(folder, "in the way");
    LogCapture::take();
    for (int i = 0; i < 3; ++i) {
        // The rename itself succeeds and stays in the tree although its write fails. Waiting after
        // each one keeps the three changes from being merged into fewer attempts.
        QVERIFY(hub->modifyOneLanIpcName(QStringLiteral("n%1").arg(i), lanNode(hub, "LANFOLD0000000000001")));
        QVERIFY(idle(hub));
    }
    QCOMPARE(hub->lanCacheWriter()->failedCount(), 3);
    QStringList warnings = LogCapture::takeTexts(QtWarningMsg).filter("not written");
    // Three failures in a row are counted individually but give a single warning.
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.first().contains("LanDeviceListCache.json"), qPrintable(warnings.first()));
    // Once the folder is back the next write lands.
    QVERIFY(QFile::remove(folder));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(hub->modifyOneLanIpcName("back", lanNode(hub, "LANFOLD0000000000001")));
    QVERIFY(idle(hub));
    // The three failed attempts are not part of this count, so the first write that lands makes it
    // 1.
    QCOMPARE(hub->lanCacheWriter()->writeCount(), 1);
    QCOMPARE(fileArray().at(0)["deviceName"].toString(), QStringLiteral("back"));
    QVERIFY(LogCapture::takeTexts(QtWarningMsg).filter("not written").isEmpty());
}

// Both lenses of a two-lens camera play in the LAN wall; deleting it closes
// both tiles and the camera's session before 6 goes out, then refresh 1,
// and the file no longer holds it.
void TestLanCache::deletePlayingTwoLensCamera()
{
    // A second camera stays in the file, to show that the delete takes out one entry and leaves
    // the rest.
    writeCache({camera("LANOTHER000000000001", "other", ""),
                camera(kPlayUid, "JA-C5", QString::fromLatin1(kPlayPassword), 1)});
    DeviceObject* hub = newHub();
    QVERIFY(idle(hub));
    m_preview = new PreviewObject;
    m_preview->createInit();
    // The hub, the preview object and the list model are connected with each other before
    // afterPageLoadInit() runs and before anything is played.
    hub->setPreviewObject(m_preview);
    m_preview->setDeviceObject(hub);
    m_preview->setDeviceListModel(hub->deviceListModel());
    m_preview->afterPageLoadInit();
    DeviceTreeItem* node = lanNode(hub, kPlayUid);
    QVERIFY(node && node->childCount() == 2);
    for (int lens = 0; lens < 2; ++lens) {
        // playDevice() uses the selected tile, so lens 0 goes to tile 1 and lens 1 to tile 2.
        m_preview->lanVideoListModel()->selectVideoItem(lens + 1);
        hub->playDevice(node->child(lens));
    }
    QVERIFY(
        ocltest::waitUntil([this] { return playingInLanWall(1, kPlayUid) && playingInLanWall(2, kPlayUid); }, 20000));
    // Both tiles share one session with the camera, so the delete has to end it once, after both
    // tiles have let go.
    QCOMPARE(m_lan.sim().openSessions(kPlayUid), 1);

    Recorder recorder;
    recorder.watch(hub);
    QStringList atSix;
    // Notes the state while the broadcast is being delivered: receivers must already find the
    // tiles without tasks and the camera out of the tree.
    recorder.onLanChanged = [&] {
        for (int i = 0; i < 2; ++i) {
            VideoOperateMessage* t = m_preview->lanVideoListModel()->tileAt(i);
            atSix << QStringLiteral("tile %1 task %2").arg(i + 1).arg(t->controlTask() ? "yes" : "no");
        }
        atSix << QStringLiteral("in tree %1").arg(lanNode(hub, kPlayUid) ? "yes" : "no");
    };
    // From here on the camera is looked up by its uid; node is no longer part of the tree.
    QVERIFY(hub->deleteOneLanIpcName(node));
    QCOMPARE(atSix, (QStringList{"tile 1 task no", "tile 2 task no", "in tree no"}));
    QCOMPARE(recorder.events, (QStringList{"notify 6 " + kPlayUid, "refresh 1"}));
    QVERIFY(idle(hub));
    QCOMPARE(fileArray().size(), 1);
    QCOMPARE(fileArray().at(0)["uid"].toString(), QStringLiteral("LANOTHER000000000001"));
    // The simulator learns of the closed session over the network, a little later, so this is
    // polled instead of compared at once.
    QVERIFY(ocltest::waitUntil([this] { return m_lan.sim().openSessions(kPlayUid) == 0; }, 10000));
}

// The lens records take the new name, the lens rows keep theirs; 6 then 5
// then refresh 1; the file has the name; no request leaves the computer.
void TestLanCache::renameTwoLensCamera()
{
    writeCache({camera(kPlayUid, "JA-C5", QString::fromLatin1(kPlayPassword), 1)});
    DeviceObject* hub = newHub();
    QVERIFY(idle(hub));
    // Empties the fixture's record, so that any request found at the end was caused by the rename.
    m_lan.clear();
    Recorder recorder;
    recorder.watch(hub);
    QSignalSpy resets(hub->deviceListModel(), &QAbstractItemModel::modelReset);
    QVERIFY(hub->modifyOneLanIpcName("车库", lanNode(hub, kPlayUid)));
    // The camera row and its two lens records change within one model reset, not one each.
    QCOMPARE(resets.count(), 1);
    QCOMPARE(branchOf(hub), (QStringList{kPlayUid + "|车库|车库|球机画面/0/车库/" + kPlayPassword + ",枪机画面/1/车库/"
                                         + kPlayPassword}));
    // The hub itself answers 5 with its refresh "".
    QCOMPARE(recorder.events, (QStringList{"notify 6 " + kPlayUid, "refresh ", "notify 5  item 车库", "refresh 1"}));
    QVERIFY(idle(hub));
    QCOMPARE(fileArray().at(0)["deviceName"].toString(), QStringLiteral("车库"));
    // Gives a wrongly sent request time to reach the simulator; checking at once could pass too
    // early.
    QTest::qWait(200);
    QVERIFY(m_lan.requests(kPlayUid).isEmpty());
    QCOMPARE(m_lan.sim().openSessions(kPlayUid), 0);
}

void TestLanCache::refusals_data()
{
    // The key into the map of nodes that refusals() builds.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("name");
    for (const char* target : {"null", "account camera", "lens", "LAN branch", "account branch", "stray node"})
        QTest::newRow(target) << target << "new name";
    // The node is a valid one here, so it is the empty name alone that must be refused.
    QTest::newRow("empty name") << "LAN camera"
                                << "";
}

void TestLanCache::refusals()
{
    QFETCH(QString, target);
    QFETCH(QString, name);
    writeCache({camera("LANREFUSE00000000001", "two", "", 1)});
    DeviceObject* hub = newHub();
    QVERIFY(idle(hub));
    DeviceListModel* tree = hub->deviceListModel();
    DeviceMessage record;
    record.uid = "ACCOUNT0000000000001";
    record.deviceName = "account";
    record.networkMode = 0;
    // The row is added directly to the tree item, past the model, so the test has to announce the
    // change itself.
    tree->beginModelReset();
    auto* account = new DeviceTreeItem(tree->onLineBranch());
    account->setDeviceMessage(&record);
    account->setDeviceName("account");
    tree->onLineBranch()->appendChild(account);
    tree->endModelReset();
    // The stray node carries the uid of the listed LAN camera but sits in no branch, so a matching
    // uid alone must not be enough to accept it.
    record.uid = "LANREFUSE00000000001";
    DeviceTreeItem stray;
    stray.setDeviceMessage(&record);
    DeviceTreeItem* lan = lanNode(hub, "LANREFUSE00000000001");
    const QMap<QString, DeviceTreeItem*> targets{{"null", nullptr},
                                                 {"account camera", account},
                                                 {"lens", lan->child(0)},
                                                 {"LAN branch", tree->lanBranch()},
                                                 {"account branch", tree->onLineBranch()},
                                                 {"stray node", &stray},
                                                 {"LAN camera", lan}};
    // value() gives nullptr for an unknown key, so a misspelled target in the data would quietly
    // repeat the null case.
    DeviceTreeItem* item = targets.value(target);
    Recorder recorder;
    recorder.watch(hub);
    const QByteArray before = fileText(LanCacheWriter::defaultPath());
    const QStringList lanBefore = branchOf(hub);
    QVERIFY(!hub->modifyOneLanIpcName(name, item));
    // Deleting takes no name, so in the row with the empty name it would be a valid call and
    // remove the camera.
    if (!name.isEmpty())
        QVERIFY(!hub->deleteOneLanIpcName(item));
    QCOMPARE(branchOf(hub), lanBefore);
    QCOMPARE(tree->onLineBranch()->childCount(), 1);
    QCOMPARE(account->deviceName(), QStringLiteral("account"));
    QCOMPARE(lan->child(0)->deviceName(), QStringLiteral("球机画面"));
    QVERIFY(recorder.events.isEmpty());
    QVERIFY(idle(hub));
    // A refused call must not even start a write that leaves the content the same.
    QCOMPARE(hub->lanCacheWriter()->writeCount(), 0);
    QCOMPARE(fileText(LanCacheWriter::defaultPath()), before);
}

// The .moc file is included below because the class with Q_OBJECT is defined in this source file,
// not in a header.
OCL_TEST_MAIN(TestLanCache)
#include "tst_lancache.moc"
