// The client side of the P2P layer: set-up, directory, handles, limits,
// prompt returns, hostile peers and concurrent use, against the simulator.
#include "ocltestmain.h"
#include "p2pdevice.h"
#include "p2psimfixture.h"
#include "p2pwire.h"

#include <QThread>

#include <arpa/inet.h>
#include <atomic>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace p2psim;

namespace {

// Tests that start a client expect this text to be accepted. logsHoldNoPassword() also searches
// the log files for these exact bytes, so it must stay a text that would not turn up in a log by
// chance.
const QByteArray kPassword = QByteArrayLiteral("s3cret-Pw-4711");
const QString kUid = QStringLiteral("SIMCAM00000000000002");

// Runs `call` on another thread; returns its result and the time from
// `trigger` to its return.
template <typename Call, typename Trigger>
std::pair<int, qint64> timedStop(Call call, Trigger trigger, int triggerAfterMs = 300)
{
    std::atomic<qint64> triggeredAt{0};
    QElapsedTimer clock;
    clock.start();
    // The worker reads the shared clock as soon as the call returns, so the time this thread later
    // spends in get() does not enter the result.
    auto f = std::async(std::launch::async, [&] {
        const int r = call();
        return std::make_pair(r, clock.elapsed());
    });
    // The pause lets the call settle into its wait before it is disturbed. A caller whose call
    // ends by itself sooner than 300 ms has to pass a shorter pause.
    QThread::msleep(static_cast<unsigned long>(triggerAfterMs));
    // Taken before the trigger runs, so the trigger's own time counts too: a trigger at 300 ms and
    // a return at 340 ms give 40. A call that ended before the trigger gives a negative number
    // that passes any upper bound, which is why the callers check the return code as well.
    triggeredAt = clock.elapsed();
    trigger();
    auto r = f.get();
    return {r.first, r.second - triggeredAt};
}

// A raw TCP peer that answers the greeting as told.
class RawPeer
{
public:
    // The port is left at zero, so the system picks a free one and getsockname() reads it back for
    // port(). The socket already listens when the constructor returns, so a client can connect
    // even if the thread has not yet run. The thread starts last because run() uses m_fd.
    explicit RawPeer(bool validGreeting) : m_valid(validGreeting)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(m_fd, 2);
        socklen_t len = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    // The flag is set first so that run() leaves its poll loop, and the descriptor is closed only
    // after the join, so the thread cannot poll a number the system has given to something else.
    // An accepted connection is not shut down here: run() may sit in recv() until the other end
    // closes, so a test closes its session before the peer goes out of scope.
    ~RawPeer()
    {
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    void run()
    {
        pollfd p{m_fd, POLLIN, 0};
        // poll() gives 0 on a time-out and a negative value on an error; both go round again, so
        // the flag is looked at about every 50 ms while nobody connects.
        while (!m_stop && ::poll(&p, 1, 50) <= 0) {
        }
        if (m_stop)
            return;
        const int c = ::accept(m_fd, nullptr, nullptr);
        if (c < 0)
            return;
        // One read takes in the client's greeting. Its content is ignored, as the answer depends
        // only on m_valid.
        char buf[256];
        ::recv(c, buf, sizeof buf, 0);
        if (m_valid) {
            p2pwire::Writer w(p2pwire::HelloOk);
            // The answer carries the UID the test connects to. Another one would end the connect
            // with P2P_ER_PEER_MISMATCH, as the "wrong uid answered" row of directory() expects,
            // and the garbage after the greeting would not be reached.
            w.u16(1).str(kUid.toStdString()).u8(2).u32(1).u32(1);
            const auto& m = w.finish();
            ::send(c, m.data(), m.size(), MSG_NOSIGNAL);
            // Gives the connect call time to return its session before the link is spoiled;
            // hostilePeer() expects success first and the broken session only afterwards.
            QThread::msleep(200);
        }
        // The last escape ends before the letter g, which is no hex digit. As an array, its sizeof
        // counts the closing zero byte, which is sent too.
        const char garbage[] = "\xff\xff\xff\x7f\x16garbage that is no message at all";
        ::send(c, garbage, sizeof garbage, MSG_NOSIGNAL);
        // The connection stays open and is drained until the client goes. Closing it here at once
        // would leave it unclear whether the garbage or the lost connection ended the session.
        while (!m_stop && ::recv(c, buf, sizeof buf, 0) > 0) {
        }
        ::close(c);
    }

    bool m_valid;
    int m_fd = -1;
    int m_port = 0;
    // Written by the thread that destroys the peer and read by run() on its own thread, hence
    // atomic.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A device server whose greeting callback holds its link's reader for a while.
class SlowGreeting : public p2pdevice::Handler
{
public:
    // Blocks the thread that delivers the greeting for 3 s. `entered` tells the test that the
    // callback is running and `left` that it is over, so deviceServerStop() can tell whether
    // stop() really waited for it.
    p2pdevice::HelloAnswer onHello(const std::string&) override
    {
        entered = true;
        QThread::msleep(3000);
        left = true;
        return {};
    }
    p2pdevice::StartAnswer onClientStart(const p2pdevice::SessionPtr&, uint8_t, const std::string&) override
    {
        p2pdevice::StartAnswer a;
        a.action = p2pdevice::StartAnswer::Refuse;
        return a;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> left{false};
};

// The mode is set explicitly, so the process's umask has no say in it; a directory file that
// others may write is refused, see the "writable by others" row. A failing QVERIFY here marks the
// test as failed but returns only from this function, not from the test that called it.
void writeFile(const QString& path, const QByteArray& text, int mode = 0644)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    ::chmod(path.toUtf8().constData(), mode_t(mode));
}

} // namespace

class TestP2PSession : public QObject
{
    Q_OBJECT

private:
    // Null until startWith() is called and again after cleanup(). setUpAndFailNext() runs without
    // a fixture because it sets the layers up and down itself.
    std::unique_ptr<P2PSimFixture> m_fx;

