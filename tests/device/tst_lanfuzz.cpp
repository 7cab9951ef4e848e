// Mutated input from the network and from disk: 10 000 search records
// through the reply record, the result list and the hub's answer handling,
// and 10 000 cache texts through the hub's cache read. Nothing may crash
// (the address build checks the memory), and what gets in keeps its rules.
// OCL_FUZZ_SEED replays a run.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include "device/deviceobject.h"
#include "device/lancachewriter.h"
#include "device/landevicelist.h"
#include "device/lansearchreply.h"
#include "logcapture.h"
#include "ocltestmain.h"
#include "records/devicelistmodel.h"
#include "records/devicemessage.h"
#include "records/devicetreeitem.h"
#include "shell/configuremanager.h"

namespace {
// Both tests run this many rounds, and their closing thresholds are fractions of it: more than 500
// accepted records (a twentieth) and more than 5000 cameras (half). Changing it also changes how
// long a run takes.
const int kRounds = 10000;

// Accepts the range 0x20 to 0x7E. An empty array passes, so callers that need a value test
// isEmpty() as well.
bool printable(const QByteArray& bytes)
{
    // The cast makes bytes from 0x80 up compare as 128 to 255 whether or not plain char is signed,
    // so they fail the upper bound.
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

// Source of the random input. Each draw comes from the one generator, so the same seed and the
// same order of calls give the same input. Adding, removing or moving a call changes everything
// drawn after it, and a seed noted earlier then replays a different run.
class Mutator
{
public:
    explicit Mutator(quint32 seed) : m_random(seed) {}

    // Yields 0 to n - 1. For n of 0 or less it yields 0 without drawing, so an empty array can be
    // passed by its size, but the caller must still not index into it.
    int below(int n) { return n > 0 ? int(m_random.bounded(quint32(n))) : 0; }
    // chance(5) holds for the draws 0 to 4 out of 0 to 99.
    bool chance(int percent) { return below(100) < percent; }
    QByteArray bytes(int n)
    {
        QByteArray b(n, '\0');
        for (char& c : b)
            c = char(below(256));
        return b;
    }
    // Printable text, now and then with control, high or NUL bytes in it.
    QByteArray text(int n)
    {
        QByteArray b(n, '\0');
        // 0x20 + below(95) covers exactly the 95 values that printable() accepts. The other tenth
        // comes from the full byte range and so may be printable too.
        for (char& c : b)
            c = chance(90) ? char(0x20 + below(95)) : char(below(256));
        return b;
    }

    // Takes its argument by value, so the base a test passes in stays as it was. One to six steps
    // follow each other, each working on what the step before left, which may already be empty.
    QByteArray mutate(QByteArray data)
    {
        const int steps = 1 + below(6);
        for (int s = 0; s < steps; ++s) {
            // The position may equal the size: an insert there appends, while a cut or a removal
            // there changes nothing.
            const int at = below(data.size() + 1);
            switch (below(6)) {
            case 0: // flip bytes
                // The emptiness test sits in the loop condition because below(0) is 0, and writing
                // at index 0 of an empty array would be out of range.
                for (int i = 0, n = 1 + below(8); i < n && !data.isEmpty(); ++i)
                    data[below(data.size())] = char(below(256));
                break;
            case 1: // cut
                data.truncate(at);
                break;
            case 2: // remove a range
                data.remove(at, below(64));
                break;
            case 3: // insert noise
                data.insert(at, bytes(below(64)));
                break;
            case 4: // repeat a range
                // mid() hands over a separate array, so the insert does not shift the bytes being
                // copied. A start at the very end gives an empty piece; otherwise the data grows
                // by up to 127 bytes.
                data.insert(at, data.mid(below(data.size() + 1), below(128)));
                break;
            default: // a NUL somewhere
                if (!data.isEmpty())
                    data[below(data.size())] = '\0';
                break;
            }
        }
        return data;
    }

private:
    QRandomGenerator m_random;
};

// Whether the variable parsed decides, not its value, so 0 can be used as a seed. Missing or
// non-numeric text falls back to a fixed number, which makes a plain run repeatable as well.
quint32 seed()
{
    bool ok = false;
    const quint32 fromEnv = qEnvironmentVariable("OCL_FUZZ_SEED").toUInt(&ok);
    return ok ? fromEnv : 20270101u;
}

QByteArray searchRecord(const QByteArray& mac, const QByteArray& name, const QByteArray& uid)
{
    // The record starts zeroed, so a value shorter than its slot is ended by the NUL behind it.
    // Replacing as many bytes as are put in keeps the size, as long as the value stays inside the
    // record.
    QByteArray record(LanSearchReply::kRecordSize, '\0');
    record.replace(LanSearchReply::kMacOffset, mac.size(), mac);
    record.replace(LanSearchReply::kNameOffset, name.size(), name);
    record.replace(LanSearchReply::kUidOffset, uid.size(), uid);
    return record;
}

// Empties the LAN branch between rounds. The removal stands between the begin and end of a model
// reset, so that attached views drop their indexes. The test's loop does not return to the event
// loop by itself, so pending deferred deletes are delivered by hand.
void clearLanBranch(DeviceObject* hub)
{
    DeviceListModel* tree = hub->deviceListModel();
    tree->beginModelReset();
    tree->lanBranch()->removeChildren(0, tree->lanBranch()->childCount());
    tree->endModelReset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

class TestLanFuzz : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void searchRecords();
    void cacheTexts();

private:
    QTemporaryDir m_dir;
    // One hub serves both tests, so whatever searchRecords leaves in it is still there when
    // cacheTexts runs.
    DeviceObject* m_hub = nullptr;
};

void TestLanFuzz::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // The broadcaster, should anything start it, stays on loopback.
    const QString ini = m_dir.filePath("oclTools.ini");
    QFile f(ini);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[Platform]\nlanBroadcastAddress=127.255.255.255\nlanBindAddress=127.0.0.1\n");
    // Closing writes out the buffered text before the configuration is loaded from the same path.
    f.close();
    ConfigureManager::setProgramDirForTest(m_dir.path());
    ConfigureManager::instance()->createAppDirs();
    ConfigureManager::instance()->loadConfigureFile(ini);
    // Moves the user's configuration directory into the temporary one, before the hub exists, so
    // that paths built from this variable do not touch the real one.
    qputenv("XDG_CONFIG_HOME", m_dir.filePath("config").toUtf8());
    // Thousands of refused records and files: only criticals reach the output.
    ocltest::LogCapture::install(QtCriticalMsg);
    m_hub = new DeviceObject;
    m_hub->createInit();
    qInfo("seed %u (OCL_FUZZ_SEED)", seed());
}

// The pointer is still null when a check in initTestCase failed before the hub was made; deleting
// null does nothing.
void TestLanFuzz::cleanupTestCase()
{
    delete m_hub;
    m_hub = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Each mutated record: the reply keeps its sizes; an accepted one has a
// printable, non-empty uid. Batches go into a result list and through the
// hub's answer handling and stop; every entry that gets in is acceptable,
// and the hub's list has each uid and address once.
void TestLanFuzz::searchRecords()
{
    Mutator m(seed());
    // The names cover both outcomes in the hub: "JA-C5" and "CJAX" contain "JA", while "JA-L1"
    // must stay out because of its "-L". The fourth record fills its slots of 48, 64 and 456
    // bytes, so no padding is left to end a field. The empty one can be changed only by the
    // inserting steps.
    const QList<QByteArray> bases{
        searchRecord("00:11:22:33:44:55", "JA-C5", "LANFUZZ0000000000001"),
        searchRecord("aa:bb:cc:dd:ee:01", "CJAX", "LANFUZZ0000000000002"),
        searchRecord("66", "JA-L1", "LANFUZZ0000000000003"),
        searchRecord(m.text(48), m.text(64), m.text(456)),
        QByteArray(),
    };
    LanDeviceList list;
    QStringList ips;
    QList<LanSearchReply> replies;
    int accepted = 0;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray data = m.mutate(bases.at(m.below(bases.size())));
        // One input in ten is replaced by pure noise of 0 to 899 bytes, which lies on both sides
        // of the 576-byte record size.
        if (m.chance(10))
            data = m.bytes(m.below(900));
        const LanSearchReply reply = LanSearchReply::fromDatagram(data);
        QCOMPARE(reply.record().size(), LanSearchReply::kRecordSize);
        QVERIFY(reply.macBytes().size() <= LanSearchReply::kNameOffset - LanSearchReply::kMacOffset);
        QVERIFY(reply.nameBytes().size() <= LanSearchReply::kUidOffset - LanSearchReply::kNameOffset);
        QVERIFY(reply.uidBytes().size() <= LanSearchReply::kRecordSize - LanSearchReply::kUidOffset);
        QVERIFY(!reply.uidBytes().contains('\0') && !reply.nameBytes().contains('\0'));
        // A refused reply is not checked further here, but it still goes to the list and to the
        // hub below, which have to turn it away themselves.
        if (reply.isAcceptable()) {
            ++accepted;
            QVERIFY(!reply.uidBytes().isEmpty() && printable(reply.uidBytes()) && printable(reply.nameBytes())
                    && printable(reply.macBytes()));
        }
        // One address in twenty is empty. The others come from 3 * 256 = 768 values, few enough
        // that repeats turn up within a batch of 50 and exercise the handling of a doubled
        // address.
        const QString ip = m.chance(5) ? QString() : QStringLiteral("127.0.%1.%2").arg(m.below(3)).arg(m.below(256));
        ips << ip;
        replies << reply;
        // The hub gets the raw bytes and the list gets the parsed reply, so both paths see the
        // same input.
        m_hub->slotHandleLanDevice(data, ip);
        // A batch ends with its 50th reply. The second condition makes the last round flush a
        // remainder, which matters once the round count is no multiple of 50.
        if (replies.size() < 50 && round + 1 < kRounds)
            continue;
        // The two lists run in parallel: the address at an index belongs to the reply at that
        // index, so both are filled and cleared together.
        list.setSearchResult(ips, replies);
        for (DeviceMessage* entry : list.devices())
            QVERIFY(!entry->uid.isEmpty() && printable(entry->uid) && printable(entry->deviceName.toLatin1()));
        // The stop puts the collected answers into the hub's list. No start comes between batches
        // to empty that collection, so the checks below also cover answers from earlier batches.
        m_hub->stopFindLanDevice();
        QSet<QString> uids;
        QSet<QString> addresses;
        for (DeviceMessage* entry : m_hub->lanDeviceList()->devices()) {
            QVERIFY(!entry->uid.isEmpty() && printable(entry->uid));
            QVERIFY(entry->deviceName.contains("JA") && !entry->deviceName.contains("G4")
                    && !entry->deviceName.contains("-L"));
            // The lookup comes before the insert; the other way round each entry would collide
            // with itself.
            QVERIFY(!uids.contains(entry->getUid()) && !addresses.contains(entry->ip) && !entry->ip.isEmpty());
            uids << entry->getUid();
            addresses << entry->ip;
        }
        ips.clear();
        replies.clear();
        ocltest::LogCapture::take();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Without this floor a mutator that spoiled nearly every record would let the test pass with
    // its checks on accepted replies hardly run.
    QVERIFY2(accepted > kRounds / 20, qPrintable(QString::number(accepted)));
}

// Each mutated cache text is read into an empty LAN branch: every camera in
// it has a printable uid once, one lens or two lens rows, and the LAN mode.
void TestLanFuzz::cacheTexts()
{
    // A real file to start from: written by the hub, AuthKeys protected.
    const QString path = LanCacheWriter::defaultPath();
    {
        // The inner scope closes the file, and so writes it out, before the hub reads it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(
                    QJsonArray{QJsonObject{{"uid", "LANFUZZ0000000000001"}, {"pwd", "Fuzz-Pw-1"}, {"deviceType", 1}},
                               QJsonObject{{"uid", "LANFUZZ0000000000002"}, {"pwd", "Fuzz-Pw-2"}, {"mac", "00:11"}},
                               QJsonObject{{"uid", "LANFUZZ0000000000003"}, {"isSupportPlayBack", true}}})
                    .toJson());
    }
    // Reading the clear passwords makes the hub write the file again in protected form. The wait
    // keeps the test from picking up the old or a half-written text.
    m_hub->readLanDeviceCache();
    QVERIFY(m_hub->lanCacheWriter()->waitForIdle(10000));
    QFile baseFile(path);
    QVERIFY(baseFile.open(QIODevice::ReadOnly));
    const QByteArray base = baseFile.readAll();
    baseFile.close();
    // Proves that the rewrite happened; otherwise the rounds would start from clear text and
    // seldom meet the protected form.
    QVERIFY(base.contains("enc:v1:"));
    const QJsonArray baseArray = QJsonDocument::fromJson(base).array();
    QCOMPARE(baseArray.size(), 3);

