// The camera simulator's memory card, through the raw calls of the P2P
// stand-in: its configuration, day lists and markers, the playback control
// answers, the recorded streams with their stamps, and the card's faults.
#include "framestamp.h"
#include "ocltestmain.h"
#include "p2psimfixture.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <QDateTime>
#include <QJsonDocument>
#include <QThread>

#include <cstring>

using namespace p2psim;

namespace {

const QByteArray kPassword = QByteArrayLiteral("s3cret-Pw-4711");
const QString kOne = QStringLiteral("CARDSIM0000000000001");
const QString kTwo = QStringLiteral("CARDSIM0000000000002");

// Seconds since the epoch of a local time today.
qint64 todayAt(int h, int m, int s)
{
    return QDateTime(QDate::currentDate(), QTime(h, m, s)).toSecsSinceEpoch();
}

qint64 midnightOf(const QDate& d)
{
    return QDateTime(d, QTime(0, 0)).toSecsSinceEpoch();
}

// Parses a card description written in the tests themselves. A refusal here is a mistake in the
// test data, so qFatal ends the whole run instead of failing one case.
CardConfig cardOf(const QByteArray& json)
{
    CardConfig c;
    QString error;
    if (!parseCardConfig(QJsonDocument::fromJson(json).object(), &c, &error))
        qFatal("card config: %s", qPrintable(error));
    return c;
}

// Today 10:00:00 + 600 s and 10:20:00 + 20 s, yesterday 08:00:00 + 60 s.
const QByteArray kDays = R"({"fps": 10, "gop": 10, "days": [
    {"day": "today", "recordings": [{"start": "10:00:00", "seconds": 600}, {"start": "10:20:00", "seconds": 20}],
     "markers": {"type": 8, "times": ["10:01:00", "10:02:30"]}, "signMarkers": {"type": 3, "times": ["10:05:00"]}},
    {"day": "today-1", "recordings": [{"start": "08:00:00", "seconds": 60}]}]})";

// Today: one begun at 23:55 the evening before (to 00:15), one running into
// tomorrow (23:50 to 00:10).
const QByteArray kAcrossMidnight = R"({"days": [{"day": "today", "recordings":
    [{"start": "today-1 23:55:00", "seconds": 1200}, {"start": "23:50:00", "seconds": 1200}]}]})";

// One control answer as nextAnswer unpacks it. code is what recvIo returned: the byte count, 16
// for a full answer, or a negative error. The other fields stay 0 until at least 12 bytes have
// come, and 0 is also the pause command, so look at code when a 0 has to be told from no answer.
struct Answer
{
    int code = 0;
    uint32_t command = 0;
    int32_t first = 0;
    int32_t second = 0;
};

// The result of picture(). code and info belong to the last frame read, the stamps and the size to
// the decoded picture. If no picture came out, width and height are still 0 and code tells why.
struct Picture
{
    int code = 0;
    P2PFrameInfo info{};
    FrameStamp::Value live;
    FrameStamp::Card card;
    int width = 0;
    int height = 0;
};

// Builds the payload shared by the control, day list and sign marker requests: a 32-bit value at
// offset 0, the seconds at offset 8, zeros elsewhere. The size must be at least 16, because the
// second copy writes bytes 8 to 15; the sign marker request uses exactly that.
QByteArray request(uint32_t first, qint64 secs, int size = 24)
{
    QByteArray p(size, '\0');
    std::memcpy(p.data(), &first, 4);
    std::memcpy(p.data() + 8, &secs, 8);
    return p;
}

// memcpy copes with any alignment and reads in the host's byte order. There is no range check, so
// the caller must know that four bytes follow the offset; the cases compare the reply's size first
// for that reason.
uint32_t u32At(const QByteArray& b, int at)
{
    uint32_t v = 0;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}

qint64 i64At(const QByteArray& b, int at)
{
    qint64 v = 0;
    std::memcpy(&v, b.constData() + at, 8);
    return v;
}

} // namespace

// The cases share one simulator, one session and its clients. QtTest calls init before and cleanup
// after each case, so a case starts with a fresh connection to the one-lens camera unless it calls
// restartWith, which replaces both simulator and connection. The simulator itself lives on between
// cases: one that does not restart it plays the card that the last restartWith left, so moving
// cases around can change what they see.
class TestCardSim : public QObject
{
    Q_OBJECT

private:
    P2PSimFixture m_fx;
    // -1 means no session. init connects only in that state, and cleanup puts it back.
    int m_sid = -1;
    // Client index per lens, -1 where none is started. All requests and answers go through slot 0,
    // also for the camera with two lenses.
    int m_client[2] = {-1, -1};
    QVector<int> m_streams; // card indexes to stop at the end

    // Opens the session and one client per lens. The QVERIFY macros return from this helper alone:
    // a failure marks the case as failed, but the caller runs on with whatever was opened so far,
    // which cleanup then closes.
    void connectTo(const QString& uid, int lenses)
    {
        m_sid = P2PSimFixture::connect(uid);
        QVERIFY(m_sid > 0);
        for (int l = 0; l < lenses; ++l) {
            m_client[l] = P2PSimFixture::startClient(m_sid, l, kPassword);
            QVERIFY(m_client[l] >= 0);
        }
    }