    // An empty list stands for one camera with kUid. Tests that need faults or other limits from
    // the start pass their own configuration; faults can also be changed later with setFaults().
    // Call it inside QVERIFY, so that a fixture that does not start ends the test.
    bool startWith(QVector<CameraConfig> cams = {})
    {
        if (cams.isEmpty())
            cams = {camera(kUid)};
        m_fx.reset(new P2PSimFixture);
        return m_fx->start(cams);
    }

private slots:
    // Qt Test runs this after each test function and each data row, also after a failed one. The
    // fixture is stopped and destroyed before the leftovers are looked for, so a session or index
    // that a test body forgot shows up here even if all its own checks passed.
    void cleanup()
    {
        if (m_fx)
            m_fx->stop();
        m_fx.reset();
        QVERIFY2(P2PSimFixture::allClosed(), qPrintable(P2PSimFixture::countersText()));
    }

    void setUpAndFailNext()
    {
        QTemporaryDir dir;
        p2ptest_fail_next("IOTC_Initialize2", -3, 1);
        QCOMPARE(IOTC_Initialize2(0), -3);
        QCOMPARE(IOTC_Initialize2(0), 0);
        QCOMPARE(avInitialize(200), 200);
        // The first size holds: asking for 8 after 200 still returns 200.
        QCOMPARE(avInitialize(8), 200);
        // The last argument is how many calls are to fail. Of the two ordered here one is used up
        // by the next call, and p2ptest_clear_failures() drops the other, so the call after it
        // gets 200 again.
        p2ptest_fail_next("avInitialize", -1, 2);
        QCOMPARE(avInitialize(8), -1);
        p2ptest_clear_failures();
        QCOMPARE(avInitialize(8), 200);
        // Neither "log" nor "deeper" exists in the new temporary directory, so finding the file
        // afterwards shows that the missing directories were created as well.
        const QByteArray path = dir.filePath(QStringLiteral("log/deeper/av_log_avapi.txt")).toUtf8();
        P2PLogAttr attr{};
        attr.cbSize = sizeof attr;
        attr.path = path.constData();
        attr.maxFileSize = 10485760;
        attr.maxFileCount = 1;
        QCOMPARE(AV_Set_Log_Attr(&attr), 0);
        QVERIFY(QFile::exists(QString::fromUtf8(path)));
        // Only the size is changed; the path and limits are those just accepted, so the refusal
        // can come only from the size check.
        attr.cbSize = 8;
        QCOMPARE(IOTC_Set_Log_Attr(&attr), int(P2P_ER_INVALID_ARG));
        QCOMPARE(TUTK_Set_Log_Attr(nullptr), int(P2P_ER_INVALID_ARG));
        QCOMPARE(avDeInitialize(), 0);
        QCOMPARE(IOTC_DeInitialize(), 0);
        // Until set up again, every call gets the not-initialised code.
        QCOMPARE(IOTC_Get_SessionID(), int(P2P_ER_NOT_INITIALIZED));
        // No client was started in this test, so the index is not a live one. Getting the
        // not-initialised code rather than the invalid-handle code shows which check comes first.
        QCOMPARE(avClientStop(1048576), int(P2P_ER_NOT_INITIALIZED));
        QCOMPARE(avCheckAudioBuf(1048576), int(P2P_ER_NOT_INITIALIZED));
    }

