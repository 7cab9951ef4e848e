// Streams that the camera opens and the computer's side answers by itself
// (memory-card playback): fresh indexes, receive, stop, counters, the camera's
// and the session's end, the owner look-up, and the older talk-back opening
// that still waits for avServStartEx. Against a bare device server.
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <future>
#include <mutex>
#include <set>
#include <vector>

#include "ocltestmain.h"
#include "p2papi.h"
#include "p2pdevice.h"
#include "p2ptestcontrol.h"

namespace {

const char* const kUid = "CARDSTREAM0000000001";
const char* const kPassword = "card-Pw-0815";

class Camera : public p2pdevice::Handler
{
public:
    p2pdevice::HelloAnswer onHello(const std::string&) override { return {}; }
    void onSessionOpened(const p2pdevice::SessionPtr& s) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        sessions.push_back(s);
    }
    p2pdevice::StartAnswer onClientStart(const p2pdevice::SessionPtr&, uint8_t, const std::string&) override
    {
        p2pdevice::StartAnswer a;
        a.password = kPassword;
        return a;
    }
    void onClientStarted(const p2pdevice::SessionPtr&, uint32_t stream, uint8_t, const std::string&, bool ok) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (ok)
            clientStreams.push_back(stream);
    }
    void onStreamStopped(const p2pdevice::SessionPtr&, uint32_t stream) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopped.insert(stream);
    }
    p2pdevice::SessionPtr newest()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return sessions.empty() ? nullptr : sessions.back();
    }
    bool wasStopped(uint32_t stream)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return stopped.count(stream) > 0;
    }

    std::mutex mutex;
    std::vector<p2pdevice::SessionPtr> sessions;
    std::vector<uint32_t> clientStreams;
    std::set<uint32_t> stopped;
};

int counter(int32_t P2PTestCounters::*field)
{
    P2PTestCounters c{};
    c.cbSize = sizeof c;
    p2ptest_counters(&c);
    return c.*field;
}

struct Received
{
    int code = 0;
    P2PFrameInfo info{};
    QByteArray data;
};

// Polls the index until a result other than "nothing queued".
Received nextFrame(int index, int ms = 3000)
{
    Received r;
    std::vector<char> buf(262144);
    QElapsedTimer clock;
    clock.start();
    do {
        int actual = 0, expected = 0, infoSize = 0;
        unsigned number = 0;
        r.code = avRecvFrameData2(index, buf.data(), int(buf.size()), &actual, &expected,
                                  reinterpret_cast<char*>(&r.info), sizeof r.info, &infoSize, &number);
        if (r.code != AV_ER_DATA_NOREADY) {
            if (r.code > 0)
                r.data = QByteArray(buf.data(), r.code);
            return r;
        }
        QThread::msleep(3);
    } while (clock.elapsed() < ms);
    return r;
}

} // namespace

