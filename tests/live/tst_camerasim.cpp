// The camera simulator against the real client side: streams, password
// proofs, fault switches, IOCtrl answers, talk-back and the executable.
#include "framestamp.h"
#include "ocltestmain.h"
#include "p2psimfixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QJsonArray>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace p2psim;

// QTest::addColumn and QFETCH carry values as metatypes, so the two structs must be declared
// before the data tables below can use them.
Q_DECLARE_METATYPE(CameraConfig)
Q_DECLARE_METATYPE(CameraFaults)

namespace {

// Has to equal the password that p2psim::camera() puts into its configuration, otherwise the
// logins of these tests fail.
const QByteArray kPassword = QByteArrayLiteral("s3cret-Pw-4711");
const QString kUid = QStringLiteral("SIMCAM00000000000001");

// Appends each value in host byte order, so {1, 0} becomes 01 00 00 00 00 00 00 00 on a
// little-endian machine. The tables mix this with literal little-endian bytes, so the two agree on
// such machines.
QByteArray u32s(std::initializer_list<uint32_t> values)
{
    QByteArray out;
    for (uint32_t v : values)
        out.append(reinterpret_cast<const char*>(&v), 4);
    return out;
}

// Gives 0 when fewer than four bytes remain at the offset, so a cut reply of 2 bytes reads as 0
// instead of past its end.
uint32_t u32At(const QByteArray& b, int at)
{
    uint32_t v = 0;
    if (b.size() >= at + 4)
        memcpy(&v, b.constData() + at, 4);
    return v;
}

// Run-time actions of the stream fault table.
enum Action { NoAction, CloseSessions, DropLinks, BreakLink, SendGarbage };

// One receive result, read into a buffer with guard bytes behind the size given.
struct Received
{
    int code = AV_ER_DATA_NOREADY;
    P2PFrameInfo info{};
    unsigned number = 0;
    int actual = 0;
    int expected = 0;
    bool guardIntact = true;
};

// Polls for the next video (or audio) receive result other than "nothing queued".
Received receive(int index, bool audio, int ms)
{
    // The video size equals the default of nextFrame(), and the oversize check in streamFaults()
    // compares against the same 262144.
    const int size = audio ? 1024 : 262144;
    // The receive call is told only the first size bytes; the 64 bytes of 0xA5 behind them reveal
    // a write past the given length.
    std::vector<char> buf(size_t(size) + 64, char(0xA5));
    Received x;
    QElapsedTimer t;
    t.start();
    do {
        int infoSize = 0;
        // The audio call reports no actual or expected size, so both stay 0 for sound. The
        // empty-frame check in streamFaults() holds for audio rows because of that.
        x.code = audio ? avRecvAudioData(index, buf.data(), size, reinterpret_cast<char*>(&x.info), sizeof x.info,
                                         &x.number)
                       : avRecvFrameData2(index, buf.data(), size, &x.actual, &x.expected,
                                          reinterpret_cast<char*>(&x.info), sizeof x.info, &infoSize, &x.number);
        if (x.code != AV_ER_DATA_NOREADY)
            break;
        QThread::msleep(3);
    } while (t.elapsed() < ms);
    // Checked after error results as well, since a refused oversize frame is just the case in
    // which a write might run over.
    for (size_t i = size_t(size); i < buf.size(); ++i)
        x.guardIntact = x.guardIntact && buf[i] == char(0xA5);
    return x;
}

// A connected session with lens 0 (and lens 1) started, media on.
struct Client
{
    // A value of -1 means "not open" for the session and for both lens indexes; close() relies on
    // it to skip what was not started.
    int sid = -1;
    int lens[2] = {-1, -1};
    // Takes at most two lenses, and 0 only with media off, because the start commands go through
    // lens[0]. On failure it returns at once and leaves what it did open in the members, where
    // close() or the destructor finds it.
    bool open(const QString& uid, int lenses, bool media = true)
    {
        sid = P2PSimFixture::connect(uid);
        if (sid < 0)
            return false;
        for (int l = 0; l < lenses; ++l) {
            lens[l] = P2PSimFixture::startClient(sid, l, kPassword);
            if (lens[l] < 0)
                return false;
        }
        if (media) {
            // Video and sound are switched on once through lens 0, also when two lenses are
            // started; stream() then expects frames on both.
            P2PSimFixture::sendIo(lens[0], 0x1FF, QByteArray(8, 0));
            P2PSimFixture::sendIo(lens[0], 0x300, QByteArray(8, 0));
        }
        return true;
    }
    void close()
    {
        // Clients are stopped before the session they run on is closed. Each handle is set back to
        // -1, so a test may call close() itself, open the object again, and still let the
        // destructor run.
        for (int& l : lens)
            if (l >= 0) {
                avClientStop(l);
                l = -1;
            }
        if (sid >= 0)
            IOTC_Session_Close(sid);
        sid = -1;
    }
    ~Client() { close(); }
};

// Forwards a loopback connection and keeps every byte the client sent.
class Tap
{
public:
    // Binds to port 0, which lets the system pick a free port, and reads the choice back with
    // getsockname. The thread starts last, when the listening socket and m_target are ready for
    // run().
    bool start(int target)
    {
        m_target = target;
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_fd, 4) != 0)
            return false;
        socklen_t len = sizeof sa;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
        m_thread = std::thread([this] { run(); });
        return true;
    }
    ~Tap()
    {
        // The stop flag ends the forwarding loop at its next turn, and the shutdown wakes a thread
        // still waiting in accept, so the join cannot hang on a Tap that nobody connected to. The
        // socket is closed only after the join, while no thread uses it.
        m_stop = true;
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    QByteArray sent()
    {
        // run() appends from its own thread, so the copy is taken under the lock and the caller
        // gets a snapshot that no longer changes.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_sent;
    }

private:
    void run()
    {
        // Serves a single connection. When either end closes, the loop breaks and both sockets are
        // closed, which passes the end on to the other side.
        const int in = ::accept(m_fd, nullptr, nullptr);
        if (in < 0)
            return;
        const int out = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        sa.sin_port = htons(uint16_t(m_target));
        if (::connect(out, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
            ::close(in);
            ::close(out);
            return;
        }
        char buf[65536];
        while (!m_stop) {
            pollfd p[2] = {{in, POLLIN, 0}, {out, POLLIN, 0}};
            // The 50 ms limit matters on an idle link: without it the loop would sit in poll and
            // not see m_stop.
            if (::poll(p, 2, 50) <= 0)
                continue;
            // Tests for any event, not just POLLIN, so a hang-up also reaches recv, which then
            // returns 0 or an error and ends the loop.
            if (p[0].revents) {
                const ssize_t n = ::recv(in, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                {
                    // Recorded before it is forwarded: whatever the simulator has received through
                    // the tap is already in m_sent. The lock is dropped before the send, so sent()
                    // does not wait for the network.
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_sent.append(buf, int(n));
                }
                ::send(out, buf, size_t(n), MSG_NOSIGNAL);
            }
            if (p[1].revents) {
                const ssize_t n = ::recv(out, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                ::send(in, buf, size_t(n), MSG_NOSIGNAL);
            }
        }
        ::close(in);
        ::close(out);
    }

    int m_fd = -1;
    int m_port = 0;
    int m_target = 0;
    // Atomic because the destructor sets it on the test's thread while run() reads it on the tap's
    // thread.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    QByteArray m_sent;
};

} // namespace

// Runs client calls of the P2P layer against simulated cameras. Tests that need a camera in this
// process start one with startWith(); process() runs the executable instead and leaves m_fx empty.
// QtTest calls cleanup() after each test function and data row, so a leaked handle fails the row
// that leaked it.
class TestCameraSim : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<P2PSimFixture> m_fx;

    bool startWith(const QVector<CameraConfig>& cams)
    {
        // A new fixture for each start, so faults, events and settings of one row do not reach the
        // next.
        m_fx.reset(new P2PSimFixture);
        return m_fx->start(cams);
    }

private slots:
    // Runs after the test body has returned, also after a failed check. Client objects are locals
    // of the body, so their handles are closed by then; next the simulator stops, and only then
    // are the handles of both sides counted.
    void cleanup()
    {
        if (m_fx)
            m_fx->stop();
        m_fx.reset();
        QVERIFY2(P2PSimFixture::allClosed(), qPrintable(P2PSimFixture::countersText()));
    }

    void stream_data()
    {
        // The last argument of camera() is the connection mode: 2, 0 and 1 stand for LAN, P2P and
        // relay in these rows, and stream() expects the same number back from the session check.
        QTest::addColumn<CameraConfig>("cam");
        QTest::newRow("LAN H.264 A-law one lens") << camera(kUid, 1, false, false, 2);
        QTest::newRow("P2P H.265 AAC two lenses") << camera(kUid, 2, true, true, 0);
        QTest::newRow("relay H.264 AAC two lenses") << camera(kUid, 2, false, true, 1);
        QTest::newRow("LAN H.265 A-law one lens") << camera(kUid, 1, true, false, 2);
    }

    void stream()
    {
        QFETCH(CameraConfig, cam);
        // The sound check at the end looks for this frequency.
        cam.tone = 700;
        QVERIFY(startWith({cam}));
        Client c;
        QVERIFY(c.open(cam.uid, cam.lenses));
        P2PSessionInfo info{};
        info.cbSize = sizeof info;
        QCOMPARE(IOTC_Session_Check_Ex(c.sid, &info), 0);
        // Reads the byte at offset 4 directly instead of by member name, so the test also pins
        // where the mode sits in the structure.
        QCOMPARE(int(reinterpret_cast<const uint8_t*>(&info)[4]), cam.mode);
        QCOMPARE(QString::fromLatin1(info.uid), cam.uid);

        const int codec = cam.h265 ? P2P_CODEC_H265 : P2P_CODEC_H264;
        for (int lens = 0; lens < cam.lenses; ++lens) {
            Decoder dec(codec);
            QVERIFY(dec.isOpen());
            // Each lens counts its own frames from 1. Lens 1 is read only after lens 0 is done, so
            // its first result being number 1 also shows that waiting frames stayed queued in
            // order.
            unsigned last = 0;
            int decoded = 0;
            for (int i = 0; i < 12; ++i) {
                Frame f = P2PSimFixture::nextFrame(c.lens[lens], 5000);
                QVERIFY2(f.code > 0, qPrintable(QString::number(f.code)));
                QCOMPARE(int(f.info.codecId), codec);
                QVERIFY(f.number > last);
                QCOMPARE(f.info.frameNumber, f.number);
                if (i == 0) {
                    QCOMPARE(f.number, 1u);
                    QVERIFY(f.info.flags & P2P_FRAME_KEY);
                }
                if (f.info.flags & P2P_FRAME_KEY) {
                    // A key frame has to bring its parameter sets along so that a decoder can
                    // start there. For H.265 these are VPS 32, SPS 33 and PPS 34 with an IDR
                    // picture of type 19 or 20; for H.264 SPS 7 and PPS 8 with IDR type 5.
                    const auto types = nalTypes(f.data, cam.h265);
                    auto has = [&](int t) { return std::find(types.begin(), types.end(), t) != types.end(); };
                    if (cam.h265)
                        QVERIFY(has(32) && has(33) && has(34) && (has(19) || has(20)));
                    else
                        QVERIFY(has(7) && has(8) && has(5));
                }
                last = f.number;
                dec.decode(f.data, [&](const AVFrame* p) {
                    ++decoded;
                    // B pictures would make the decoder reorder its output, and the stamp compared
                    // with f.number below could then belong to another packet. A failed check in
                    // this lambda leaves only the lambda, but the test is still marked as failed.
                    QVERIFY(p->pict_type != AV_PICTURE_TYPE_B);
                    QCOMPARE(p->width, 640);
                    QCOMPARE(p->height, 360);
                    // The stamp is read from the luma plane and ties the decoded picture to its
                    // frame number and lens, so swapped lenses or mixed-up frames show even if the
                    // stream decodes.
                    const auto stamp = FrameStamp::read(p->data[0], p->linesize[0], p->width, p->height);
                    QVERIFY(stamp.valid);
                    QCOMPARE(stamp.number, f.number);
                    QCOMPARE(stamp.lens, lens);
                });
            }
            // Twelve packets went in; up to two may yield no picture.
            QVERIFY(decoded >= 10);
        }

        // The tone.
        Decoder audio(cam.aac ? P2P_CODEC_AAC : P2P_CODEC_ALAW);
        std::vector<float> samples;
        QElapsedTimer t;
        t.start();
        // 8000 samples are one second at 8 kHz, or 25 A-law packets of 320 bytes. The time limit
        // ends the loop when no sound arrives, and the size check after it then fails.
        while (samples.size() < 8000 && t.elapsed() < 10000) {
            char buf[1024];
            P2PFrameInfo ai{};
            unsigned n = 0;
            const int r = avRecvAudioData(c.lens[0], buf, sizeof buf, reinterpret_cast<char*>(&ai), sizeof ai, &n);
            if (r == AV_ER_DATA_NOREADY) {
                QThread::msleep(5);
                continue;
            }
            QVERIFY2(r > 0, qPrintable(QString::number(r)));
            QCOMPARE(int(ai.codecId), cam.aac ? P2P_CODEC_AAC : P2P_CODEC_ALAW);
            // A-law uses one byte a sample, so 320 bytes are 40 ms. AAC packets vary in size and
            // are left out of this check.
            if (!cam.aac)
                QCOMPARE(r, 320);
            audio.decode(std::vector<uint8_t>(buf, buf + r), [&](const AVFrame* f) {
                const auto s = samplesOf(f);
                samples.insert(samples.end(), s.begin(), s.end());
            });
        }
        QVERIFY(samples.size() >= 8000);
        // tonePower() is a relative measure, so the test compares two frequencies over the same
        // samples. 1500 Hz is no multiple of 700, which keeps harmonics of the tone out of the
        // comparison.
        QVERIFY(tonePower(samples, 700) > 50 * tonePower(samples, 1500));
    }

    void password()
    {
        QVERIFY(startWith({camera(kUid)}));
        Client c;
        QVERIFY(c.open(kUid, 1, false));
        AVClientStartOutConfig out{};
        // Lens 0 is already in use, and that is reported even though the password is wrong too:
        // the busy channel takes precedence.
        QCOMPARE(P2PSimFixture::startClient(c.sid, 0, QByteArrayLiteral("wrong"), 5, &out), int(P2P_ER_CHANNEL_BUSY));
        // Frees the channel, so the next start gets as far as the password. The index is reset by
        // hand because close() would otherwise stop it a second time.
        avClientStop(c.lens[0]);
        c.lens[0] = -1;
        QCOMPARE(P2PSimFixture::startClient(c.sid, 0, QByteArrayLiteral("wrong")), int(AV_ER_WRONG_VIEWACCorPWD));
        // The same session is used again: a rejected password must not spoil it for a later
        // correct login.
        c.lens[0] = P2PSimFixture::startClient(c.sid, 0, kPassword, 5, &out);
        QVERIFY(c.lens[0] >= 1048576);
        QCOMPARE(out.securityMode, 2);
        c.close();

        // The camera's own proof must match.
        CameraFaults f;
        // Authentication works both ways. Here the client's password is right but the camera's
        // answer is not, so the client has to turn the camera down with its own code. The session
        // opens with no lens, since the start itself is what should fail.
        f.badProof = true;
        m_fx->sim().setFaults(kUid, f);
        QVERIFY(c.open(kUid, 0, false));
        QCOMPARE(P2PSimFixture::startClient(c.sid, 0, kPassword), int(P2P_ER_PEER_AUTH));
        c.close();
    }

    void passwordStaysLocal()
    {
        QVERIFY(startWith({camera(kUid)}));
        Tap tap;
        QVERIFY(tap.start(m_fx->sim().port()));
        QFile dir(m_fx->tempPath(QStringLiteral("tap.txt")));
        QVERIFY(dir.open(QIODevice::WriteOnly));
        // The directory line gives UID, address and port. Naming the tap's port instead of the
        // simulator's sends the client's connection through the recorder, so this has to be in
        // place before the connect.
        dir.write(QStringLiteral("%1 127.0.0.1 %2\n").arg(kUid).arg(tap.port()).toUtf8());
        dir.close();
        p2ptest_set_directory_file(dir.fileName().toUtf8().constData());
        Client c;
        QVERIFY(c.open(kUid, 1, false));
        // A one-lens camera has no channel 1, so this login is refused; the recording thus covers
        // a refused attempt beside the accepted one.
        QCOMPARE(P2PSimFixture::startClient(c.sid, 1, kPassword), int(P2P_ER_CHANNEL_REFUSED));
        c.close();
        const QByteArray sent = tap.sent();
        // The UID and account must show up in the recording. Without these two checks an empty
        // recording would pass the password check that follows.
        QVERIFY(sent.contains(kUid.toLatin1()));
        QVERIFY(sent.contains("admin"));
        QVERIFY(!sent.contains(kPassword));
        // Looks at the simulator's side as well: the password must not turn up in the data or
        // account name of an event either.
        for (const auto& e : m_fx->sim().events())
            QVERIFY(!e.payload.contains(kPassword) && !e.account.toUtf8().contains(kPassword));
    }

    void connectFaults_data()
    {
        QTest::addColumn<CameraFaults>("fault");
        QTest::addColumn<int>("channel");
        QTest::addColumn<int>("expected");  // the AV client start's result; 0 for an AV index
        QTest::addColumn<int>("atLeastMs"); // the connect takes at least this long
        // Each fault object has one switch set, so a row's result can be put down to that switch
        // alone.
        CameraFaults password, delayed, refused;
        password.wrongPassword = true;
        delayed.connectDelayMs = 300;
        refused.refusedChannels = {1};
        QTest::newRow("wrong password") << password << 0 << int(AV_ER_WRONG_VIEWACCorPWD) << 0;
        QTest::newRow("greeting 300 ms late") << delayed << 0 << 0 << 300;
        QTest::newRow("channel 1 refused") << refused << 1 << int(P2P_ER_CHANNEL_REFUSED) << 0;
    }

    void connectFaults()
    {
        QFETCH(CameraFaults, fault);
        QFETCH(int, channel);
        QFETCH(int, expected);
        QFETCH(int, atLeastMs);
        // Two lenses, so that channel 1 exists and its refusal comes from the fault and not from a
        // missing lens.
        QVERIFY(startWith({camera(kUid, 2)}));
        // Set before the connect, because the delayed greeting has to fall inside the time
        // measured below.
        m_fx->sim().setFaults(kUid, fault);
        Client c;
        QElapsedTimer t;
        t.start();
        c.sid = P2PSimFixture::connect(kUid);
        QVERIFY(c.sid > 0);
        // A lower bound only; rows without a delay pass 0 and are not timed.
        QVERIFY(t.elapsed() >= atLeastMs);
        // The other lens keeps streaming beside a refused channel.
        if (channel != 0) {
            c.lens[0] = P2PSimFixture::startClient(c.sid, 0, kPassword);
            QVERIFY(c.lens[0] > 0);
            P2PSimFixture::sendIo(c.lens[0], 0x1FF, QByteArray(8, 0));
        }
        const int r = P2PSimFixture::startClient(c.sid, channel, kPassword);
        if (expected == 0) {
            // An AV index is expected at 1048576 or above, which keeps it apart from error codes
            // and from small numbers such as a session or channel.
            QVERIFY2(r >= 1048576, qPrintable(QString::number(r)));
            c.lens[channel] = r;
        } else {
            QCOMPARE(r, expected);
        }
        if (channel != 0)
            QVERIFY(P2PSimFixture::nextFrame(c.lens[0], 5000).code > 0);
    }

    void streamFaults_data()
    {
        QTest::addColumn<CameraFaults>("fault");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("audio");   // the fault shows on the sound rather than the video
        QTest::addColumn<int>("expected"); // the first receive result that is not a whole frame
        QTest::addColumn<bool>("ends");    // the session ends; otherwise whole frames follow once the fault is off
        // none stays without faults for the rows in which the action, not a switch, causes the
        // end.
        CameraFaults none, lost, incomplete, emptyVideo, emptyAudio, oversize, stalled, silent;
        // The "every" switches hit frames whose number is a multiple of the value: with 3 these
        // are 3, 6, 9 and so on, which streamFaults() checks.
        lost.lostEvery = 3;
        incomplete.incompleteEvery = 3;
        emptyVideo.emptyVideoEvery = 3;
        emptyAudio.emptyAudioEvery = 2;
        oversize.oversizeFrame = true;
        stalled.videoStalled = true;
        silent.keepAliveStopped = true;
        QTest::newRow("lost frames") << lost << int(NoAction) << false << int(AV_ER_LOSED_THIS_FRAME) << false;
        QTest::newRow("incomplete frames") << incomplete << int(NoAction) << false << int(AV_ER_INCOMPLETE_FRAME)
                                           << false;
        QTest::newRow("empty video frames") << emptyVideo << int(NoAction) << false << 0 << false;
        QTest::newRow("empty audio frames") << emptyAudio << int(NoAction) << true << 0 << false;
        QTest::newRow("oversize frame") << oversize << int(NoAction) << false << int(P2P_ER_BUFFER_TOO_SMALL)
                                        << false;
        // Nothing arrives while video is stalled, so the expected result is the code that
        // receive() returns when its time runs out.
        QTest::newRow("video stalled") << stalled << int(NoAction) << false << int(AV_ER_DATA_NOREADY) << false;
        QTest::newRow("closed by the camera") << none << int(CloseSessions) << false
                                              << int(AV_ER_SESSION_CLOSE_BY_REMOTE) << true;
        QTest::newRow("keep-alive stopped") << silent << int(NoAction) << false << int(AV_ER_REMOTE_TIMEOUT_DISCONNECT)
                                            << true;
        QTest::newRow("link dropped by the camera") << none << int(DropLinks) << false << int(IOTC_ER_SESSION_UNUSABLE)
                                                    << true;
        QTest::newRow("link broken here") << none << int(BreakLink) << false << int(IOTC_ER_SESSION_UNUSABLE) << true;
        QTest::newRow("garbage on the link") << none << int(SendGarbage) << false << int(IOTC_ER_SESSION_UNUSABLE)
                                             << true;
    }

    void streamFaults()
    {
        QFETCH(CameraFaults, fault);
        QFETCH(int, action);
        QFETCH(bool, audio);
        QFETCH(int, expected);
        QFETCH(bool, ends);
        QVERIFY(startWith({camera(kUid, 2)}));
        Client c;
        QVERIFY(c.open(kUid, 1));
        // One whole frame first, so the fault or action hits a stream that is known to run.
        QVERIFY(P2PSimFixture::nextFrame(c.lens[0], 5000).code > 0);
        QTest::qWait(300); // some sound is queued when the session ends
        m_fx->sim().setFaults(kUid, fault);
        switch (Action(action)) {
        case NoAction: break;
        case CloseSessions: m_fx->sim().closeSessions(kUid); break;
        case DropLinks: m_fx->sim().dropLinks(kUid); break;
        case BreakLink: QCOMPARE(p2ptest_break_link(c.sid), 0); break;
        case SendGarbage: m_fx->sim().sendGarbage(kUid); break;
        }
        Received x;
        int frames = 0;
        // Whole frames queued before the fault took hold are still delivered, so the loop reads
        // past them to the first result that is not one. The limit of 300 is 12 seconds at 25
        // frames a second.
        for (; frames < 300; ++frames) {
            x = receive(c.lens[0], audio, 3000);
            QVERIFY(x.guardIntact);
            if (x.code <= 0)
                break;
        }
        QCOMPARE(x.code, expected);
        // The number is filled in even when the frame itself is lost, so the caller can tell which
        // one is gone.
        if (fault.lostEvery)
            QCOMPARE(x.number % uint32_t(fault.lostEvery), 0u);
        if (fault.incompleteEvery) {
            QCOMPARE(x.number % uint32_t(fault.incompleteEvery), 0u);
            // An incomplete frame reports how much arrived and how much there should have been.
            QVERIFY(x.actual > 0 && x.expected > x.actual);
        }
        if (fault.emptyVideoEvery || fault.emptyAudioEvery) {
            // One of the two switches is 0 in each row, so the sum is the active one: 3 + 0 for
            // video, 0 + 2 for sound.
            QCOMPARE(x.number % uint32_t(fault.emptyVideoEvery + fault.emptyAudioEvery), 0u);
            QCOMPARE(int(x.info.codecId), audio ? int(P2P_CODEC_ALAW) : int(P2P_CODEC_H264));
            QCOMPARE(x.actual, 0);
        }
        // The needed size is reported with the refusal and must exceed the buffer that receive()
        // offers for video.
        if (fault.oversizeFrame)
            QVERIFY(x.expected > 262144);
        if (!ends) {
            m_fx->sim().setFaults(kUid, CameraFaults());
            // Results made before the fault was switched off may still be queued. Empty frames and
            // the expected code are therefore skipped, and the first other result has to be a
            // whole frame.
            for (int i = 0; i < 300 && (i == 0 || x.code == 0 || x.code == expected); ++i) {
                x = receive(c.lens[0], audio, 3000);
                QVERIFY(x.guardIntact);
            }
            QVERIFY2(x.code > 0, qPrintable(QString::number(x.code)));
            return;
        }
        // Video queued before the end must come out first: at least one whole frame precedes the
        // end code.
        QVERIFY(frames > 0);
        P2PSessionInfo info{};
        info.cbSize = sizeof info;
        // Session check and video receive both have to give the same end code, so a caller learns
        // the cause from either.
        QCOMPARE(IOTC_Session_Check_Ex(c.sid, &info), expected);
        QCOMPARE(receive(c.lens[0], false, 10).code, expected);
        // The sound queued before the end is still read, then the end shows there too.
        const int queued = avCheckAudioBuf(c.lens[0]);
        // The rows that end the session read video only, so the sound of the 300 ms wait is still
        // there: about seven packets of 40 ms.
        QVERIFY2(queued > 0, qPrintable(QString::number(queued)));
        for (int i = 0; i < queued; ++i)
            QVERIFY(receive(c.lens[0], true, 10).code > 0);
        // Once the queue is drained the count turns into the end code instead of 0, so "empty for
        // now" and "over" stay distinct.
        QCOMPARE(avCheckAudioBuf(c.lens[0]), expected);
        QCOMPARE(receive(c.lens[0], true, 10).code, expected);
    }

    // A new stream of the lens counts from 1 again, starting with a key frame.
    void streamRestart()
    {
        QVERIFY(startWith({camera(kUid, 2)}));
        Client c;
        QVERIFY(c.open(kUid, 1));
        QVERIFY(P2PSimFixture::nextFrame(c.lens[0], 5000).code > 0);
        QCOMPARE(avClientStop(c.lens[0]), 0);
        // The session stays open and no new 0x1FF is sent: the restarted client is expected to get
        // frames without one.
        c.lens[0] = P2PSimFixture::startClient(c.sid, 0, kPassword);
        QVERIFY(c.lens[0] > 0);
        Frame x = P2PSimFixture::nextFrame(c.lens[0], 3000);
        QVERIFY(x.code > 0);
        QCOMPARE(x.number, 1u);
        QVERIFY(x.info.flags & P2P_FRAME_KEY);
    }

    void resolutionChange()
    {
        QVERIFY(startWith({camera(kUid, 2)}));
        Client c;
        QVERIFY(c.open(kUid, 1));
        QVERIFY(P2PSimFixture::nextFrame(c.lens[0], 5000).code > 0);
        // Setting 2 is expected to turn the 640x360 picture into 320x180 in the middle of the
        // stream.
        m_fx->sim().setQuality(kUid, 0, 2);
        // The frame read above is not fed to this decoder, so it starts without the first key
        // frame and early packets may fail. The result of decode() is ignored for that reason; the
        // loop just waits for a picture 320 wide.
        Decoder dec(P2P_CODEC_H264);
        bool small = false;
        for (int i = 0; i < 40 && !small; ++i) {
            Frame x = P2PSimFixture::nextFrame(c.lens[0], 3000);
            QVERIFY(x.code > 0);
            dec.decode(x.data, [&](const AVFrame* p) {
                if (p->width == 320) {
                    small = true;
                    QCOMPARE(p->height, 180);
                    QVERIFY(FrameStamp::read(p->data[0], p->linesize[0], p->width, p->height).valid);
                }
            });
        }
        QVERIFY(small);
    }

    void ioctrl_data()
    {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<QByteArray>("payload");
        // A reply type of 0 means that the camera sends no answer; ioctrl() then checks for
        // silence.
        QTest::addColumn<unsigned>("reply");
        QTest::addColumn<QByteArray>("expected");
        // The expected answer holds the marker 0x1234 as 34 12, lowest byte first. It has to match
        // the talkMarker that ioctrl() sets in the configuration.
        QByteArray fmt(16, 0);
        fmt[0] = char(138);
        fmt[4] = 0x34; // marker 0x1234
        fmt[5] = 0x12;
        fmt[11] = 1;
        QByteArray q(8, 0);
        q[4] = 1;
        QTest::newRow("video start") << 0x1FFu << QByteArray(8, 0) << 0u << QByteArray();
        QTest::newRow("audio start") << 0x300u << QByteArray(8, 0) << 0u << QByteArray();
        QTest::newRow("talk format") << 0x32Au << QByteArray(8, 0) << 0x32Bu << fmt;
        // The length is given because the bytes contain zeros; without it the text would end after
        // the first byte.
        QTest::newRow("clarity set") << 0x10320u << (u32s({0}) + QByteArray("\x02\0\0\0", 4)) << 0x10321u
                                     << QByteArray(8, 0);
        // Each refused row has one wrong value: here lens 5 with a valid quality, in the next row
        // quality 7 with a valid lens. The first word of the answer is then 1 instead of 0.
        QTest::newRow("clarity bad lens") << 0x10320u << (u32s({5}) + QByteArray("\x02\0\0\0", 4)) << 0x10321u
                                          << u32s({1, 0});
        QTest::newRow("clarity bad quality") << 0x10320u << (u32s({0}) + QByteArray("\x07\0\0\0", 4)) << 0x10321u
                                             << u32s({1, 0});
        QTest::newRow("clarity query") << 0x10322u << QByteArray(8, 0) << 0x10323u << q;
        QTest::newRow("key frame") << 0x30000007u << u32s({0, 0}) << 0x30000008u << u32s({0, 0});
        QTest::newRow("volume set") << 0x30000009u << u32s({30, 70, 0}) << 0x3000000Au << u32s({0, 0});
        QTest::newRow("volume set bad") << 0x30000009u << u32s({30, 170, 0}) << 0x3000000Au << u32s({1, 0});
        // No volume has been set in this row, so 50 and 50 are the camera's starting values.
        QTest::newRow("volume query") << 0x3000000Bu << u32s({0, 0}) << 0x3000000Cu << u32s({50, 50, 0, 0});
        QTest::newRow("pan-tilt") << 0x11001u << QByteArray("\x02\0\0\0", 4) << 0u << QByteArray();
        QTest::newRow("speaker start") << 0x350u << u32s({0, 0x1234}) << 0u << QByteArray();
        QTest::newRow("speaker stop") << 0x351u << u32s({0, 0}) << 0u << QByteArray();
    }

    void ioctrl()
    {
        QFETCH(unsigned, type);
        QFETCH(QByteArray, payload);
        QFETCH(unsigned, reply);
        QFETCH(QByteArray, expected);
        CameraConfig cam = camera(kUid);
        cam.talkMarker = 0x1234;
        QVERIFY(startWith({cam}));
        Client c;
        // Media stays off because open() would otherwise send 0x1FF and 0x300 itself, and the wait
        // for the command could be met by those instead of the row's own.
        QVERIFY(c.open(kUid, 1, false));
        QCOMPARE(P2PSimFixture::sendIo(c.lens[0], type, payload), 0);
        CameraSimulator::Event e;
        // Confirms that the camera got the command, so the silence checked below means "no answer"
        // and not a lost request.
        QVERIFY(m_fx->sim().waitForCommand(kUid, type, 3000, &e));
        QCOMPARE(e.payload, payload);
        QCOMPARE(e.channel, 0);
        unsigned got = 0;
        QByteArray answer;
        // Silence can only be shown by waiting, so rows without a reply take 300 ms; the others
        // return as soon as the answer is in.
        const int r = P2PSimFixture::recvIo(c.lens[0], reply ? 3000 : 300, &got, &answer);
        if (!reply) {
            QCOMPARE(r, int(AV_ER_DATA_NOREADY));
            return;
        }
        QVERIFY(r >= 0);
        QCOMPARE(got, reply);
        QCOMPARE(answer, expected);
        // The refused volume row has the same type, so the expected answer tells them apart. After
        // {30, 70, 0} the camera must hold 30 for the microphone and 70 for the speaker: an answer
        // alone does not prove that the setting took effect.
        if (type == 0x30000009u && expected == u32s({0, 0})) {
            QCOMPARE(m_fx->sim().microphone(kUid), 30);
            QCOMPARE(m_fx->sim().speaker(kUid), 70);
        }
        if (type == 0x10320u && expected == QByteArray(8, 0))
            QCOMPARE(m_fx->sim().quality(kUid, 0), 2);
    }

    void ioctrlFaults_data()
    {
        QTest::addColumn<unsigned>("type");
        QTest::addColumn<QString>("fault");
        // Two request types with four faults give eight rows, named like "0x10320 late".
        for (unsigned t : {0x10320u, 0x30000009u})
            for (const char* f : {"late", "short", "missing", "result"})
                QTest::newRow(qPrintable(QStringLiteral("0x%1 %2").arg(t, 0, 16).arg(QLatin1String(f))))
                    << t << QString::fromLatin1(f);
    }

    void ioctrlFaults()
    {
        QFETCH(unsigned, type);
        QFETCH(QString, fault);
        CameraConfig cam = camera(kUid);
        IoCtrlFault x;
        if (fault == QLatin1String("late"))
            x.lateMs = 800;
        else if (fault == QLatin1String("short"))
            x.cutTo = 2;
        else if (fault == QLatin1String("missing"))
            x.noReply = true;
        else {
            x.hasResult = true;
            x.result = 7;
        }
        // Faults are kept by request type, so just this command is affected. They are part of the
        // configuration and in force from the start.
        cam.faults.ioctrl[type] = x;
        QVERIFY(startWith({cam}));
        Client c;
        QVERIFY(c.open(kUid, 1, false));
        // Both payloads are valid, so an odd answer comes from the fault and not from a refused
        // value.
        const QByteArray payload = type == 0x10320u ? u32s({0, 2}) : u32s({10, 20, 0});
        QCOMPARE(P2PSimFixture::sendIo(c.lens[0], type, payload), 0);
        unsigned got = 0;
        QByteArray answer;
        if (fault == QLatin1String("late")) {
            // The answer is held back 800 ms: the first wait of 300 ms must run out, and the
            // second one must still get it. A late answer is delivered, not dropped.
            QCOMPARE(P2PSimFixture::recvIo(c.lens[0], 300, &got, &answer), int(AV_ER_DATA_NOREADY));
            QVERIFY(P2PSimFixture::recvIo(c.lens[0], 3000, &got, &answer) >= 0);
            // The answer's type is the request's plus one, such as 0x10321 for 0x10320.
            QCOMPARE(got, type + 1);
        } else if (fault == QLatin1String("missing")) {
            // Without this wait, a command that did not arrive would look the same as a withheld
            // answer.
            QVERIFY(m_fx->sim().waitForCommand(kUid, type, 3000));
            QCOMPARE(P2PSimFixture::recvIo(c.lens[0], 1200, &got, &answer), int(AV_ER_DATA_NOREADY));
        } else {
            QVERIFY(P2PSimFixture::recvIo(c.lens[0], 3000, &got, &answer) >= 0);
            QCOMPARE(got, type + 1);
            if (fault == QLatin1String("short"))
                QCOMPARE(answer.size(), 2);
            else
                QCOMPARE(u32At(answer, 0), 7u);
        }
    }

    void ioctrlQueue()
    {
        QVERIFY(startWith({camera(kUid)}));
        Client c;
        QVERIFY(c.open(kUid, 1, false));
        // Empty receive returns at once.
        unsigned type = 0;
        char buf[1024];
        QElapsedTimer t;
        t.start();
        // With a timeout of 0, a hundred calls have to fit in half a second, so even a wait of 5
        // ms in each would be caught.
        for (int i = 0; i < 100; ++i)
            QCOMPARE(avRecvIOCtrl(c.lens[0], &type, buf, sizeof buf, 0), int(AV_ER_DATA_NOREADY));
        QVERIFY(t.elapsed() < 500);
        // FIFO, and an oversize reply dropped without harm to the next one.
        // The camera may note the client's stream just after the client's
        // start returned; a send that reaches no stream sends nothing.
        int sent = 0;
        QElapsedTimer wait;
        wait.start();
        while ((sent = m_fx->sim().sendUnsolicited(kUid, 0x7001, QByteArray("one"))) == 0 && wait.elapsed() < 3000)
            QTest::qWait(10);
        QCOMPARE(sent, 1);
        // At 2000 bytes this is larger than the 1024 that the receives below offer; it lies
        // between two small messages to show that the order holds around it.
        QCOMPARE(m_fx->sim().sendUnsolicited(kUid, 0x7002, QByteArray(2000, 'x')), 1);
        QCOMPARE(m_fx->sim().sendUnsolicited(kUid, 0x7003, QByteArray("three")), 1);
        QByteArray answer;
        // 3 is the length of "one": the result is the payload's size.
        QCOMPARE(P2PSimFixture::recvIo(c.lens[0], 2000, &type, &answer), 3);
        QCOMPARE(type, 0x7001u);
        QVERIFY(!answer.isEmpty());
        // The call is told 1024 of the 1100 bytes, so the last 76 must still hold 'G' after the
        // refusal.
        std::vector<char> guard(1100, 'G');
        int r = AV_ER_DATA_NOREADY;
        // Up to 200 tries of 10 ms allow about two seconds for the message to arrive.
        for (int i = 0; i < 200 && r == AV_ER_DATA_NOREADY; ++i)
            r = avRecvIOCtrl(c.lens[0], &type, guard.data(), 1024, 10);
        QCOMPARE(r, int(P2P_ER_BUFFER_TOO_SMALL));
        for (size_t i = 1024; i < guard.size(); ++i)
            QCOMPARE(guard[i], 'G');
        // The next receive gives "three" with its 5 bytes, so the message that did not fit has
        // left the queue and does not block it.
        QCOMPARE(P2PSimFixture::recvIo(c.lens[0], 2000, &type, &answer), 5);
        QCOMPARE(type, 0x7003u);
        QCOMPARE(answer, QByteArray("three"));
        // Over 1024 bytes is refused; after the exit nothing is sent.
        QCOMPARE(P2PSimFixture::sendIo(c.lens[0], 0x10322, QByteArray(1025, 0)), int(P2P_ER_INVALID_ARG));
        // Ends sending on this index for good while the client itself stays open; close() still
        // has to stop it.
        QCOMPARE(avSendIOCtrlExit(c.lens[0]), 0);
        QCOMPARE(P2PSimFixture::sendIo(c.lens[0], 0x10322, QByteArray(8, 0)), int(P2P_ER_EXITED));
    }

    void talkNewMode()
    {
        QVERIFY(startWith({camera(kUid)}));
        Client c;
        QVERIFY(c.open(kUid, 1, false));
        // In this mode the first word names the client's own AV index, and the sound goes out over
        // that same index. talkOlderMode() puts a channel number there instead.
        QCOMPARE(P2PSimFixture::sendIo(c.lens[0], 0x350, u32s({uint32_t(c.lens[0]), 1})), 0);
        QVERIFY(m_fx->sim().waitForCommand(kUid, 0x350, 3000));
        // Cleared once the start command is in, so the events counted below are talk packets alone
        // and the count of 3 is exact.
        m_fx->sim().clearEvents();
        // The last packet has a zero byte in the middle, which would expose any handling of the
        // data as text.
        QByteArray packets[3] = {QByteArray(160, 'a'), QByteArray(320, char(0xD5)), QByteArray("\x01\x02\x00\x03", 4)};
        const char info[16] = {};
        for (const auto& p : packets)
            QCOMPARE(avSendAudioData(c.lens[0], p.constData(), p.size(), info, 16), 0);
        QCOMPARE(avSendAudioData(c.lens[0], packets[0].constData(), 1025, info, 16), int(P2P_ER_INVALID_ARG));
        // Packets arrive on the simulator's side some time after the send returns, so the count is
        // polled before contents and order are compared.
        QTRY_COMPARE_WITH_TIMEOUT(m_fx->sim().events().size(), 3, 3000);
        const auto ev = m_fx->sim().events();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(ev[i].kind, CameraSimulator::Event::TalkPacket);
            QVERIFY(ev[i].accepted);
            QCOMPARE(ev[i].payload, packets[i]);
        }
    }

    void talkOlderMode_data()
    {
        QTest::addColumn<int>("lenses");
        QTest::addColumn<QString>("kind");
        // "first" lets the camera's client try before the server exists, "later" starts the server
        // at once. The other two kinds switch on a fault in the camera's client.
        QTest::newRow("one lens, camera first") << 1 << QStringLiteral("first");
        QTest::newRow("two lenses, server first") << 2 << QStringLiteral("later");
        QTest::newRow("wrong password") << 1 << QStringLiteral("wrong");
        QTest::newRow("missing client") << 1 << QStringLiteral("missing");
    }

    // The roles are reversed in this mode: the test runs an AV server on a free channel, and the
    // camera connects to it as the client and logs in with the account and password.
    void talkOlderMode()
    {
        QFETCH(int, lenses);
        QFETCH(QString, kind);
        CameraConfig cam = camera(kUid, lenses);
        cam.talkNewMode = false;
        cam.faults.talkWrongPassword = kind == QLatin1String("wrong");
        cam.faults.talkClientMissing = kind == QLatin1String("missing");
        QVERIFY(startWith({cam}));
        Client c;
        QVERIFY(c.open(kUid, lenses, false));
        const int channel = IOTC_Session_Get_Free_Channel(c.sid);
        // The lens clients hold channels 0 up to lenses - 1, so the first free one is 1 with one
        // lens and 2 with two.
        QCOMPARE(channel, lenses);
        // The password callback is a plain function pointer and cannot capture anything, so the
        // password has to be reachable through a static variable.
        static QByteArray s_password;
        s_password = kPassword;
        AVServStartInConfig in{};
        in.cbSize = sizeof in;
        in.iotcSessionId = c.sid;
        in.iotcChannelId = uint8_t(channel);
        // The row without a client always waits out the whole timeout, so it gets 1 second instead
        // of 5.
        in.timeoutSec = kind == QLatin1String("missing") ? 1 : 5;
        in.resend = 1;
        in.securityMode = 2;
        // Called for the account that the camera names; a nonzero result means that there is no
        // password for it. The size check comes before the copy.
        in.passwordAuth = [](const char* account, char* pw, uint32_t size) -> int32_t {
            if (strcmp(account, "admin") != 0 || size < 256)
                return -1;
            memcpy(pw, s_password.constData(), size_t(s_password.size()));
            return 0;
        };
        AVServStartOutConfig out{};
        out.cbSize = sizeof out;
        // A lens's channel is refused by the camera.
        QCOMPARE(P2PSimFixture::sendIo(c.lens[0], 0x350, u32s({0, 1})), 0);
        CameraSimulator::Event e;
        QVERIFY(m_fx->sim().waitForEvent(CameraSimulator::Event::TalkClient, kUid, 3000, &e));
        QCOMPARE(e.code, -1);
        // Removes the refusal just seen, since the later wait for a TalkClient event could
        // otherwise be met by it.
        m_fx->sim().clearEvents();
        QCOMPARE(P2PSimFixture::sendIo(c.lens[0], 0x350, u32s({uint32_t(channel), 1})), 0);
        // The 200 ms after the command give the camera's client time to make its first attempt
        // with no server there; it has to succeed once the server is up.
        if (kind == QLatin1String("first"))
            QVERIFY(m_fx->sim().waitForCommand(kUid, 0x350, 3000));
        if (kind == QLatin1String("first"))
            QTest::qWait(200);
        const int server = avServStartEx(&in, &out);
        if (kind == QLatin1String("missing")) {
            // The start blocks until a client has logged in or the time is over. It gives no index
            // here, so there is nothing to stop.
            QCOMPARE(server, int(P2P_ER_TIMEOUT));
            return;
        }
        QVERIFY(m_fx->sim().waitForEvent(CameraSimulator::Event::TalkClient, kUid, 5000, &e));
        if (kind == QLatin1String("wrong")) {
            // Server and camera must both report the wrong password.
            QCOMPARE(server, int(AV_ER_WRONG_VIEWACCorPWD));
            QCOMPARE(e.code, int(AV_ER_WRONG_VIEWACCorPWD));
            return;
        }
        QVERIFY2(server >= 1048576, qPrintable(QString::number(server)));
        QVERIFY(e.accepted);
        QCOMPARE(e.channel, channel);
        // For this event the type field holds an AV index, which has to match the one the server
        // start returned.
        QCOMPARE(int(e.type), server);
        QCOMPARE(QByteArray(out.account), QByteArray("admin"));
        const QByteArray pkt(320, char(0x55));
        const char info[16] = {};
        QCOMPARE(avSendAudioData(server, pkt.constData(), pkt.size(), info, 16), 0);
        QVERIFY(m_fx->sim().waitForEvent(CameraSimulator::Event::TalkPacket, kUid, 3000, &e));
        QCOMPARE(e.payload, pkt);
        QVERIFY(e.accepted);
        QCOMPARE(P2PSimFixture::sendIo(c.lens[0], 0x351, u32s({uint32_t(channel), 0})), 0);
        // The camera stops its client: our server index ends.
        QTRY_COMPARE_WITH_TIMEOUT(avSendAudioData(server, pkt.constData(), pkt.size(), info, 16),
                                  int(AV_ER_SESSION_CLOSE_BY_REMOTE), 3000);
        // The remote end has closed, but the local index still has to be stopped, or cleanup()
        // would find its handle open. The channel is switched off after that, and the camera has
        // to notice it.
        QCOMPARE(avServStop(server), 0);
        QCOMPARE(IOTC_Session_Channel_OFF(c.sid, channel), 0);
        QVERIFY(m_fx->sim().waitForEvent(CameraSimulator::Event::ChannelOff, kUid, 3000, &e));
        QCOMPARE(e.channel, channel);
    }

    void badConfig_data()
    {
        // Each row has one mistake in an otherwise usable configuration. The message column holds
        // the part of the error text that names the key at fault, so a rejection for some other
        // reason does not pass.
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown key") << QByteArray(R"({"cameras":[{"uid":"A1","password":"x","colour":1}]})")
                                     << QStringLiteral("unknown key \"colour\"");
        QTest::newRow("bad codec") << QByteArray(R"({"cameras":[{"uid":"A1","password":"x","videoCodec":"vp9"}]})")
                                   << QStringLiteral("\"videoCodec\"");
        QTest::newRow("non-loopback") << QByteArray(R"({"listen":"0.0.0.0","cameras":[{"uid":"A1","password":"x"}]})")
                                      << QStringLiteral("\"listen\"");
        QTest::newRow("bad fault") << QByteArray(R"({"cameras":[{"uid":"A1","password":"x","faults":{"hang":1}}]})")
                                   << QStringLiteral("unknown key \"hang\"");
        // camera() is used with one and two lenses in these tests; three is past what the parser
        // accepts.
        QTest::newRow("three lenses") << QByteArray(R"({"cameras":[{"uid":"A1","password":"x","lenses":3}]})")
                                      << QStringLiteral("\"lenses\"");
        QTest::newRow("network key") << QByteArray(R"({"cameras":[{"uid":"A1","password":"x","mqtt":{"ssid":"n"}}]})")
                                     << QStringLiteral("unknown key \"ssid\"");
        QTest::newRow("network entry") << QByteArray(
            R"({"cameras":[{"uid":"A1","password":"x","mqtt":{"wifilist":[{"ssid":"n","signal":"-40"}]}}]})")
                                       << QStringLiteral("\"signal\"");
    }

    void badConfig()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, message);
        SimulatorConfig cfg;
        QString error;
        QVERIFY(!parseSimulatorConfig(json, &cfg, &error));
        // Looks for a part of the message, so the wording around the key may change.
        QVERIFY2(error.contains(message), qPrintable(error));
    }

    void demoConfig()
    {
        SimulatorConfig cfg;
        QString error;
        // The file is read from the source tree, whose path comes from the environment, so the
        // test depends on OCL_SOURCE_DIR being set.
        QFile f(QDir(QString::fromUtf8(qgetenv("OCL_SOURCE_DIR"))).filePath(QStringLiteral("sim/camera/demo-cameras.json")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY2(parseSimulatorConfig(f.readAll(), &cfg, &error), qPrintable(error));
        QVERIFY(cfg.cameras.size() >= 2);
        // Each demo camera's settings page shows its own network: the current one with its signal among
        // two more, one of them open.
        for (const CameraConfig& camera : cfg.cameras) {
            const QString current = camera.mqttNetwork.value(QStringLiteral("current_ssid")).toString();
            QVERIFY2(!current.isEmpty(), qPrintable(camera.uid));
            QVERIFY2(camera.mqttNetwork.value(QStringLiteral("wifirssi")).toInt() < 0, qPrintable(camera.uid));
            int currentSeen = 0;
            int open = 0;
            const QJsonArray list = camera.mqttNetwork.value(QStringLiteral("wifilist")).toArray();
            for (const QJsonValue& entry : list) {
                // A comparison adds 1 when true, so this counts the entries that carry the current
                // name. A missing enctype reads as 0 and is not counted as open.
                currentSeen += entry[QStringLiteral("ssid")].toString() == current;
                open += entry[QStringLiteral("enctype")].toInt() == 2;
            }
            QVERIFY2(list.size() == 3 && currentSeen == 1 && open == 1, qPrintable(camera.uid));
        }
    }

    void process()
    {
        QTemporaryDir dir;
        const QString cfgPath = dir.filePath(QStringLiteral("cams.json"));
        const QString dirPath = dir.filePath(QStringLiteral("d.txt"));
        QFile cfg(cfgPath);
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(QStringLiteral(R"({"cameras":[{"uid":"%1","password":"%2"}]})")
                      .arg(kUid, QString::fromLatin1(kPassword))
                      .toUtf8());
        cfg.close();
        QFile keep(dirPath);
        QVERIFY(keep.open(QIODevice::WriteOnly));
        // An entry of someone else's is in the file beforehand. The simulator must add its own
        // line beside it and, on exit, take away just that line.
        keep.write("OTHER 127.0.0.1 1\n");
        keep.close();
        QProcess p;
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QString::fromUtf8(qgetenv("OCL_CAMERA_SIMULATOR")),
                {QStringLiteral("--config"), cfgPath, QStringLiteral("--directory"), dirPath});
        QVERIFY(p.waitForStarted(5000));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // Output may arrive in pieces, so it is collected until the first line is complete or ten
        // seconds are over.
        while (!out.contains('\n') && t.elapsed() < 10000) {
            p.waitForReadyRead(200);
            out += p.readAllStandardOutput();
        }
        QVERIFY2(out.startsWith("ready "), out.constData());
        // The port follows the six characters of "ready ": for "ready 5000" the line break is at
        // 10, so 10 - 6 = 4 characters are read.
        const int port = out.mid(6, out.indexOf('\n') - 6).toInt();
        QVERIFY(port > 0);
        QFile lines(dirPath);
        QVERIFY(lines.open(QIODevice::ReadOnly));
        const QByteArray text = lines.readAll();
        lines.close();
        QVERIFY(text.contains(QStringLiteral("%1 127.0.0.1 %2").arg(kUid).arg(port).toUtf8()));

        // There is no fixture here, so the P2P layer is reset and initialized by hand. The
        // directory file is set after the reset and before the connect that looks up the UID in
        // it.
        p2ptest_reset();
        p2ptest_set_directory_file(dirPath.toUtf8().constData());
        QVERIFY(avInitialize(200) > 0);
        QCOMPARE(IOTC_Initialize2(0), 0);
        {
            // The inner block ends the client before avDeInitialize(), so its indexes and session
            // are closed while the layer is still up.
            Client c;
            QVERIFY(c.open(kUid, 1));
            unsigned last = 0;
            for (int i = 0; i < 5; ++i) {
                Frame f = P2PSimFixture::nextFrame(c.lens[0], 5000);
                QVERIFY(f.code > 0);
                QVERIFY(f.number > last);
                last = f.number;
            }
        }
        avDeInitialize();
        IOTC_DeInitialize();

        // On Unix this sends SIGTERM, which kills a process that does not handle it. The exit code
        // 0 and the cleaned directory file therefore show an orderly shutdown.
        p.terminate();
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
        out += p.readAllStandardOutput() + p.readAllStandardError();
        // Covers the whole run, standard error included: the password from the configuration must
        // not be printed.
        QVERIFY(!out.contains(kPassword));
        QVERIFY(lines.open(QIODevice::ReadOnly));
        QCOMPARE(lines.readAll(), QByteArray("OTHER 127.0.0.1 1\n"));
    }

    void detailedPicture_data()
    {
        QTest::addColumn<bool>("h265");
        QTest::newRow("H.264") << false;
        QTest::newRow("H.265") << true;
    }

    // A detailed camera's stream decodes, every picture's stamp reads back
    // through the texture and noise, and the rate is near the setting
    // (3000 kb/s at 1080p is 333 kb/s at 640x360, measured 340; a flat picture gives 30-60).
    void detailedPicture()
    {
        QFETCH(bool, h265);
        SimulatorConfig parsed;
        QString error;
        // An unknown picture kind must be rejected by name before the valid one is tried.
        QVERIFY(!parseSimulatorConfig(R"({"cameras":[{"uid":"A1","password":"x","picture":"hdr"}]})", &parsed,
                                      &error));
        QVERIFY2(error.contains(QStringLiteral("\"picture\"")), qPrintable(error));
        const QByteArray json =
            R"({"cameras":[{"uid":"A1","password":"x","picture":"detailed","bitrate":3000}]})";
        QVERIFY2(parseSimulatorConfig(json, &parsed, &error), qPrintable(error));
        CameraConfig cam = camera(kUid, 1, h265);
        // Both values are taken from the parsed text instead of being set directly, so the test
        // also shows that the two keys reach the camera's configuration.
        cam.detailedPicture = parsed.cameras.at(0).detailedPicture;
        cam.bitrateKbps = parsed.cameras.at(0).bitrateKbps;
        QVERIFY(cam.detailedPicture);
        QVERIFY(startWith({cam}));
        Client c;
        QVERIFY(c.open(cam.uid, 1));
        Decoder dec(h265 ? P2P_CODEC_H265 : P2P_CODEC_H264);
        QVERIFY(dec.isOpen());
        constexpr int kFrames = 100;
        qint64 bytes = 0;
        int decoded = 0;
        for (int i = 0; i < kFrames; ++i) {
            Frame f = P2PSimFixture::nextFrame(c.lens[0], 5000);
            QVERIFY2(f.code > 0, qPrintable(QString::number(f.code)));
            bytes += qint64(f.data.size());
            dec.decode(f.data, [&](const AVFrame* p) {
                ++decoded;
                QCOMPARE(p->width, 640);
                QCOMPARE(p->height, 360);
                const auto stamp = FrameStamp::read(p->data[0], p->linesize[0], p->width, p->height);
                QVERIFY(stamp.valid);
                // Unlike in stream(), the stamp has to survive texture and noise at a limited bit
                // rate.
                QCOMPARE(stamp.number, f.number);
            });
        }
        // At least 98 of the 100 packets must give a picture.
        QVERIFY(decoded >= kFrames - 2);
        // 100 frames at 25 a second last 4 seconds, so 170000 bytes are 1360 kilobits, or 340
        // kb/s.
        const double kbps = double(bytes) * 8.0 / 1000.0 / (double(kFrames) / cam.fps);
        // The bounds come to about 167 and 533 kb/s: wide enough for an encoder that misses its
        // target somewhat, yet well above what a flat picture needs.
        QVERIFY2(kbps > 333 * 0.5 && kbps < 333 * 1.6, qPrintable(QString::number(kbps)));
    }
};

OCL_TEST_CORE_MAIN(TestCameraSim)
#include "tst_camerasim.moc"