    // Follows the same seed, but the XOR gives this test another stream than searchRecords.
    Mutator m(seed() ^ 0x5a5a5a5au);
    const QStringList keys{"uid", "pwd", "deviceType", "videoIndex", "ip", "deviceName", "mac", "isShareDevice"};
    // Gives a value that is often of the wrong type for its key: null, a bool, a whole number from
    // -3 to 3, text, a protected-looking string, an array or an object. Used as an array element,
    // the object repeats the first camera's uid.
    const auto randomValue = [&m]() -> QJsonValue {
        switch (m.below(7)) {
        case 0:
            return QJsonValue();
        case 1:
            return m.chance(50);
        case 2:
            return double(int(m.below(7)) - 3);
        case 3:
            return QString::fromLatin1(m.text(m.below(40)));
        case 4:
            // The prefix and the Base64 are well formed while the content is random, so a refusal
            // has to come from the content. A length of 0 leaves the bare prefix.
            return QStringLiteral("enc:v1:") + QString::fromLatin1(m.bytes(m.below(60)).toBase64());
        case 5:
            return QJsonArray{1, "x"};
        default:
            return QJsonObject{{"uid", "LANFUZZ0000000000001"}};
        }
    };
    int cameras = 0;
    for (int round = 0; round < kRounds; ++round) {
        QByteArray text;
        // Half of the texts are damaged byte by byte, which often breaks the JSON itself. The
        // other half stays valid JSON with wrong contents and so gets past the parser.
        if (m.chance(50)) {
            text = m.mutate(base);
        } else {
            QJsonArray array = baseArray;
            for (int s = 0, n = 1 + m.below(5); s < n; ++s) {
                const int at = m.below(array.size() + 1);
                switch (m.below(4)) {
                case 0:
                    array.insert(at, randomValue());
                    break;
                case 1:
                    // Up to five steps work on an array that starts with three entries, so
                    // removals can empty it before the last step.
                    if (!array.isEmpty())
                        array.removeAt(m.below(array.size()));
                    break;
                case 2:
                    // Copies a whole camera entry, which produces the repeated uid that the check
                    // below must not find twice in the branch.
                    if (!array.isEmpty())
                        array.insert(at, array.at(m.below(array.size())));
                    break;
                default:
                    if (!array.isEmpty()) {
                        const int i = m.below(array.size());
                        // toObject() turns an entry that is no object into an empty one, so a
                        // number inserted by an earlier step becomes an object with a single key.
                        QJsonObject o = array.at(i).toObject();
                        o.insert(keys.at(m.below(keys.size())), randomValue());
                        array.replace(i, o);
                    }
                    break;
                }
            }
            text = QJsonDocument(array).toJson(m.chance(50) ? QJsonDocument::Compact : QJsonDocument::Indented);
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();

        // Cameras of the previous round would otherwise still be in the branch and would upset
        // both the uid check and the count.
        clearLanBranch(m_hub);
        m_hub->readLanDeviceCache();
        DeviceTreeItem* branch = m_hub->deviceListModel()->lanBranch();
        QSet<QByteArray> uids;
        for (int i = 0; i < branch->childCount(); ++i) {
            const DeviceTreeItem* node = branch->child(i);
            const DeviceMessage* r = node->deviceMessage();
            QVERIFY(!r->uid.isEmpty() && printable(r->uid) && !uids.contains(r->uid));
            uids << r->uid;
            QCOMPARE(r->networkMode, 1);
            QVERIFY(r->isOnLine);
            // Two rows below the camera for deviceType 1 and none for any other value, including
            // negative ones and those put in by randomValue.
            QCOMPARE(node->childCount(), r->deviceType == 1 ? 2 : 0);
            for (int lens = 0; lens < node->childCount(); ++lens)
                QCOMPARE(node->child(lens)->deviceMessage()->videoIndex, lens);
        }
        cameras += branch->childCount();
        // A clear-text value makes the read write the file again.
        QVERIFY(m_hub->lanCacheWriter()->waitForIdle(10000));
        ocltest::LogCapture::take();
    }
    // An untouched text gives three cameras, so this asks for more than half a camera a round on
    // average. It fails when the mutations, or the reader, turn away too much for the checks above
    // to mean anything.
    QVERIFY2(cameras > kRounds / 2, qPrintable(QString::number(cameras)));
    ocltest::LogCapture::take();
}

OCL_TEST_MAIN(TestLanFuzz)
#include "tst_lanfuzz.moc"
