// The LAN search against search responders on loopback: a listener on the
// loopback broadcast address counts the packets, and each simulated camera
// answers from its own 127.0.0.x socket.
#include <QNetworkDatagram>
#include <QUdpSocket>

#include <memory>
#include <vector>

#include "ocltestmain.h"
#include "wifibroadcast.h"

namespace {

const QHostAddress kBroadcast(QStringLiteral("127.255.255.255"));
const QHostAddress kBind(QStringLiteral("127.0.0.1"));

// A record of `size` bytes: the reply header, then the camera's address as
// its UID, so every answer differs.
QByteArray answerOf(const QString& address, int size)
{
    QByteArray record(size, '\0');
    const QByteArray head("OCLR\x01\x00\x00\x00", 8);
    const QByteArray uid = "UID-" + address.toLatin1();
    record.replace(0, head.size(), head);
    if (size >= 120 + uid.size())
        record.replace(120, uid.size(), uid);
    record[size - 1] = 'E'; // the last byte shows a cut record
    return record;
}

class Responders : public QObject
{
public:
    struct Camera
    {
        std::unique_ptr<QUdpSocket> socket;
        QString address;
        QByteArray answer;
    };

    bool start()
    {
        if (!m_listener.bind(kBroadcast, 0))
            return false;
        connect(&m_listener, &QUdpSocket::readyRead, this, [this] { readPackets(); });
        return true;
    }

    bool addCamera(const QString& address, int answerSize)
    {
        Camera camera;
        camera.socket = std::make_unique<QUdpSocket>();
        if (!camera.socket->bind(QHostAddress(address), 0))
            return false;
        camera.address = address;
        camera.answer = answerOf(address, answerSize);
        m_cameras.push_back(std::move(camera));
        return true;
    }

    // Each camera answers the search's source once more.
    void answerAgain()
    {
        for (Camera& c : m_cameras)
            c.socket->writeDatagram(c.answer, m_source, m_sourcePort);
    }

    // Counts what has reached the listener so far (loopback delivers at the send).
    void drain() { readPackets(); }

    quint16 port() const { return m_listener.localPort(); }
    const std::vector<Camera>& cameras() const { return m_cameras; }

    int packets = 0;
    bool answering = true;
    QByteArray lastPacket;

private:
    void readPackets()
    {
        while (m_listener.hasPendingDatagrams()) {
            const QNetworkDatagram d = m_listener.receiveDatagram();
            if (d.isNull())
                break;
            ++packets;
            lastPacket = d.data();
            m_source = d.senderAddress();
            m_sourcePort = quint16(d.senderPort());
            if (answering)
                answerAgain();
        }
    }

    QUdpSocket m_listener;
    std::vector<Camera> m_cameras;
    QHostAddress m_source;
    quint16 m_sourcePort = 0;
};

struct Answer
{
    QByteArray data;
    QString ip;
};

} // namespace

class TestWifiBroadcast : public QObject
{
    Q_OBJECT
private slots:
    void answersComeWithTheirSenders();
    void stopOnlyStopsSending();
    void restartKeepsOneTimer();
    void deletionWithoutStop();
    void unusableBindAddressSendsNothing();
};

void TestWifiBroadcast::answersComeWithTheirSenders()
{
    Responders responders;
    QVERIFY(responders.start());
    QVERIFY(responders.addCamera(QStringLiteral("127.0.0.21"), 576));
    QVERIFY(responders.addCamera(QStringLiteral("127.0.0.22"), 300));
    QVERIFY(responders.addCamera(QStringLiteral("127.0.0.23"), 800));

    WifiBroadcast broadcast(kBind, kBroadcast, responders.port());
    QMap<QString, QList<QByteArray>> answers;
    connect(&broadcast, &WifiBroadcast::signalSendOneIp, this,
            [&](const QByteArray& data, const QString& ip) { answers[ip].append(data); });
    broadcast.slotSendBroadcast(true, 100);
    QVERIFY(broadcast.isSending());
    QVERIFY(ocltest::waitUntil([&] { return answers.size() == 3; }, 10000));

    QCOMPARE(responders.lastPacket, QByteArray("OCLS\x01\x00\x00\x00", 8));
    QCOMPARE(responders.lastPacket, WifiBroadcast::requestPacket());
    for (const auto& camera : responders.cameras()) {
        QVERIFY2(answers.contains(camera.address), qPrintable(camera.address));
        // Short and long answers are handed on as they were sent.
        for (const QByteArray& data : answers.value(camera.address))
            QCOMPARE(data, camera.answer);
    }
    QCOMPARE(answers.keys(), (QStringList{"127.0.0.21", "127.0.0.22", "127.0.0.23"}));
    broadcast.slotSendBroadcast(false, 100);
}