    void logsHoldNoPassword()
    {
        QVERIFY(startWith());
        QTemporaryDir dir;
        QStringList files;
        for (auto set : {AV_Set_Log_Attr, IOTC_Set_Log_Attr, TUTK_Set_Log_Attr}) {
            // The names come from the number of files listed so far, giving 0.txt, 1.txt and
            // 2.txt, one for each of the three loggers.
            files << dir.filePath(QStringLiteral("log/%1.txt").arg(files.size()));
            const QByteArray path = files.last().toUtf8();
            P2PLogAttr attr{};
            attr.cbSize = sizeof attr;
            attr.path = path.constData();
            attr.maxFileSize = 10485760;
            attr.maxFileCount = 1;
            QCOMPARE(set(&attr), 0);
        }
        const int sid = P2PSimFixture::connect(kUid);
        QVERIFY(sid > 0);
        // A refused login comes before an accepted one, so both the wrong and the right password
        // have passed through the layers by the time the logs are read.
        QCOMPARE(P2PSimFixture::startClient(sid, 0, QByteArrayLiteral("not-the-password")), int(AV_ER_WRONG_VIEWACCorPWD));
        const int index = P2PSimFixture::startClient(sid, 0, kPassword);
        QVERIFY(index > 0);
        avClientStop(index);
        IOTC_Session_Close(sid);
        for (const QString& f : files) {
            QFile log(f);
            QVERIFY(log.open(QIODevice::ReadOnly));
            const QByteArray text = log.readAll();
            // An empty log would pass the password search without proving anything, so each of the
            // three files must hold some text first.
            QVERIFY(!text.isEmpty());
            QVERIFY(!text.contains(kPassword) && !text.contains("not-the-password"));
        }
    }

    void directory_data()
    {
        // `kind` selects what directory() prepares and `code` is what the connect call must
        // return. A new row needs its own branch there, since an unknown kind would run with the
        // fixture's unchanged directory and a faultless camera.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("code");
        QTest::newRow("no file") << QStringLiteral("nofile") << int(P2P_ER_UNKNOWN_UID);
        QTest::newRow("unknown uid") << QStringLiteral("unknown") << int(P2P_ER_UNKNOWN_UID);
        QTest::newRow("closed port") << QStringLiteral("closed") << int(P2P_ER_CONNECT_FAILED);
        QTest::newRow("non-loopback entry") << QStringLiteral("remote") << int(P2P_ER_DIRECTORY_REFUSED);
        QTest::newRow("host name entry") << QStringLiteral("name") << int(P2P_ER_DIRECTORY_REFUSED);
        QTest::newRow("writable by others") << QStringLiteral("writable") << int(P2P_ER_DIRECTORY_REFUSED);
        QTest::newRow("wrong uid answered") << QStringLiteral("wronguid") << int(P2P_ER_PEER_MISMATCH);
        QTest::newRow("refused by the camera") << QStringLiteral("refused") << int(P2P_ER_CONNECT_FAILED);
        QTest::newRow("bad uid") << QStringLiteral("baduid") << int(P2P_ER_INVALID_ARG);
    }

    void directory()
    {
        QFETCH(QString, kind);
        QFETCH(int, code);
        QVERIFY(startWith());
        const QString own = m_fx->tempPath(QStringLiteral("own.txt"));
        QString uid = kUid;
        // Stays without faults in all rows but "wronguid" and "refused"; the other rows alter the
        // directory file or the UID instead.
        CameraFaults f;
        if (kind == QLatin1String("nofile")) {
            p2ptest_set_directory_file(m_fx->tempPath(QStringLiteral("missing.txt")).toUtf8().constData());
        } else if (kind == QLatin1String("unknown")) {
            uid = QStringLiteral("NOSUCHCAMERA");
        } else if (kind == QLatin1String("closed")) {
            // A port nobody listens on: take one and close it.
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
            socklen_t len = sizeof sa;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
            ::close(fd);
            writeFile(own, QStringLiteral("%1 127.0.0.1 %2\n").arg(kUid).arg(ntohs(sa.sin_port)).toUtf8());
            p2ptest_set_directory_file(own.toUtf8().constData());
        } else if (kind == QLatin1String("remote") || kind == QLatin1String("name")) {
            // The port is the simulator's real one, so only the address part makes the entry
            // unacceptable. The host name is refused although it usually means the loopback
            // interface: an entry has to hold a numeric address.
            writeFile(own, QStringLiteral("%1 %2 %3\n")
                               .arg(kUid, kind == QLatin1String("name") ? QStringLiteral("localhost")
                                                                         : QStringLiteral("192.0.2.1"))
                               .arg(m_fx->sim().port())
                               .toUtf8());
            p2ptest_set_directory_file(own.toUtf8().constData());
        } else if (kind == QLatin1String("writable")) {
            // The content is a copy of the working directory file, so the refusal can come only
            // from its mode.
            QFile::copy(m_fx->directoryFile(), own);
            ::chmod(own.toUtf8().constData(), 0666);
            p2ptest_set_directory_file(own.toUtf8().constData());
        } else if (kind == QLatin1String("wronguid")) {
            f.wrongUid = true;
        } else if (kind == QLatin1String("refused")) {
            f.connectRefused = true;
        } else if (kind == QLatin1String("baduid")) {
            uid = QStringLiteral("has space");
        }
        m_fx->sim().setFaults(kUid, f);
        QElapsedTimer t;
        t.start();
        const int sid = IOTC_Get_SessionID();
        QVERIFY(sid >= 1);
        QCOMPARE(IOTC_Connect_ByUID_Parallel(uid.toUtf8().constData(), sid), code);
        // Each of these failures is known at once, so none may use up a connect time-out.
        QVERIFY(t.elapsed() < 1000);
        P2PSessionInfo info{};
        info.cbSize = sizeof info;
        // A failed connect does not release the session number: it is still valid but not
        // connected, and the caller has to close it. Only after that close does the counter have
        // to be back at 0.
        QCOMPARE(IOTC_Session_Check_Ex(sid, &info), int(P2P_ER_NOT_CONNECTED));
        QCOMPARE(IOTC_Session_Close(sid), 0);
        P2PTestCounters c{};
        c.cbSize = sizeof c;
        p2ptest_counters(&c);
        QCOMPARE(c.sessions, 0);
    }