class TestP2PCardStreams : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    Camera m_camera;
    std::unique_ptr<p2pdevice::Server> m_server;
    int m_sid = -1;
    int m_client = -1;
    p2pdevice::SessionPtr m_dev;

    // A session with its AV client on channel 0, as a playback session holds it.
    void connectSession()
    {
        m_sid = IOTC_Get_SessionID();
        QVERIFY(m_sid > 0);
        QCOMPARE(IOTC_Connect_ByUID_Parallel(kUid, m_sid), m_sid);
        AVClientStartInConfig in{};
        in.cbSize = sizeof in;
        in.iotcSessionId = m_sid;
        in.timeoutSec = 5;
        in.account = "admin";
        in.password = kPassword;
        in.resend = 1;
        in.securityMode = 2;
        AVClientStartOutConfig out{};
        out.cbSize = sizeof out;
        m_client = avClientStartEx(&in, &out);
        QVERIFY(m_client >= 0);
        // The camera hears of the started stream on its own thread, maybe
        // after the computer's side has its answer.
        QVERIFY(ocltest::waitUntil(
            [&] {
                std::lock_guard<std::mutex> lock(m_camera.mutex);
                return !m_camera.sessions.empty() && !m_camera.clientStreams.empty();
            },
            3000));
        m_dev = m_camera.newest();
    }

    static int openOn(const p2pdevice::SessionPtr& dev, uint8_t channel, uint32_t* stream)
    {
        int32_t index = -1;
        const int r = dev->openStream(channel, 1000, stream, &index);
        return r < 0 ? r : index;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        p2ptest_reset();
        p2ptest_set_keepalive(200, 1500);
        const QString directory = m_dir.filePath(QStringLiteral("directory.txt"));
        p2ptest_set_directory_file(directory.toUtf8().constData());
        QVERIFY(avInitialize(200) > 0);
        QCOMPARE(IOTC_Initialize2(0), 0);
        m_server.reset(new p2pdevice::Server(&m_camera));
        std::string error;
        QVERIFY2(m_server->listen("127.0.0.1", 0, &error), error.c_str());
        QVERIFY2(p2pdevice::addDirectoryEntries(directory.toStdString(), {kUid}, "127.0.0.1", m_server->port(), &error),
                 error.c_str());
    }

    void init()
    {
        {
            std::lock_guard<std::mutex> lock(m_camera.mutex);
            m_camera.sessions.clear();
            m_camera.clientStreams.clear();
        }
        connectSession();
    }

    void cleanup()
    {
        if (m_client >= 0)
            avClientStop(m_client);
        if (m_sid >= 0)
            IOTC_Session_Close(m_sid);
        m_client = m_sid = -1;
        m_dev.reset();
        QVERIFY2(ocltest::waitUntil([] { return counter(&P2PTestCounters::avClients) == 0; }, 3000),
                 "an index outlived its session");
        QCOMPARE(counter(&P2PTestCounters::sessions), 0);
    }

    void cleanupTestCase()
    {
        m_server->stop();
        m_server.reset();
        avDeInitialize();
        IOTC_DeInitialize();
    }

    // Every opening gets an index nobody had before, owned by the session,
    // and the camera learns the computer's own client index from its proof.
    void indexesAreFreshAndOwned()
    {
        std::set<int> seen{m_client};
        {
            std::lock_guard<std::mutex> lock(m_camera.mutex);
            QCOMPARE(int(m_camera.clientStreams.size()), 1);
        }
        QCOMPARE(m_dev->clientIndex(m_camera.clientStreams.front()), m_client);
        for (int round = 0; round < 6; ++round) {
            uint32_t stream = 0;
            const int index = openOn(m_dev, uint8_t(round % 2), &stream);
            QVERIFY2(index >= 1048576, qPrintable(QString::number(index)));
            QVERIFY(stream & 0x80000000u);
            QVERIFY2(seen.insert(index).second, "an index was handed out twice");
            QCOMPARE(avStreamOwner(index), m_sid);
            QCOMPARE(m_dev->clientIndex(stream), -1); // the camera's own stream is no client of ours
            if (round % 2)
                QCOMPARE(avClientStop(index), 0);
            else
                m_dev->stopStream(stream);
        }
        QCOMPARE(avStreamOwner(m_client), m_sid);
        QCOMPARE(avStreamOwner(-1), int(P2P_ER_INVALID_HANDLE));
        QCOMPARE(avStreamOwner(*seen.rbegin() + 1), int(P2P_ER_INVALID_HANDLE));
    }

    // Frames, sound and IOCtrls arrive on the index as on a client's; it counts
    // as an AV client until stopped, and the stop reaches the camera.
    void receiveStopAndCounters()
    {
        const int clients = counter(&P2PTestCounters::avClients);
        uint32_t stream = 0;
        const int index = openOn(m_dev, 0, &stream);
        QVERIFY(index >= 0);
        QCOMPARE(counter(&P2PTestCounters::avClients), clients + 1);

        P2PFrameInfo info{};
        info.codecId = P2P_CODEC_H265;
        info.flags = P2P_FRAME_KEY;
        info.frameNumber = 7;
        info.timestampMs = 1700000000123ull;
        const QByteArray video(5000, 'v');
        QCOMPARE(m_dev->sendFrame(stream, info, reinterpret_cast<const uint8_t*>(video.constData()), video.size()), 0);
        P2PFrameInfo sound{};
        sound.codecId = P2P_CODEC_ALAW;
        const QByteArray audio(320, 'a');
        QCOMPARE(m_dev->sendAudio(stream, sound, reinterpret_cast<const uint8_t*>(audio.constData()), audio.size()), 0);
        const QByteArray reply(16, 'r');
        QCOMPARE(m_dev->sendIoCtrl(stream, 0x1031D, reinterpret_cast<const uint8_t*>(reply.constData()), reply.size()),
                 0);

        const Received f = nextFrame(index);
        QCOMPARE(f.code, video.size());
        QCOMPARE(f.data, video);
        QCOMPARE(f.info.codecId, uint16_t(P2P_CODEC_H265));
        QCOMPARE(f.info.frameNumber, 7u);
        QCOMPARE(f.info.timestampMs, 1700000000123ull);
        QVERIFY(ocltest::waitUntil([&] { return avCheckAudioBuf(index) == 1; }, 2000));
        char buf[1024];
        P2PFrameInfo got{};
        unsigned number = 0;
        QCOMPARE(avRecvAudioData(index, buf, sizeof buf, reinterpret_cast<char*>(&got), sizeof got, &number), 320);
        unsigned type = 0;
        QCOMPARE(avRecvIOCtrl(index, &type, buf, sizeof buf, 2000), 16);
        QCOMPARE(type, 0x1031Du);
        // The camera's stream on the client's channel leaves the client alone.
        QCOMPARE(nextFrame(m_client, 50).code, int(AV_ER_DATA_NOREADY));

        QCOMPARE(avClientStop(index), 0);
        QCOMPARE(counter(&P2PTestCounters::avClients), clients);
        QVERIFY(ocltest::waitUntil([&] { return m_camera.wasStopped(stream); }, 2000));
        QCOMPARE(avStreamOwner(index), int(P2P_ER_INVALID_HANDLE));
        QCOMPARE(nextFrame(index, 50).code, int(P2P_ER_INVALID_HANDLE));
        QCOMPARE(avClientStop(index), int(P2P_ER_INVALID_HANDLE));
    }

    // The camera's stop: what was queued is read first, then -20015 for good,
    // until the computer stops the index.
    void cameraStopGivesClosedByRemote()
    {
        uint32_t stream = 0;
        const int index = openOn(m_dev, 1, &stream);
        QVERIFY(index >= 0);
        P2PFrameInfo info{};
        info.codecId = P2P_CODEC_H264;
        for (uint32_t n = 1; n <= 2; ++n) {
            info.frameNumber = n;
            const uint8_t byte = uint8_t(n);
            QCOMPARE(m_dev->sendFrame(stream, info, &byte, 1), 0);
        }
        m_dev->stopStream(stream);
        QCOMPARE(nextFrame(index).info.frameNumber, 1u);
        QCOMPARE(nextFrame(index).info.frameNumber, 2u);
        QCOMPARE(nextFrame(index).code, int(AV_ER_SESSION_CLOSE_BY_REMOTE));
        QCOMPARE(nextFrame(index, 50).code, int(AV_ER_SESSION_CLOSE_BY_REMOTE));
        char buf[64];
        unsigned number = 0;
        QCOMPARE(avCheckAudioBuf(index), int(AV_ER_SESSION_CLOSE_BY_REMOTE));
        QCOMPARE(avRecvAudioData(index, buf, sizeof buf, buf, 16, &number), int(AV_ER_SESSION_CLOSE_BY_REMOTE));
        QCOMPARE(avStreamOwner(index), m_sid);
        QCOMPARE(avClientStop(index), 0);
        // The client's own index goes on.
        QCOMPARE(nextFrame(m_client, 50).code, int(AV_ER_DATA_NOREADY));
    }

    // Closing the session ends and forgets its camera-opened indexes, also
    // ones nobody stopped; a camera that ends the session ends them at once.
    void sessionEndEndsTheStreams()
    {
        uint32_t a = 0, b = 0;
        const int first = openOn(m_dev, 0, &a);
        const int second = openOn(m_dev, 1, &b);
        QVERIFY(first >= 0 && second >= 0);
        m_dev->close();
        QVERIFY(nextFrame(first).code < 0);
        QVERIFY(nextFrame(second).code != AV_ER_DATA_NOREADY);
        QCOMPARE(avStreamOwner(first), m_sid);
        QCOMPARE(IOTC_Session_Close(m_sid), 0);
        m_sid = -1;
        QCOMPARE(avStreamOwner(first), int(P2P_ER_INVALID_HANDLE));
        QCOMPARE(avStreamOwner(second), int(P2P_ER_INVALID_HANDLE));
        QCOMPARE(nextFrame(first, 50).code, int(P2P_ER_INVALID_HANDLE));
        // Only the client's own index is left for its stop.
        QCOMPARE(counter(&P2PTestCounters::avClients), 1);
    }

    // An opening while the session is open but the computer's stand-in holds
    // too many indexes is refused with the code, and nothing is left over.
    void refusedOpeningLeavesNothing()
    {
        p2ptest_set_limits(0, 1);
        uint32_t stream = 0;
        QCOMPARE(openOn(m_dev, 0, &stream), int(P2P_ER_LIMIT));
        p2ptest_set_limits(0, 200);
        QCOMPARE(counter(&P2PTestCounters::avClients), 1);
        QVERIFY(openOn(m_dev, 0, &stream) >= 0);
    }

    // The older talk-back opening (a password proof) is still held for an
    // avServStartEx; a stream the camera opens meanwhile does not take it.
    void olderOpeningStillWaitsForTheServer()
    {
        auto server = std::async(std::launch::async, [&] {
            AVServStartInConfig in{};
            in.cbSize = sizeof in;
            in.iotcSessionId = m_sid;
            in.iotcChannelId = 5;
            in.timeoutSec = 5;
            in.securityMode = 2;
            in.passwordAuth = [](const char*, char* password, uint32_t size) -> int32_t {
                std::snprintf(password, size, "%s", kPassword);
                return 0;
            };
            AVServStartOutConfig out{};
            out.cbSize = sizeof out;
            return avServStartEx(&in, &out);
        });
        QThread::msleep(100);
        uint32_t media = 0;
        const int mediaIndex = openOn(m_dev, 5, &media);
        QVERIFY(mediaIndex >= 0);
        uint32_t talk = 0;
        int32_t peer = -1;
        QCOMPARE(m_dev->openClient(5, "admin", kPassword, 5000, &talk, &peer), 0);
        const int served = server.get();
        QVERIFY(served >= 0);
        QCOMPARE(peer, served);
        QVERIFY(served != mediaIndex);
        QCOMPARE(avStreamOwner(served), m_sid);
        QCOMPARE(avServStop(served), 0);
    }
};

OCL_TEST_MAIN(TestP2PCardStreams)
#include "tst_p2pcardstreams.moc"