    // Sends a request and waits up to three seconds for a reply of the given type, dropping
    // messages of other types on the way. Failures come back as short texts of 11 and 8 bytes. The
    // smallest reply the callers expect has 16, so a failure shows as a size mismatch before any
    // offset is read.
    QByteArray ask(uint32_t type, const QByteArray& payload, uint32_t replyType)
    {
        if (P2PSimFixture::sendIo(m_client[0], type, payload) != 0)
            return "send failed";
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 3000) {
            unsigned got = 0;
            QByteArray reply;
            if (P2PSimFixture::recvIo(m_client[0], 200, &got, &reply) >= 0 && got == replyType)
                return reply;
        }
        return "no reply";
    }

    // Sends a playback command without waiting for its answer, so a case can queue several and
    // then check the order of the answers. The seconds matter for the start (16) and the seek (6);
    // the other commands are sent with 0.
    void control(uint32_t command, qint64 secs = 0)
    {
        QCOMPARE(P2PSimFixture::sendIo(m_client[0], 0x1031C, request(command, secs)), 0);
    }

    Answer nextAnswer(int ms = 3000)
    {
        Answer a;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            unsigned type = 0;
            QByteArray p;
            a.code = P2PSimFixture::recvIo(m_client[0], 100, &type, &p);
            // A message of another type is taken from the queue here and lost, so a case that
            // wants it has to read it before calling nextAnswer.
            if (a.code < 0 || type != 0x1031D)
                continue;
            // Too short for three values: the caller gets the length in code and zeros in the
            // fields.
            if (p.size() < 12)
                return a;
            a.command = u32At(p, 0);
            a.first = int32_t(u32At(p, 4));
            a.second = int32_t(u32At(p, 8));
            return a;
        }
        // Set anew because the last round may have left the positive length of some other message
        // in code, which would look like an answer.
        a.code = AV_ER_DATA_NOREADY;
        return a;
    }

    // Starts at t and returns the answer; its streams are stopped at cleanup.
    Answer start(qint64 t)
    {
        // Command 16 is the start. The wait that follows takes the next control answer whatever
        // its command, so answers to earlier commands must have been read before.
        control(16, t);
        const Answer a = nextAnswer();
        // Negative values name no stream: with one lens the second is -1, and a start with nothing
        // to play gives -1 twice.
        for (int v : {a.first, a.second})
            if (v >= 0)
                m_streams.append(v);
        return a;
    }

    // The next picture of a card stream, decoded, with both stamps.
    static Picture picture(int index, Decoder& decoder, int ms = 3000)
    {
        Picture p;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            const Frame f = P2PSimFixture::nextFrame(index, ms);
            p.code = f.code;
            p.info = f.info;
            // Lost and incomplete frames are passed over, since the stream goes on after them. Any
            // other negative code, such as the camera's close, ends the search and reaches the
            // caller in code.
            if (f.code < 0 && f.code != AV_ER_LOSED_THIS_FRAME && f.code != AV_ER_INCOMPLETE_FRAME)
                return p;
            if (f.code <= 0)
                continue;
            // The decoder may take a frame without giving a picture, and the loop then feeds it
            // the next one. The stamps are read inside the callback, so no pointer into the
            // decoder's picture is kept. Since info is that of the frame just fed, a check of
            // picture against frame number needs a decoder that answers at once.
            bool got = false;
            decoder.decode(f.data, [&](const AVFrame* pic) {
                p.live = FrameStamp::read(pic->data[0], pic->linesize[0], pic->width, pic->height);
                p.card = FrameStamp::readCard(pic->data[0], pic->linesize[0], pic->width, pic->height);
                p.width = pic->width;
                p.height = pic->height;
                got = true;
            });
            if (got)
                return p;
        }
        p.code = AV_ER_DATA_NOREADY;
        return p;
    }

    // Frames that arrive on the index within ms, reading everything.
    static int framesWithin(int index, int ms)
    {
        int n = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            // Reading also empties the queue. Cases use a short call to drain frames still under
            // way, then a second one to prove that nothing more comes. Errors are not counted, so
            // lost frames do not pass for arrivals.
            const Frame f = P2PSimFixture::nextFrame(index, 20);
            if (f.code >= 0)
                ++n;
        }
        return n;
    }

    // The first frame the camera sent in the epoch.
    CameraSimulator::CardFrame firstOfEpoch(const QString& uid, uint32_t epoch, int lens = 0) const
    {
        // Searches the simulator's own record of sent frames, not what the client received, so the
        // key flag can be checked even if the client skipped that frame. Without a match a default
        // CardFrame comes back.
        for (const auto& f : m_fx.sim().cardFrames(uid, lens))
            if (f.epoch == epoch)
                return f;
        return {};
    }

    // Replaces the simulator and connects again. Both cameras get the same card and faults; lenses
    // decides which one is connected, 1 for kOne and any other number for kTwo. Cases therefore
    // have to use the matching uid when they ask the simulator for its state.
    void restartWith(const CardConfig& card, int lenses = 1, bool h265 = false, const CameraFaults& faults = {})
    {
        // The client side is closed while the simulator still runs. The call also sets the session
        // and client indexes back to -1, so the cleanup after the case does not close the old ones
        // again.
        cleanup();
        m_fx.stop();
        CameraConfig one = camera(kOne, 1, h265);
        CameraConfig two = camera(kTwo, 2, h265, true);
        for (CameraConfig* c : {&one, &two}) {
            c->password = QString::fromUtf8(kPassword);
            c->card = card;
            c->faults = faults;
        }
        QVERIFY(m_fx.start(QVector<CameraConfig>{one, two}));
        connectTo(lenses == 1 ? kOne : kTwo, lenses);
    }

