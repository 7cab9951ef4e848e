// lan-probe [--broadcast A] [--port N] [--bind A] [--seconds S]
// Sends the LAN search request ("OCLS", version 1) once and lists every
// answer that arrives within the time: sender IP, UID, name and MAC, one line
// each ("<ip> uid=<uid> name=<name> mac=<mac> bytes=<n>"), then "answers <n>".
// Bytes outside 0x20-0x7E are printed as \xNN.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

namespace {

constexpr int kRecord = 576;

QByteArray field(const QByteArray& record, int from, int to)
{
    QByteArray f = record.mid(from, to - from);
    const int nul = f.indexOf('\0');
    if (nul >= 0)
        f.truncate(nul);
    QByteArray shown;
    for (const char c : f) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u <= 0x7E && c != '\\')
            shown += c;
        else
            shown += "\\x" + QByteArray::number(u, 16).rightJustified(2, '0');
    }
    return shown;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Sends one LAN search request and lists the answers."));
    parser.addHelpOption();
    const QCommandLineOption broadcast(QStringLiteral("broadcast"), QStringLiteral("Address to send to."),
                                       QStringLiteral("address"), QStringLiteral("255.255.255.255"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Search port."), QStringLiteral("port"),
                                  QStringLiteral("35689"));
    const QCommandLineOption bind(QStringLiteral("bind"), QStringLiteral("Address to send from."),
                                  QStringLiteral("address"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption seconds(QStringLiteral("seconds"), QStringLiteral("How long to listen."),
                                     QStringLiteral("s"), QStringLiteral("1"));
    parser.addOptions({broadcast, port, bind, seconds});
    parser.process(app);

    const QHostAddress to(parser.value(broadcast));
    const QHostAddress from(parser.value(bind));
    bool portOk = false, timeOk = false;
    const uint toPort = parser.value(port).toUInt(&portOk);
    const double wait = parser.value(seconds).toDouble(&timeOk);
    if (to.protocol() != QAbstractSocket::IPv4Protocol || from.protocol() != QAbstractSocket::IPv4Protocol || !portOk
        || toPort == 0 || toPort > 65535 || !timeOk || wait <= 0 || wait > 60) {
        std::fprintf(stderr, "lan-probe: bad --broadcast, --bind, --port or --seconds\n");
        return 2;
    }
    QUdpSocket socket;
    if (!socket.bind(from, 0)) {
        std::fprintf(stderr, "lan-probe: cannot bind %s: %s\n", qPrintable(from.toString()),
                     qPrintable(socket.errorString()));
        return 1;
    }
    int answers = 0;
    QObject::connect(&socket, &QUdpSocket::readyRead, &app, [&] {
        while (socket.hasPendingDatagrams()) {
            const QNetworkDatagram d = socket.receiveDatagram();
            QByteArray record = d.data();
            const int bytes = record.size();
            record = record.leftJustified(kRecord, '\0', true);
            const QHostAddress sender(d.senderAddress().toIPv4Address());
            std::printf("%s uid=%s name=%s mac=%s bytes=%d\n", qPrintable(sender.toString()),
                        field(record, 120, kRecord).constData(), field(record, 56, 120).constData(),
                        field(record, 8, 56).constData(), bytes);
            ++answers;
        }
        std::fflush(stdout);
    });
    if (socket.writeDatagram(QByteArray("OCLS\x01\x00\x00\x00", 8), to, quint16(toPort)) != 8) {
        std::fprintf(stderr, "lan-probe: cannot send to %s:%u: %s\n", qPrintable(to.toString()), toPort,
                     qPrintable(socket.errorString()));
        return 1;
    }
    QTimer::singleShot(int(wait * 1000), &app, &QCoreApplication::quit);
    app.exec();
    std::printf("answers %d\n", answers);
    return 0;
}