    void connectStop_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("hung, from another thread") << QStringLiteral("hung");
        QTest::newRow("before the connect") << QStringLiteral("before");
        QTest::newRow("on a connected session") << QStringLiteral("connected");
    }

    void connectStop()
    {
        QFETCH(QString, when);
        QVERIFY(startWith());
        const int sid = IOTC_Get_SessionID();
        QVERIFY(sid >= 1);
        const QByteArray uid = kUid.toUtf8();
        if (when == QLatin1String("hung")) {
            CameraFaults f;
            f.connectHang = true;
            m_fx->sim().setFaults(kUid, f);
            auto r = timedStop([&] { return IOTC_Connect_ByUID_Parallel(uid.constData(), sid); },
                               [&] { QCOMPARE(IOTC_Connect_Stop_BySID(sid), 0); });
            // The connect must end with the stop's own code, within 200 ms of the stop, although
            // the camera does not answer.
            QCOMPARE(r.first, int(P2P_ER_STOPPED));
            QVERIFY2(r.second <= 200, qPrintable(QString::number(r.second)));
        } else if (when == QLatin1String("before")) {
            // A stop that comes before the connect is remembered: the connect that follows returns
            // P2P_ER_STOPPED, although the camera is reachable.
            QCOMPARE(IOTC_Connect_Stop_BySID(sid), 0);
            QElapsedTimer t;
            t.start();
            QCOMPARE(IOTC_Connect_ByUID_Parallel(uid.constData(), sid), int(P2P_ER_STOPPED));
            QVERIFY(t.elapsed() <= 200);
        } else {
            QCOMPARE(IOTC_Connect_ByUID_Parallel(uid.constData(), sid), sid);
            // On a session that is already connected the stop succeeds but changes nothing.
            // Starting a client and receiving a frame afterwards proves that the link still works.
            QCOMPARE(IOTC_Connect_Stop_BySID(sid), 0);
            const int index = P2PSimFixture::startClient(sid, 0, kPassword);
            QVERIFY(index >= 1048576);
            QCOMPARE(P2PSimFixture::sendIo(index, 0x1FF, QByteArray(8, 0)), 0);
            QVERIFY(P2PSimFixture::nextFrame(index, 5000).code > 0);
            QCOMPARE(avClientStop(index), 0);
        }
        QCOMPARE(IOTC_Session_Close(sid), 0);
        // A closed number is no longer valid, so a second close reports it rather than succeeding
        // quietly.
        QCOMPARE(IOTC_Session_Close(sid), int(P2P_ER_INVALID_HANDLE));
    }

    void clientStartAbort_data()
    {
        QTest::addColumn<QString>("by");
        QTest::newRow("avClientExit") << QStringLiteral("exit");
        QTest::newRow("IOTC_Session_Close") << QStringLiteral("close");
        QTest::newRow("avDeInitialize") << QStringLiteral("deinit");
    }

    void clientStartAbort()
    {
        QFETCH(QString, by);
        CameraConfig cam = camera(kUid);
        cam.faults.clientStartHang = true;
        QVERIFY(startWith({cam}));
        const int sid = P2PSimFixture::connect(kUid);
        QVERIFY(sid >= 1);
        // Set when the trigger itself has closed the session. Closing it again at the end would
        // give P2P_ER_INVALID_HANDLE and fail the test.
        bool closed = false;
        auto r = timedStop([&] { return P2PSimFixture::startClient(sid, 0, kPassword, 10); },
                           [&] {
                               if (by == QLatin1String("exit")) {
                                   // Channel 32 is already out of range. The refused call comes
                                   // first and must leave the pending start alone; the valid one
                                   // for channel 0 then ends it with P2P_ER_EXITED.
                                   QCOMPARE(avClientExit(sid, 32), int(P2P_ER_INVALID_ARG));
                                   QCOMPARE(avClientExit(sid, 0), 0);
                               } else if (by == QLatin1String("close")) {
                                   QCOMPARE(IOTC_Session_Close(sid), 0);
                                   closed = true;
                               } else {
                                   QCOMPARE(avDeInitialize(), 0);
                               }
                           });
        QVERIFY2(r.first < 0, qPrintable(QString::number(r.first)));
        QVERIFY2(r.second <= 200, qPrintable(QString::number(r.second)));
        if (by == QLatin1String("exit"))
            QCOMPARE(r.first, int(P2P_ER_EXITED));
        if (by == QLatin1String("deinit")) {
            QCOMPARE(r.first, int(P2P_ER_NOT_INITIALIZED));
            // This row has taken the AV layer down, so it is set up again and the rest of the test
            // and its cleanup find the same state as in the other rows.
            QVERIFY(avInitialize(200) > 0);
        }
        if (!closed)
            QCOMPARE(IOTC_Session_Close(sid), 0);
    }