private slots:
    void initTestCase() { restartWith(cardOf(kDays)); }

    // Closes from the inside out: card streams, then lens clients, then the session that carries
    // them. It runs after each case and from restartWith, so it must cope with being called when
    // nothing is open; the cleared list and the -1 values see to that.
    void cleanup()
    {
        for (int s : m_streams)
            avClientStop(s);
        m_streams.clear();
        for (int& c : m_client) {
            if (c >= 0)
                avClientStop(c);
            c = -1;
        }
        if (m_sid >= 0)
            IOTC_Session_Close(m_sid);
        m_sid = -1;
        QVERIFY2(ocltest::CameraSimFixture::clientClosed(), qPrintable(ocltest::CameraSimFixture::countersText()));
    }

    void cleanupTestCase()
    {
        // QtTest has already run cleanup after the last case, so just the simulator is left to
        // stop. The wider allClosed check comes after the stop, when the camera side has ended as
        // well.
        m_fx.stop();
        QVERIFY2(ocltest::CameraSimFixture::allClosed(), qPrintable(ocltest::CameraSimFixture::countersText()));
    }

    // The session is still open just before the first case, because initTestCase connected through
    // restartWith and no cleanup has followed it.
    void init()
    {
        if (m_sid < 0)
            connectTo(kOne, 1);
    }

    // Each row is a card description and a part of the message expected on refusal. The message
    // part names the offending key or rule, so a row refused for some other reason still fails.
    void configRefusals_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error"); // empty: accepted
        QTest::newRow("full") << kDays << QString();
        QTest::newRow("repeated") << QByteArray(R"({"days": [{"day": "2026-03-01", "recordings":
            [{"start": "00:00:00", "seconds": 60, "every": 120, "count": 70}]}], "media": "canned",
            "speedFrames": "keys", "size": "1280x720", "videoCodec": "h265", "present": false})")
                                  << QString();
        QTest::newRow("unknown key") << QByteArray(R"({"dayz": []})") << QStringLiteral("unknown key \"dayz\"");
        QTest::newRow("unknown day key") << QByteArray(R"({"days": [{"day": "today", "x": 1}]})")
                                         << QStringLiteral("unknown key \"x\"");
        QTest::newRow("unknown recording key") << QByteArray(
            R"({"days": [{"day": "today", "recordings": [{"start": "01:00:00", "seconds": 5, "y": 1}]}]})")
                                               << QStringLiteral("unknown key \"y\"");
        QTest::newRow("bad day") << QByteArray(R"({"days": [{"day": "yesterday"}]})") << QStringLiteral("\"day\"");
        QTest::newRow("day twice") << QByteArray(R"({"days": [{"day": "today"}, {"day": "today"}]})")
                                   << QStringLiteral("twice");
        // 01:00:00 plus 61 seconds ends at 01:01:01, one second into the next recording. With 60
        // seconds the two would just touch.
        QTest::newRow("overlap") << QByteArray(R"({"days": [{"day": "today", "recordings":
            [{"start": "01:00:00", "seconds": 61}, {"start": "01:01:00", "seconds": 5}]}]})")
                                 << QStringLiteral("overlap");
        QTest::newRow("duration 0") << QByteArray(
            R"({"days": [{"day": "today", "recordings": [{"start": "01:00:00", "seconds": 0}]}]})")
                                    << QStringLiteral("\"seconds\"");
        // The day list carries a duration in two bytes, so 65535 is the largest that fits and
        // 65536 is the first refused.
        QTest::newRow("duration above u16")
            << QByteArray(R"({"days": [{"day": "today", "recordings": [{"start": "01:00:00", "seconds": 65536}]}]})")
            << QStringLiteral("\"seconds\"");
        // The repeats start at 23:59:00, 23:59:30 and 24:00:00; the third one falls on the next
        // day.
        QTest::newRow("past midnight") << QByteArray(R"({"days": [{"day": "today", "recordings":
            [{"start": "23:59:00", "seconds": 10, "every": 30, "count": 3}]}]})")
                                       << QStringLiteral("midnight");
        // 23:55:00 plus 1200 seconds ends at 00:15:00, before the one at 00:20:00, so nothing
        // overlaps. The rows are given in the wrong order on purpose: the parser has to sort them.
        QTest::newRow("begun the evening before") << QByteArray(R"({"days": [{"day": "today", "recordings":
            [{"start": "00:20:00", "seconds": 60}, {"start": "today-1 23:55:00", "seconds": 1200}]}]})")
                                                  << QString();
        QTest::newRow("start day") << QByteArray(R"({"days": [{"day": "today", "recordings":
            [{"start": "yesterday 23:55:00", "seconds": 60}]}]})")
                                   << QStringLiteral("\"start\"");
        // The same evening recording runs to 00:15:00, five minutes into the one that starts at
        // 00:10:00. The check must compare across the day border, not just the times of day.
        QTest::newRow("overlap across midnight") << QByteArray(R"({"days": [{"day": "today", "recordings":
            [{"start": "today-1 23:55:00", "seconds": 1200}, {"start": "00:10:00", "seconds": 60}]}]})")
                                                 << QStringLiteral("overlap");
        QTest::newRow("marker time") << QByteArray(
            R"({"days": [{"day": "today", "markers": {"times": ["25:00:00"]}}]})")
                                     << QStringLiteral("\"times\"");
        // The sign marker answer has a single byte for the type, so 256 is the first value that
        // does not fit.
        QTest::newRow("sign marker type") << QByteArray(R"({"days": [{"day": "today", "signMarkers": {"type": 256}}]})")
                                          << QStringLiteral("\"type\"");
        QTest::newRow("media") << QByteArray(R"({"media": "film"})") << QStringLiteral("\"media\"");
        QTest::newRow("speed frames") << QByteArray(R"({"speedFrames": "some"})") << QStringLiteral("\"speedFrames\"");
    }

    void configRefusals()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        CardConfig c;
        QString message;
        const QJsonObject o = QJsonDocument::fromJson(json).object();
        // Broken JSON text gives an empty object. Without this check a typing mistake in a row
        // would be tested as an empty card.
        QVERIFY(!o.isEmpty());
        const bool ok = parseCardConfig(o, &c, &message);
        // Accepted exactly when no error text is expected. For such rows the next check passes as
        // well, because every string contains the empty one.
        QCOMPARE(ok, error.isEmpty());
        QVERIFY2(message.contains(error), qPrintable(message));
        if (QByteArray(QTest::currentDataTag()) == "repeated") {
            QCOMPARE(c.days.size(), 1);
            QCOMPARE(c.days[0].recordings.size(), 70);
            // Index 69 is the last of 70 repeats: 69 * 120 = 8280 seconds, or 02:18:00.
            QCOMPARE(c.days[0].recordings[69].startSecs, 69 * 120);
            QVERIFY(c.canned && c.keysAtSpeed && !c.present && c.codec == 1);
        }
        if (QByteArray(QTest::currentDataTag()) == "begun the evening before") {
            // In time order: the one of the evening before first.
            QCOMPARE(c.days[0].recordings.size(), 2);
            QCOMPARE(c.days[0].recordings[0].dayOffset, -1);
            QCOMPARE(c.days[0].recordings[0].startSecs, 23 * 3600 + 55 * 60);
            QCOMPARE(c.days[0].recordings[1].dayOffset, 0);
        }
        // The whole camera file goes through the same parser.
        QByteArray file = R"({"cameras": [{"uid": "X1", "password": "p", "card": )" + json + "}]}";
        SimulatorConfig cfg;
        // Here the card sits inside a whole camera entry, and the same verdict must come out. Just
        // the verdict is compared, not the wording.
        QCOMPARE(parseSimulatorConfig(file, &cfg, &message), error.isEmpty());
    }

    // Rows for the fault section of a card, each a full description or one with a single mistake.
    void faultRefusals_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::newRow("all") << QByteArray(R"({"noAnswer": [22, 23], "lateMs": {"5": 800}, "overClaim": 255,
            "startValues": [-5, "client0"], "answerAs": {"20": 7}, "endAfterSec": 3, "stall": true,
            "lostEvery": 5, "incompleteEvery": 7, "size": "1280x720"})")
                             << true;
        QTest::newRow("unknown") << QByteArray(R"({"stalled": true})") << false;
        // A start answer has two values, one per lens, so a single entry is refused.
        QTest::newRow("one start value") << QByteArray(R"({"startValues": [1]})") << false;
        QTest::newRow("bad reference") << QByteArray(R"({"startValues": ["lens2", 1]})") << false;
        // The claimed count is one byte in the day list, so 255 is the limit.
        QTest::newRow("over claim") << QByteArray(R"({"overClaim": 256})") << false;
        QTest::newRow("command key") << QByteArray(R"({"lateMs": {"x": 5}})") << false;
    }

    void faultRefusals()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        SimulatorConfig cfg;
        QString message;
        const QByteArray file = R"({"cameras": [{"uid": "X1", "password": "p", "faults": {"card": )" + json + "}}]}";
        QCOMPARE(parseSimulatorConfig(file, &cfg, &message), ok);
        // A refused description leaves nothing worth comparing, so the fields are looked at for
        // the accepted row alone. The start values show both forms, a plain number and a named
        // index, and the text key "20" has become the number 20.
        if (ok) {
            const CardFaults& f = cfg.cameras[0].faults.card;
            QCOMPARE(f.overClaim, 255);
            QCOMPARE(f.startValues[0].value, -5);
            QCOMPARE(int(f.startValues[1].ref), int(CardStartValue::Client0));
            QCOMPARE(f.answerAs.at(20), 7);
            QCOMPARE(f.size, QSize(1280, 720));
        }
    }

    // The day list: header, entries in time order, the 63 cut, no card, other days.
    void dayList_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("daysBack");
        QTest::addColumn<int>("overClaim");
        QTest::addColumn<uint32_t>("cardFlag");
        // count is what the header claims and entries is how many really follow. They differ in
        // the over-claimed row, where the header says 255 and two entries come. An overClaim of -1
        // leaves the fault off.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("entries");
        QTest::newRow("today") << kDays << 0 << -1 << 0u << 2 << 2;
        QTest::newRow("yesterday") << kDays << 1 << -1 << 0u << 1 << 1;
        QTest::newRow("a day without recordings") << kDays << 2 << -1 << 0u << 0 << 0;
        QTest::newRow("no card") << QByteArray(R"({"present": false, "days": [{"day": "today", "recordings":
            [{"start": "10:00:00", "seconds": 600}]}]})")
                                 << 0 << -1 << 0xFFFFFFFFu << 0 << 0;
        // The reply is held to 1024 bytes: 16 for the header and 63 * 16 for the entries make
        // exactly 1024, and a 64th would make 1040.
        QTest::newRow("70 cut to 63") << QByteArray(R"({"days": [{"day": "today", "recordings":
            [{"start": "00:00:00", "seconds": 60, "every": 120, "count": 70}]}]})")
                                      << 0 << -1 << 0u << 63 << 63;
        QTest::newRow("over-claimed") << kDays << 0 << 255 << 0u << 255 << 2;
        QTest::newRow("across midnight") << kAcrossMidnight << 0 << -1 << 0u << 2 << 2;
    }

    // Asks for one day by its local midnight and takes the reply apart: a 16-byte header with the
    // card flag at 4 and the count at 10, then 16 bytes per recording with the start at 0 and the
    // duration at 10.
    void dayList()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, daysBack);
        QFETCH(int, overClaim);
        QFETCH(uint32_t, cardFlag);
        QFETCH(int, count);
        QFETCH(int, entries);
        CameraFaults faults;
        faults.card.overClaim = overClaim;
        restartWith(cardOf(json), 1, false, faults);
        const QDate day = QDate::currentDate().addDays(-daysBack);
        const QByteArray reply = ask(0x10318, request(0, midnightOf(day)), 0x10319);
        // Comparing the size first makes the offsets used below valid, since the loop runs over
        // the expected entries and not over the count in the header.
        QCOMPARE(reply.size(), 16 + 16 * entries);
        QVERIFY(reply.size() <= 1024);
        QCOMPARE(u32At(reply, 4), cardFlag);
        QCOMPARE(int(uint8_t(reply[10])), count);
        qint64 previous = 0;
        for (int i = 0; i < entries; ++i) {
            const qint64 start = i64At(reply, 16 + 16 * i);
            const int seconds = uint8_t(reply[16 + 16 * i + 10]) | uint8_t(reply[16 + 16 * i + 11]) << 8;
            // Strictly ascending, so a recording listed twice fails as well as one out of order.
            QVERIFY(start > previous);
            // A recording listed under the day it runs into starts the evening before.
            const bool begunBefore = start < midnightOf(day) && start + seconds > midnightOf(day);
            if (!begunBefore)
                QCOMPARE(QDateTime::fromSecsSinceEpoch(start).date(), day);
            QVERIFY(seconds > 0);
            previous = start;
        }
        if (QByteArray(QTest::currentDataTag()) == "today") {
            QCOMPARE(i64At(reply, 16), todayAt(10, 0, 0));
            // Offset 26 is the first entry's duration, 16 + 10. The bytes 0x58 and 0x02 give 88 +
            // 512 = 600. The second entry starts at 32 and has its duration at 42.
            QCOMPARE(int(uint8_t(reply[26]) | uint8_t(reply[27]) << 8), 600);
            QCOMPARE(i64At(reply, 32), todayAt(10, 20, 0));
        }
        if (QByteArray(QTest::currentDataTag()) == "across midnight") {
            QCOMPARE(i64At(reply, 16), QDateTime(day.addDays(-1), QTime(23, 55)).toSecsSinceEpoch());
            QCOMPARE(i64At(reply, 32), todayAt(23, 50, 0));
            QCOMPARE(int(uint8_t(reply[42]) | uint8_t(reply[43]) << 8), 1200);
        }
    }

    // Both marker requests are answered, with their type and times, cut to 1024 bytes.
    void markers()
    {
        // 300 markers, one a minute from midnight, are more than a reply can hold. The three sign
        // markers fit, so the second round shows a cut and an uncut reply side by side.
        QByteArray many = R"({"days": [{"day": "today", "markers": {"type": 6, "times": [)";
        for (int i = 0; i < 300; ++i)
            many += (i ? ", \"" : "\"") + QTime(0, 0).addSecs(i * 60).toString("hh:mm:ss").toUtf8() + "\"";
        many += R"(]}, "signMarkers": {"type": 2, "times": ["00:00:01", "00:00:02", "00:00:03"]}}]})";
        for (int round = 0; round < 2; ++round) {
            restartWith(cardOf(round ? many : kDays));
            // The multi-alarm request is built by hand because its reply puts the type in four
            // bytes after the header, while the sign marker reply has it in one byte. Both carry
            // the day's midnight at offset 8.
            QByteArray multi(16, '\0');
            const uint32_t v320 = 320;
            std::memcpy(multi.data(), &v320, 4);
            const qint64 day = midnightOf(QDate::currentDate());
            std::memcpy(multi.data() + 8, &day, 8);
            const QByteArray a = ask(0x30000005, multi, 0x30000006);
            const QByteArray b = ask(0x50010, request(0, day, 16), 0x50011);
            // The header and type take 20 bytes and each time 4, so (1024 - 20) / 4 = 251 of the
            // 300 fit.
            const int n = round ? 251 : 2;
            QCOMPARE(a.size(), 20 + 4 * n);
            QCOMPARE(int(uint8_t(a[10])), n);
            QCOMPARE(u32At(a, 16), round ? 6u : 8u);
            QCOMPARE(qint64(u32At(a, 20)), round ? day : todayAt(10, 1, 0));
            // This reply has a 12-byte header: three times make 24 bytes and one makes 16. The
            // times are 32-bit here, unlike the 64-bit starts in the day list.
            QCOMPARE(b.size(), round ? 24 : 16);
            QCOMPARE(int(uint8_t(b[10])), round ? 3 : 1);
            QCOMPARE(int(uint8_t(b[11])), round ? 2 : 3);
            QCOMPARE(qint64(u32At(b, 12)), round ? day + 1 : todayAt(10, 5, 0));
        }
    }

    // A start opens one stream per lens from the asked second (or the next
    // recording), the answer names the computer's fresh indexes, and each
    // lens's pictures carry the recorded second and epoch from a key frame.
    void startPlaysFromTheSecond_data()
    {
        QTest::addColumn<int>("lenses");
        QTest::addColumn<bool>("h265");
        QTest::addColumn<qint64>("at");
        QTest::addColumn<qint64>("expected");
        for (int lenses : {1, 2})
            for (bool h265 : {false, true}) {
                const QByteArray name = QByteArray::number(lenses) + (h265 ? " lens H.265" : " lens H.264");
                QTest::newRow((name + " inside").constData())
                    << lenses << h265 << todayAt(10, 5, 0) << todayAt(10, 5, 0);
                // The first recording ends at 10:10:00 and the next starts at 10:20:00, so
                // 10:15:00 lies in the gap and playback has to jump forward to 10:20:00.
                QTest::newRow((name + " between").constData())
                    << lenses << h265 << todayAt(10, 15, 0) << todayAt(10, 20, 0);
            }
        // Second 59 is the last one of yesterday's 60-second recording. The start must still find
        // it there and not skip to today's first recording.
        QTest::newRow("yesterday into today")
            << 1 << false << todayAt(8, 0, 0) - 86400 + 59 << todayAt(8, 0, 0) - 86400 + 59;
    }

    void startPlaysFromTheSecond()
    {
        QFETCH(int, lenses);
        QFETCH(bool, h265);
        QFETCH(qint64, at);
        QFETCH(qint64, expected);
        restartWith(cardOf(kDays), lenses, h265);
        const QString uid = lenses == 1 ? kOne : kTwo;
        const Answer a = start(at);
        // An answer is 16 bytes long, and for a start the command is 16 too, so the two checks
        // look alike but test different things.
        QCOMPARE(a.code, 16);
        QCOMPARE(a.command, 16u);
        QVERIFY(a.first >= 0);
        QCOMPARE(avStreamOwner(a.first), m_sid);
        // The card streams must have indexes of their own; if one matched a lens client, stopping
        // playback would stop the live client.
        QVERIFY(a.first != m_client[0] && a.first != m_client[1]);
        if (lenses == 1) {
            QCOMPARE(a.second, -1);
        } else {
            QVERIFY(a.second >= 0 && a.second != a.first);
            QCOMPARE(avStreamOwner(a.second), m_sid);
        }
        for (int lens = 0; lens < lenses; ++lens) {
            // A fresh decoder per lens knows no earlier frames, so a picture proves that the
            // stream can be decoded from its own first frame. The second lens waits unread
            // meanwhile and must still begin with frame number 1.
            Decoder decoder(h265 ? P2P_CODEC_H265 : P2P_CODEC_H264);
            const Picture p = picture(lens ? a.second : a.first, decoder);
            QVERIFY2(p.code > 0, qPrintable(QString::number(p.code)));
            QCOMPARE(p.info.codecId, uint16_t(h265 ? P2P_CODEC_H265 : P2P_CODEC_H264));
            QVERIFY(p.info.flags & P2P_FRAME_KEY);
            QCOMPARE(p.info.frameNumber, 1u);
            QCOMPARE(qint64(p.info.timestampMs / 1000), expected);
            QVERIFY(p.live.valid);
            QCOMPARE(p.live.lens, lens);
            QVERIFY(p.card.valid);
            QCOMPARE(qint64(p.card.second), expected);
            // The epoch counts the jumps in a playback: it is 1 after the first start, and a seek,
            // a speed change or a new start moves it on.
            QCOMPARE(p.card.epoch, 1u);
            QCOMPARE(QSize(p.width, p.height), QSize(640, 360));
        }
        const CameraSimulator::CardState s = m_fx.sim().cardState(uid);
        QVERIFY(s.streaming && !s.paused && s.speed == 1 && !s.audio);
        QCOMPARE(s.index[0], a.first);
        QCOMPARE(s.starts, 1);
        // The camera's stop: [1] and the streams close.
        control(1);
        const Answer stop = nextAnswer();
        QCOMPARE(stop.command, 1u);
        QCOMPARE(stop.first, 0);
        // Frames already under way can still come out before the close is reported, so the stream
        // is read until the code appears.
        QVERIFY(ocltest::waitUntil(
            [&] { return P2PSimFixture::nextFrame(a.first, 10).code == AV_ER_SESSION_CLOSE_BY_REMOTE; }, 3000));
    }

    void startWithNothingAfter()
    {
        // The last recording covers 10:20:00 to 10:20:19; its end, 10:20:20, is no longer part of
        // it and nothing follows. The case relies on the kDays card of the restart before it.
        const Answer a = start(todayAt(10, 20, 20));
        QCOMPARE(a.command, 16u);
        QCOMPARE(a.first, -1);
        QCOMPARE(a.second, -1);
        QVERIFY(!m_fx.sim().cardState(kOne).streaming);
    }

    // Pause, continue, seek, speeds and audio: what each does to the stream,
    // and every answer in the order of the requests, a late one included.
    void playbackControl()
    {
        CameraFaults faults;
        faults.card.lateMs[0] = 400;
        restartWith(cardOf(kDays), 1, false, faults);
        const Answer a = start(todayAt(10, 1, 0));
        QVERIFY(a.first >= 0);
        Decoder decoder(P2P_CODEC_H264);
        QVERIFY(picture(a.first, decoder).card.valid);

        // The three commands go out without waiting. If late answers were sent independently,
        // those for 20 and 9 would overtake the pause; the camera must hold them back to keep the
        // order.
        control(0);  // answered 400 ms late
        control(20); // waits behind it
        control(9);  // unknown: echoed
        const Answer pause = nextAnswer();
        const Answer resume = nextAnswer();
        const Answer other = nextAnswer();
        QCOMPARE(pause.command, 0u);
        QCOMPARE(resume.command, 20u);
        QCOMPARE(other.command, 9u);
        QVERIFY(!m_fx.sim().cardState(kOne).paused);

        control(0);
        QCOMPARE(nextAnswer().command, 0u);
        // The first read takes the frames that were on their way when the pause took effect. Only
        // after it does a count of 0 show that the camera has stopped sending.
        framesWithin(a.first, 100);
        QCOMPARE(framesWithin(a.first, 400), 0);
        control(20);
        QCOMPARE(nextAnswer().command, 20u);
        QVERIFY(framesWithin(a.first, 400) > 0);

        // A seek goes on from a key frame at the target with a new epoch.
        control(6, todayAt(10, 8, 0));
        QCOMPARE(nextAnswer().command, 6u);
        Picture p;
        QVERIFY(ocltest::waitUntil(
            [&] {
                // Pictures from before the seek may still be queued and carry epoch 1. Reading
                // stops at the first decoded one with epoch 2, which p keeps, so the next check
                // sees the picture right at the target.
                p = picture(a.first, decoder, 200);
                return p.card.epoch == 2;
            },
            3000));
        QCOMPARE(qint64(p.card.second), todayAt(10, 8, 0));
        QVERIFY(firstOfEpoch(kOne, 2).key);
        QCOMPARE(firstOfEpoch(kOne, 2).second, todayAt(10, 8, 0));

        // 16x: sixteen recorded seconds a second, a new epoch, from a key frame.
        control(23);
        QCOMPARE(nextAnswer().command, 23u);
        QVERIFY(ocltest::waitUntil(
            [&] {
                p = picture(a.first, decoder, 200);
                return p.card.epoch == 3;
            },
            3000));
        QVERIFY(firstOfEpoch(kOne, 3).key);
        const qint64 from = m_fx.sim().cardState(kOne).second;
        QElapsedTimer clock;
        clock.start();
        QTest::qWait(1500);
        // In 1.5 seconds a speed of 16 covers about 24 recorded seconds. The position comes from
        // the camera's state, so the client's reading does not matter, and the wide bounds of 8 to
        // 24 allow for a slow machine.
        const double rate = double(m_fx.sim().cardState(kOne).second - from) / (clock.elapsed() / 1000.0);
        QVERIFY2(rate > 8 && rate < 24, qPrintable(QString::number(rate)));
        QCOMPARE(m_fx.sim().cardState(kOne).speed, 16);

        // Sound only at 1x with the camera audio on.
        control(17);
        QCOMPARE(nextAnswer().command, 17u);
        QTest::qWait(300);
        QCOMPARE(avCheckAudioBuf(a.first), 0);
        control(5);
        QCOMPARE(nextAnswer().command, 5u);
        QVERIFY(ocltest::waitUntil([&] { return avCheckAudioBuf(a.first) > 3; }, 3000));
        control(18);
        QCOMPARE(nextAnswer().command, 18u);
        QVERIFY(!m_fx.sim().cardState(kOne).audio);
        const auto answers = m_fx.sim().cardAnswers(kOne);
        // asked tells an answer to a request from a message the camera sent on its own.
        QVERIFY(!answers.isEmpty() && answers.last().asked && answers.last().command == 18u);
    }

    // After the last recording the camera says [1, 0, 0] by itself, then closes.
    void endOfTheRecordings()
    {
        // Two recorded seconds are left, 18 and 19. start has already read the start's own answer,
        // so the next one can be the camera's message about the end.
        const Answer a = start(todayAt(10, 20, 18));
        QVERIFY(a.first >= 0);
        const Answer end = nextAnswer(5000);
        QCOMPARE(end.command, 1u);
        QCOMPARE(end.first, 0);
        QCOMPARE(end.second, 0);
        QVERIFY(ocltest::waitUntil(
            [&] { return P2PSimFixture::nextFrame(a.first, 10).code == AV_ER_SESSION_CLOSE_BY_REMOTE; }, 3000));
        const auto answers = m_fx.sim().cardAnswers(kOne);
        QVERIFY(!answers.last().asked);
        const auto frames = m_fx.sim().cardFrames(kOne, 0);
        // The last frame belongs to second 19, as the recording's end at 10:20:20 is not played.
        QCOMPARE(frames.last().second, todayAt(10, 20, 19));
        const auto streams = m_fx.sim().cardStreams(kOne);
        QVERIFY(streams.last().closedMs > 0 && streams.last().closedByCamera);
    }

    // A second start closes the first streams and opens fresh ones.
    void newStartReplacesTheOld()
    {
        const Answer first = start(todayAt(10, 1, 0));
        const Answer second = start(todayAt(10, 2, 0));
        QVERIFY(first.first >= 0 && second.first >= 0 && first.first != second.first);
        QVERIFY(ocltest::waitUntil(
            [&] { return P2PSimFixture::nextFrame(first.first, 10).code == AV_ER_SESSION_CLOSE_BY_REMOTE; }, 3000));
        Decoder decoder(P2P_CODEC_H264);
        const Picture p = picture(second.first, decoder);
        QCOMPARE(qint64(p.card.second), todayAt(10, 2, 0));
        // The simulator is not restarted for this case, and the one before it has already made a
        // start. The expected epoch and the number of starts, both 2, thus also show that counting
        // begins anew with a session.
        QCOMPARE(p.card.epoch, 2u);
        QCOMPARE(m_fx.sim().cardState(kOne).starts, 2);
    }

    // Start values from the test: literal numbers and the indexes the camera knows.
    void startValues_data()
    {
        // The references are resolved to indexes while the case runs, since those are not known
        // when the rows are made. literal counts just where a column says Literal.
        QTest::addColumn<int>("first"); // CardStartValue::Ref, or Literal with -5 / 77
        QTest::addColumn<int>("second");
        QTest::addColumn<int>("literal");
        QTest::newRow("negative") << int(CardStartValue::Literal) << int(CardStartValue::Literal) << -5;
        QTest::newRow("never opened") << int(CardStartValue::Literal) << int(CardStartValue::Literal) << 77;
        QTest::newRow("own client") << int(CardStartValue::Client0) << int(CardStartValue::Lens1) << 0;
        QTest::newRow("equal") << int(CardStartValue::Lens0) << int(CardStartValue::Lens0) << 0;
        // The first value names the second lens's stream and the second value a lens client, so
        // neither is what its position promises.
        QTest::newRow("other client") << int(CardStartValue::Lens1) << int(CardStartValue::Client1) << 0;
    }

    void startValues()
    {
        QFETCH(int, first);
        QFETCH(int, second);
        QFETCH(int, literal);
        CameraFaults faults;
        faults.card.hasStartValues = true;
        faults.card.startValues[0] = {CardStartValue::Ref(first), literal};
        faults.card.startValues[1] = {CardStartValue::Ref(second), literal};
        restartWith(cardOf(kDays), 2, false, faults);
        const Answer a = start(todayAt(10, 1, 0));
        const CameraSimulator::CardState s = m_fx.sim().cardState(kTwo);
        QVERIFY(s.index[0] >= 0 && s.index[1] >= 0); // the streams open all the same
        // The answer may name other indexes than the ones really opened, so the true ones are
        // taken from the camera's state; otherwise cleanup would leave streams running.
        m_streams << s.index[0] << s.index[1];
        const auto value = [&](int ref) {
            switch (CardStartValue::Ref(ref)) {
            case CardStartValue::Literal:
                return literal;
            case CardStartValue::Lens0:
                return s.index[0];
            case CardStartValue::Lens1:
                return s.index[1];
            case CardStartValue::Client0:
                return m_client[0];
            case CardStartValue::Client1:
                return m_client[1];
            }
            // Reached for a value outside the enumeration; no row expects -100, so the comparison
            // fails clearly.
            return -100;
        };
        QCOMPARE(a.first, value(first));
        QCOMPARE(a.second, value(second));
    }

    // Control answers left out, late, or naming another command; over the
    // generic IOCtrl fault, which acts on every control answer.
    void answerFaults()
    {
        CameraFaults faults;
        faults.card.noAnswer = {22};
        faults.card.answerAs[20] = 7;
        restartWith(cardOf(kDays), 1, false, faults);
        control(22);
        control(20);
        // The command 22 was sent first but gets no answer, so the first one to arrive belongs to
        // 20 and carries the false command 7. The empty wait after it shows that the other answer
        // is missing and not just late.
        const Answer a = nextAnswer();
        QCOMPARE(a.command, 7u);
        QCOMPARE(nextAnswer(500).code, int(AV_ER_DATA_NOREADY));
        faults.card = CardFaults();
        // The fault is set under the request's type but shortens the reply. recvIo is called
        // directly because nextAnswer does not report the type, which is checked here too.
        faults.ioctrl[0x1031C].cutTo = 8;
        m_fx.sim().setFaults(kOne, faults);
        control(0);
        unsigned type = 0;
        QByteArray reply;
        QCOMPARE(P2PSimFixture::recvIo(m_client[0], 3000, &type, &reply), 8);
        QCOMPARE(type, 0x1031Du);
        // A late 0x10319 through the request type's fault.
        faults.ioctrl.clear();
        faults.ioctrl[0x10318].lateMs = 600;
        m_fx.sim().setFaults(kOne, faults);
        QCOMPARE(P2PSimFixture::sendIo(m_client[0], 0x10318, request(0, midnightOf(QDate::currentDate()))), 0);
        // 300 ms is shorter than the delay of 600, so nothing may come yet. The second wait then
        // gets 48 bytes: the header and today's two recordings at 16 each.
        QCOMPARE(P2PSimFixture::recvIo(m_client[0], 300, &type, &reply), int(AV_ER_DATA_NOREADY));
        QCOMPARE(P2PSimFixture::recvIo(m_client[0], 2000, &type, &reply), 48);
        QCOMPARE(type, 0x10319u);
    }

    // Stream faults at run time: lost and incomplete frames, a size change, a
    // stall, the camera's close, an end after n seconds; and the key-frame
    // request on the asked lens.
    void streamFaults()
    {
        CardConfig card = cardOf(kDays);
        // At 10 frames a second, 600 frames are a minute, longer than the case takes. A key frame
        // seen below therefore has its cause in a request or a change, not in the regular
        // interval.
        card.gop = 600; // no periodic key frame during the test
        restartWith(card, 2);
        const Answer a = start(todayAt(10, 1, 0));
        QVERIFY(a.first >= 0 && a.second >= 0);
        Decoder d0(P2P_CODEC_H264);
        QVERIFY(picture(a.first, d0).card.valid);

        CameraFaults faults;
        faults.card.lostEvery = 3;
        faults.card.incompleteEvery = 4;
        m_fx.sim().setFaults(kTwo, faults);
        int lost = 0, incomplete = 0;
        QVERIFY(ocltest::waitUntil(
            [&] {
                const Frame f = P2PSimFixture::nextFrame(a.first, 50);
                // Each comparison adds 1 or 0. Waiting for two of both kinds shows that the faults
                // repeat and that one does not hide the other.
                lost += f.code == AV_ER_LOSED_THIS_FRAME;
                incomplete += f.code == AV_ER_INCOMPLETE_FRAME;
                return lost >= 2 && incomplete >= 2;
            },
            5000));

        // Assigning a new CardFaults clears the earlier faults, so the lost frames do not disturb
        // the size check.
        faults.card = CardFaults();
        faults.card.size = QSize(1280, 720);
        m_fx.sim().setFaults(kTwo, faults);
        // The second lens has not been read so far, so its queue starts with pictures of the old
        // size. The loop decodes through them until the width changes.
        Decoder d1(P2P_CODEC_H264);
        Picture p;
        QVERIFY(ocltest::waitUntil(
            [&] {
                p = picture(a.second, d1, 200);
                return p.width == 1280;
            },
            3000));
        QCOMPARE(p.height, 720);
        QVERIFY(p.card.valid);

        // The key-frame request of the second lens makes its next frame a key frame.
        faults.card = CardFaults();
        m_fx.sim().setFaults(kTwo, faults);
        // The counts are taken right before the request, so the checks compare with this moment.
        // Lens 1 must gain a key frame while lens 0 keeps its number.
        const qint64 keys0 = m_fx.sim().cardState(kTwo).keyFrames[0];
        const qint64 keys1 = m_fx.sim().cardState(kTwo).keyFrames[1];
        QByteArray one(8, '\0');
        // The first byte is the lens index.
        one[0] = 1;
        QCOMPARE(P2PSimFixture::sendIo(m_client[0], 0x30000007, one), 0);
        QVERIFY(ocltest::waitUntil([&] { return m_fx.sim().cardState(kTwo).keyFrames[1] > keys1; }, 2000));
        QCOMPARE(m_fx.sim().cardState(kTwo).keyFrames[0], keys0);

        faults.card.stall = true;
        m_fx.sim().setFaults(kTwo, faults);
        // As with the pause, the frames already sent are drained before the silence is measured.
        // The stall leaves the stream open, so frames come again once it is lifted.
        framesWithin(a.first, 100);
        QCOMPARE(framesWithin(a.first, 500), 0);
        faults.card.stall = false;
        m_fx.sim().setFaults(kTwo, faults);
        QVERIFY(framesWithin(a.first, 500) > 0);

        m_fx.sim().closeCardStreams(kTwo);
        for (int index : {a.first, a.second})
            QVERIFY(ocltest::waitUntil(
                [&] { return P2PSimFixture::nextFrame(index, 10).code == AV_ER_SESSION_CLOSE_BY_REMOTE; }, 3000));
        QVERIFY(!m_fx.sim().cardState(kTwo).streaming);

        // The recording has nine minutes left at 10:01:00, so an end within four seconds can only
        // come from this fault. The start also shows that the session still works after the camera
        // closed its streams.
        faults.card.endAfterSec = 1;
        m_fx.sim().setFaults(kTwo, faults);
        const Answer b = start(todayAt(10, 1, 0));
        QVERIFY(b.first >= 0);
        const Answer end = nextAnswer(4000);
        QCOMPARE(end.command, 1u);
        QVERIFY(ocltest::waitUntil(
            [&] { return P2PSimFixture::nextFrame(b.first, 10).code == AV_ER_SESSION_CLOSE_BY_REMOTE; }, 3000));
    }

    // Key frames only at speed, and a canned clip: decodable, with no card rows.
    void speedFramesAndCannedMedia()
    {
        CardConfig card = cardOf(kDays);
        card.keysAtSpeed = true;
        card.canned = true;
        restartWith(card);
        const Answer a = start(todayAt(10, 1, 0));
        QVERIFY(a.first >= 0);
        Decoder decoder(P2P_CODEC_H264);
        // Twelve pictures reach past one group of 10, so the clip is decoded across a second key
        // frame.
        for (int i = 0; i < 12; ++i) {
            const Picture p = picture(a.first, decoder);
            QVERIFY(p.code > 0);
            QVERIFY(p.live.valid);
            QVERIFY(!p.card.valid);
        }
        control(22);
        QCOMPARE(nextAnswer().command, 22u);
        // Gives the speed change time to take effect, so the frames recorded from here on all
        // belong to 4x.
        QTest::qWait(300);
        const int before = m_fx.sim().cardFrames(kOne, 0).size();
        QTest::qWait(1000);
        const auto frames = m_fx.sim().cardFrames(kOne, 0);
        int atSpeed = 0;
        for (int i = before; i < frames.size(); ++i) {
            QVERIFY(frames[i].key);
            QCOMPARE(frames[i].speed, 4);
            ++atSpeed;
        }
        // 4x at 10 fps with a key frame every 10: about 4 a second, each 1 s of recording.
        QVERIFY2(atSpeed >= 2 && atSpeed <= 8, qPrintable(QString::number(atSpeed)));
        // With key frames alone, neighbours are 10 frames apart, which is one recorded second at
        // 10 fps. The lower bound of 2 above makes sure that there are two frames to compare.
        QCOMPARE(frames.last().second - frames[frames.size() - 2].second, 1);
    }
};

OCL_TEST_MAIN(TestCardSim)
#include "tst_cardsim.moc"