void TestWifiBroadcast::stopOnlyStopsSending()
{
    Responders responders;
    QVERIFY(responders.start());
    QVERIFY(responders.addCamera(QStringLiteral("127.0.0.24"), 576));
    WifiBroadcast broadcast(kBind, kBroadcast, responders.port());
    int answers = 0;
    connect(&broadcast, &WifiBroadcast::signalSendOneIp, this, [&] { ++answers; });

    constexpr int interval = 50;
    broadcast.slotSendBroadcast(true, interval);
    QVERIFY(ocltest::waitUntil([&] { return responders.packets >= 3 && answers >= 3; }, 10000));
    broadcast.slotSendBroadcast(false, interval);
    QVERIFY(!broadcast.isSending());
    // A packet already on its way still arrives within one interval.
    QVERIFY(!ocltest::waitUntil([] { return false; }, interval));
    responders.drain();
    const int frozen = responders.packets;
    QVERIFY(!ocltest::waitUntil([&] { return responders.packets != frozen; }, 6 * interval));

    // An answer after the stop still comes through.
    const int before = answers;
    responders.answerAgain();
    QVERIFY(ocltest::waitUntil([&] { return answers == before + 1; }, 5000));
    QCOMPARE(responders.packets, frozen);
}

void TestWifiBroadcast::restartKeepsOneTimer()
{
    Responders responders;
    QVERIFY(responders.start());
    WifiBroadcast broadcast(kBind, kBroadcast, responders.port());
    broadcast.slotSendBroadcast(true, 20);
    QVERIFY(ocltest::waitUntil([&] { return responders.packets >= 2; }, 10000));
    const quint16 port = broadcast.localPort();

    // A start while running sends at once and goes on at the new interval;
    // a second timer at 20 ms would send about fifty packets in a second.
    const int before = responders.packets;
    broadcast.slotSendBroadcast(true, 250);
    broadcast.slotSendBroadcast(true, 250);
    QVERIFY(ocltest::waitUntil([&] { return responders.packets >= before + 2; }, 5000));
    const int start = responders.packets;
    QVERIFY(!ocltest::waitUntil([] { return false; }, 1000));
    const int sent = responders.packets - start;
    QVERIFY2(sent >= 1 && sent <= 1000 / 250 + 2, qPrintable(QString::number(sent)));
    QCOMPARE(broadcast.localPort(), port); // the one socket
}

void TestWifiBroadcast::deletionWithoutStop()
{
    Responders responders;
    QVERIFY(responders.start());
    QVERIFY(responders.addCamera(QStringLiteral("127.0.0.25"), 576));
    auto* broadcast = new WifiBroadcast(kBind, kBroadcast, responders.port());
    int answers = 0;
    connect(broadcast, &WifiBroadcast::signalSendOneIp, this, [&] { ++answers; });
    broadcast->slotSendBroadcast(true, 30);
    QVERIFY(ocltest::waitUntil([&] { return answers >= 2; }, 10000));
    const quint16 port = broadcast->localPort();
    QVERIFY(port != 0);
    delete broadcast; // answers are still on their way

    QVERIFY(!ocltest::waitUntil([] { return false; }, 60));
    responders.drain();
    const int frozen = responders.packets;
    responders.answerAgain();
    QVERIFY(!ocltest::waitUntil([&] { return responders.packets != frozen; }, 300));
    // The socket is closed: its port can be taken again.
    QUdpSocket again;
    QVERIFY2(again.bind(kBind, port), qPrintable(again.errorString()));
}

void TestWifiBroadcast::unusableBindAddressSendsNothing()
{
    Responders responders;
    QVERIFY(responders.start());
    // TEST-NET-1: no interface of this machine has it.
    WifiBroadcast broadcast(QHostAddress(QStringLiteral("192.0.2.1")), kBroadcast, responders.port());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("LAN search cannot bind 192.0.2.1")));
    broadcast.slotSendBroadcast(true, 20);
    QVERIFY(!broadcast.isSending());
    QCOMPARE(broadcast.localPort(), quint16(0));
    QVERIFY(!ocltest::waitUntil([&] { return responders.packets > 0; }, 200));
}

OCL_TEST_CORE_MAIN(TestWifiBroadcast)
#include "tst_wifibroadcast.moc"