    void servStartChannelOff()
    {
        QVERIFY(startWith());
        const int sid = P2PSimFixture::connect(kUid);
        QVERIFY(sid >= 1);
        const int lens = P2PSimFixture::startClient(sid, 0, kPassword);
        QVERIFY(lens >= 1048576);
        const int channel = IOTC_Session_Get_Free_Channel(sid);
        // The running client occupies channel 0, which makes 1 the lowest free one.
        QCOMPARE(channel, 1);
        P2PTestCounters c{};
        c.cbSize = sizeof c;
        p2ptest_counters(&c);
        QCOMPARE(c.channels, 1);
        AVServStartInConfig in{};
        in.cbSize = sizeof in;
        in.iotcSessionId = sid;
        in.iotcChannelId = uint8_t(channel);
        in.timeoutSec = 10;
        // Nobody logs in during this test, so the start keeps waiting until the channel is
        // switched off. The lambda captures nothing, as it has to convert to a plain function
        // pointer.
        in.passwordAuth = [](const char*, char*, uint32_t) -> int32_t { return -1; };
        AVServStartOutConfig out{};
        out.cbSize = sizeof out;
        auto r = timedStop([&] { return avServStartEx(&in, &out); },
                           [&] { QCOMPARE(IOTC_Session_Channel_OFF(sid, channel), 0); });
        QCOMPARE(r.first, int(P2P_ER_EXITED));
        QVERIFY2(r.second <= 200, qPrintable(QString::number(r.second)));
        // Switching the channel off must not only wake the local call but also reach the camera.
        QVERIFY(m_fx->sim().waitForEvent(CameraSimulator::Event::ChannelOff, kUid, 3000));
        QCOMPARE(IOTC_Session_Channel_OFF(sid, 32), int(P2P_ER_INVALID_ARG));
        QCOMPARE(avClientStop(lens), 0);
        QCOMPARE(IOTC_Session_Close(sid), 0);
    }

    void handles()
    {
        QVERIFY(startWith());
        // Collects each number handed out. Every session is closed before the next is requested,
        // so a number used a second time would make insert() report false, within the 1000 rounds
        // or at the connected session after them.
        std::set<int> ids;
        for (int i = 0; i < 1000; ++i) {
            const int sid = IOTC_Get_SessionID();
            QVERIFY(sid >= 1);
            QVERIFY(ids.insert(sid).second);
            QCOMPARE(IOTC_Session_Close(sid), 0);
        }
        const int sid = P2PSimFixture::connect(kUid);
        QVERIFY(sid >= 1);
        QVERIFY(ids.insert(sid).second);
        const int stale = P2PSimFixture::startClient(sid, 0, kPassword);
        QVERIFY(stale >= 1048576);
        QCOMPARE(avClientStop(stale), 0);
        // Same session and channel as the stopped client, yet a new index. The calls below show
        // that the old index is refused while the new one works, so a late call with a stale index
        // cannot hit its successor.
        const int next = P2PSimFixture::startClient(sid, 0, kPassword);
        QVERIFY(next >= 1048576 && next != stale);
        char buf[64];
        unsigned n = 0;
        int a = 0, e = 0, is = 0;
        QCOMPARE(avRecvFrameData2(stale, buf, sizeof buf, &a, &e, buf, 16, &is, &n), int(P2P_ER_INVALID_HANDLE));
        QCOMPARE(avClientStop(stale), int(P2P_ER_INVALID_HANDLE));
        QCOMPARE(P2PSimFixture::sendIo(stale, 0x1FF, QByteArray(8, 0)), int(P2P_ER_INVALID_HANDLE));
        QCOMPARE(P2PSimFixture::sendIo(next, 0x1FF, QByteArray(8, 0)), 0);
        QVERIFY(P2PSimFixture::nextFrame(next, 5000).code > 0);

        // A leak shows in the counters.
        P2PTestCounters c{};
        c.cbSize = sizeof c;
        p2ptest_counters(&c);
        QCOMPARE(c.sessions, 1);
        QCOMPARE(c.avClients, 1);
        QVERIFY(c.links >= 2 && c.threads >= 2);
        QVERIFY(p2ptest_open_handles() > 0);

        // Records and texts are checked before anything is written.
        AVClientStartInConfig in{};
        // This reads as (sizeof in) - 4, a record four bytes too short. The output record has its
        // right size, so the input alone causes the refusal.
        in.cbSize = sizeof in - 4;
        AVClientStartOutConfig out{};
        out.cbSize = sizeof out;
        QCOMPARE(avClientStartEx(&in, &out), int(P2P_ER_INVALID_ARG));
        QCOMPARE(avClientStartEx(nullptr, &out), int(P2P_ER_INVALID_ARG));
        const QByteArray longPassword(256, 'p');
        QCOMPARE(P2PSimFixture::startClient(sid, 1, longPassword), int(P2P_ER_INVALID_ARG));
        QCOMPARE(P2PSimFixture::startClient(sid, 40, kPassword), int(P2P_ER_INVALID_ARG));
        const int other = IOTC_Get_SessionID();
        QCOMPARE(IOTC_Connect_ByUID_Parallel(QByteArray(65, 'U').constData(), other), int(P2P_ER_INVALID_ARG));
        QCOMPARE(IOTC_Session_Close(other), 0);
        QCOMPARE(avRecvFrameData2(next, nullptr, 0, &a, &e, buf, 16, &is, &n), int(P2P_ER_INVALID_ARG));

        // After the session ends the index gives its end code until stopped.
        QCOMPARE(IOTC_Session_Close(sid), 0);
        Frame f;
        // Frames queued before the close may still be delivered, so they are read off first; the
        // first code that is not positive must be the session's end. The index stays valid until
        // avClientStop(), which still returns 0.
        while ((f = P2PSimFixture::nextFrame(next, 100)).code > 0) {
        }
        QCOMPARE(f.code, int(IOTC_ER_SESSION_UNUSABLE));
        QCOMPARE(avClientStop(next), 0);
    }

    void limits()
    {
        CameraConfig cam = camera(kUid);
        // The camera would take 8 sessions, so the limit of 3 set on the computer's side is the
        // one that is reached.
        cam.maxSessions = 8;
        QVERIFY(startWith({cam}));
        p2ptest_set_limits(3, 2);
        int sids[3];
        for (int& s : sids)
            QVERIFY((s = P2PSimFixture::connect(kUid)) >= 1);
        QCOMPARE(IOTC_Get_SessionID(), int(P2P_ER_LIMIT));
        const int a = P2PSimFixture::startClient(sids[0], 0, kPassword);
        const int b = P2PSimFixture::startClient(sids[1], 0, kPassword);
        QVERIFY(a > 0 && b > 0);
        // The third session has no client of its own, yet its start is refused: the limit of 2
        // counts clients over all sessions together.
        QCOMPARE(P2PSimFixture::startClient(sids[2], 0, kPassword), int(P2P_ER_LIMIT));
        avClientStop(a);
        avClientStop(b);
        for (int s : sids)
            QCOMPARE(IOTC_Session_Close(s), 0);
    }

    void hostilePeer_data()
    {
        QTest::addColumn<bool>("validGreeting");
        QTest::newRow("garbage for a greeting") << false;
        QTest::newRow("garbage after the greeting") << true;
    }

    void hostilePeer()
    {
        QFETCH(bool, validGreeting);
        QVERIFY(startWith());
        // Created after the fixture and destroyed when the test returns, by which time the session
        // is closed and the peer's read loop can end.
        RawPeer peer(validGreeting);
        const QString own = m_fx->tempPath(QStringLiteral("raw.txt"));
        writeFile(own, QStringLiteral("%1 127.0.0.1 %2\n").arg(kUid).arg(peer.port()).toUtf8());
        p2ptest_set_directory_file(own.toUtf8().constData());
        const int sid = IOTC_Get_SessionID();
        const int r = IOTC_Connect_ByUID_Parallel(kUid.toUtf8().constData(), sid);
        if (!validGreeting) {
            QCOMPARE(r, int(IOTC_ER_SESSION_UNUSABLE));
        } else {
            QCOMPARE(r, sid);
            P2PSessionInfo info{};
            info.cbSize = sizeof info;
            // The check is repeated because the garbage follows the greeting only about 200 ms
            // later; until it arrives, the session may still be reported as good.
            QTRY_COMPARE_WITH_TIMEOUT(IOTC_Session_Check_Ex(sid, &info), int(IOTC_ER_SESSION_UNUSABLE), 3000);
        }
        QCOMPARE(IOTC_Session_Close(sid), 0);
    }

    void talkSendBounded_data()
    {
        QTest::addColumn<bool>("byExit");
        QTest::newRow("woken by avSendIOCtrlExit") << true;
        QTest::newRow("woken by avClientStop") << false;
    }

    void talkSendBounded()
    {
        QFETCH(bool, byExit);
        QVERIFY(startWith());
        const int sid = P2PSimFixture::connect(kUid);
        QVERIFY(sid > 0);
        const int index = P2PSimFixture::startClient(sid, 0, kPassword);
        QVERIFY(index > 0);
        // The camera stops reading: the talk-back sound backs up on the link.
        CameraFaults f;
        f.readStalled = true;
        m_fx->sim().setFaults(kUid, f);
        const QByteArray pkt(1024, char(0x55));
        const char info[16] = {};
        int r = 0;
        qint64 took = 0;
        // The first sends only fill the buffers on the way and return 0. The bound of 200000
        // packets of 1024 bytes, about 195 MiB, is there to end the loop if no send ever fails.
        // `took` holds the time of the last send alone, the one that ended the loop.
        for (int i = 0; i < 200000 && r == 0; ++i) {
            QElapsedTimer t;
            t.start();
            r = avSendAudioData(index, pkt.constData(), pkt.size(), info, 16);
            took = t.elapsed();
        }
        // At most 100 ms, then the sound is dropped and the session goes on.
        QCOMPARE(r, int(P2P_ER_TIMEOUT));
        // The code tells a bounded wait from the link's 1 s socket time-out; the
        // bound is loose for a busy machine.
        QVERIFY2(took < 900, qPrintable(QString::number(took)));
        P2PSessionInfo si{};
        si.cbSize = sizeof si;
        QCOMPARE(IOTC_Session_Check_Ex(sid, &si), 0);
        // A send already waiting is woken by the exit or the stop: its code is the
        // exit's or the stop's, never the 100 ms time-out's.
        auto woken = timedStop([&] { return avSendAudioData(index, pkt.constData(), pkt.size(), info, 16); },
                               [&] { QCOMPARE(byExit ? avSendIOCtrlExit(index) : avClientStop(index), 0); }, 20);
        // The trigger comes after 20 ms instead of the default 300, because a waiting send gives
        // up by itself after about 100 ms and would then return the time-out's code.
        QCOMPARE(woken.first, byExit ? int(P2P_ER_EXITED) : int(P2P_ER_INVALID_HANDLE));
        QVERIFY2(woken.second < 900, qPrintable(QString::number(woken.second)));
        if (byExit) {
            // The exit lasts: later sends on the index are refused too, until it is stopped. In
            // the other row the trigger has already stopped the index, so no second stop is made.
            QCOMPARE(avSendAudioData(index, pkt.constData(), pkt.size(), info, 16), int(P2P_ER_EXITED));
            avClientStop(index);
        }
        m_fx->sim().setFaults(kUid, CameraFaults());
        QCOMPARE(IOTC_Session_Close(sid), 0);
    }

    void deviceServerStop()
    {
        QVERIFY(startWith());
        P2PTestCounters before{};
        before.cbSize = sizeof before;
        // The simulator may have device servers of its own, so the counters are compared with
        // their state before this server was made and not with zero.
        p2ptest_counters(&before);
        SlowGreeting handler;
        std::string error;
        auto server = std::make_unique<p2pdevice::Server>(&handler);
        QVERIFY(server->listen("127.0.0.1", 0, &error));
        const QString own = m_fx->tempPath(QStringLiteral("slow.txt"));
        writeFile(own, QStringLiteral("%1 127.0.0.1 %2\n").arg(kUid).arg(server->port()).toUtf8());
        p2ptest_set_directory_file(own.toUtf8().constData());
        const int sid = IOTC_Get_SessionID();
        // The connect waits for the greeting, which the handler holds back, so it needs a thread
        // of its own.
        auto connect = std::async(std::launch::async,
                                  [&] { return IOTC_Connect_ByUID_Parallel(kUid.toUtf8().constData(), sid); });
        QTRY_VERIFY_WITH_TIMEOUT(handler.entered.load(), 5000);
        // Two threads stop at once while a callback holds a link's reader:
        // both return once the reader is joined, the callback over.
        std::promise<void> go;
        // Both stoppers wait on copies of one shared future, so a single set_value() releases them
        // together and their stop() calls overlap.
        std::shared_future<void> start = go.get_future().share();
        auto stopper = [&] {
            start.wait();
            server->stop();
            // Read right after stop() returns: true only if the callback had finished by then. A
            // stop that returned early would give false and fail the QVERIFY on its result.
            return handler.left.load();
        };
        auto a = std::async(std::launch::async, stopper);
        auto b = std::async(std::launch::async, stopper);
        go.set_value();
        QVERIFY(a.get());
        QVERIFY(b.get());
        P2PTestCounters c{};
        c.cbSize = sizeof c;
        p2ptest_counters(&c);
        QCOMPARE(c.deviceServers, before.deviceServers);
        QCOMPARE(c.deviceSessions, before.deviceSessions);
        // Stopping a server that is already stopped must do no harm; its destruction follows
        // directly.
        server->stop();
        server.reset();
        QVERIFY(connect.get() < 0);
        QCOMPARE(IOTC_Session_Close(sid), 0);
    }

    void idleReader()
    {
        QVERIFY(startWith());
        const int sid = P2PSimFixture::connect(kUid);
        const int index = P2PSimFixture::startClient(sid, 0, kPassword);
        QVERIFY(index > 0);
        // The size is in KiB, as the check against 16 * 1024 bytes below shows.
        QCOMPARE(avClientSetRecvBufMaxSize(index, 16), 0);
        P2PSimFixture::sendIo(index, 0x1FF, QByteArray(8, 0));
        P2PSimFixture::sendIo(index, 0x300, QByteArray(8, 0));
        // Nobody reads for ten seconds, so the camera sends far more than the queue may hold and
        // frames have to be dropped.
        QTest::qWait(10000);
        // Freeze the camera, then count what the queue held.
        CameraFaults still;
        // Without this the camera would go on filling the queue while it is being emptied, and the
        // loop below might not reach AV_ER_DATA_NOREADY.
        still.videoStalled = true;
        m_fx->sim().setFaults(kUid, still);
        QTest::qWait(200);
        QVERIFY(avCheckAudioBuf(index) <= 256);
        size_t bytes = 0;
        int lost = 0;
        Frame f;
        // Dropped frames must be reported before the first frame that is left, so that a decoder
        // learns of the gap before it gets data from behind it. Passing 16 KiB ends the loop
        // early, and the check after it then fails.
        while ((f = P2PSimFixture::nextFrame(index, 1)).code != AV_ER_DATA_NOREADY) {
            if (f.code == AV_ER_LOSED_THIS_FRAME)
                ++lost;
            else if (f.code > 0 && lost == 0)
                QFAIL("a frame came before the dropped ones were reported");
            if (f.code > 0)
                bytes += f.data.size();
            if (bytes > 16 * 1024)
                break;
        }
        QVERIFY(lost > 0);
        QVERIFY(bytes <= 16 * 1024);
        avClientStop(index);
        IOTC_Session_Close(sid);
    }

    void concurrentReaders()
    {
        QVERIFY(startWith());
        const int sid = P2PSimFixture::connect(kUid);
        const int index = P2PSimFixture::startClient(sid, 0, kPassword);
        QVERIFY(index > 0);
        P2PSimFixture::sendIo(index, 0x1FF, QByteArray(8, 0));
        P2PSimFixture::sendIo(index, 0x300, QByteArray(8, 0));
        std::atomic<bool> stop{false};
        std::atomic<int> frames{0};
        std::vector<std::thread> readers;
        for (int i = 0; i < 8; ++i)
            readers.emplace_back([&, i] {
                std::vector<char> buf(262144);
                while (!stop) {
                    int a = 0, e = 0, is = 0;
                    unsigned n = 0, type = 0;
                    char info[16];
                    int r = 0;
                    // Threads 0, 3 and 6 read video, 1, 4 and 7 sound, 2 and 5 control messages,
                    // so each queue has several readers on the same index.
                    if (i % 3 == 0)
                        r = avRecvFrameData2(index, buf.data(), int(buf.size()), &a, &e, info, 16, &is, &n);
                    else if (i % 3 == 1)
                        r = avRecvAudioData(index, buf.data(), 1024, info, 16, &n);
                    else
                        r = avRecvIOCtrl(index, &type, buf.data(), 1024, 5);
                    // Counts successful reads of all three kinds, not video alone.
                    if (r > 0)
                        ++frames;
                    if (r == P2P_ER_INVALID_HANDLE)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        QTRY_VERIFY_WITH_TIMEOUT(frames > 10, 5000);
        // The index is stopped while readers may be inside a call. The 50 ms wait before the flag
        // is set leaves them time to meet the invalid handle and end by that code.
        QCOMPARE(avClientStop(index), 0);
        QCOMPARE(IOTC_Session_Close(sid), 0);
        QTest::qWait(50);
        stop = true;
        for (auto& t : readers)
            t.join();
    }

    void concurrentSessions()
    {
        CameraConfig cam = camera(kUid);
        // 16 threads hold at most 16 sessions at a time, well below 32, so a refused connect here
        // is a real failure. In all there are 16 * 3 = 48 rounds.
        cam.maxSessions = 32;
        cam.sizes[1] = QSize(320, 180);
        QVERIFY(startWith({cam}));
        // The threads only count; the verdict is given on the test's own thread after all of them
        // are joined, since a QVERIFY inside a lambda would merely leave that lambda.
        std::atomic<int> failures{0};
        std::vector<std::thread> loops;
        for (int i = 0; i < 16; ++i)
            loops.emplace_back([&] {
                for (int round = 0; round < 3; ++round) {
                    const int sid = P2PSimFixture::connect(kUid);
                    const int index = sid > 0 ? P2PSimFixture::startClient(sid, 0, kPassword) : -1;
                    // Also covers a failed connect, for which index was set to -1. A round counts
                    // as at most one failure, and a session that did connect is closed below in
                    // either case.
                    if (index < 0) {
                        ++failures;
                    } else {
                        P2PSimFixture::sendIo(index, 0x1FF, QByteArray(8, 0));
                        if (P2PSimFixture::nextFrame(index, 10000).code <= 0)
                            ++failures;
                        avClientStop(index);
                    }
                    if (sid > 0)
                        IOTC_Session_Close(sid);
                }
            });
        for (auto& t : loops)
            t.join();
        QCOMPARE(failures.load(), 0);
    }
};

OCL_TEST_CORE_MAIN(TestP2PSession)
#include "tst_p2psession.moc"
