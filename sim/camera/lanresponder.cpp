/*
 * Answers LAN search datagrams on a thread of its own. The thread waits on the listener and a wake
 * pipe; a valid request makes every camera that is not silenced send its record from its own
 * socket. The sockets are fixed by start(), while names, faults and the rest are looked up in
 * LanCameras for each request, so changes there take effect without a restart.
 */
#include "lanresponder.h"

#include <QHostAddress>

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lancameras.h"

namespace {

constexpr int kRecord = 576;
constexpr int kMacAt = 8, kNameAt = 56, kUidAt = 120;

// Reads errno, so it must be called before any other call that may change it; udpSocket builds its
// text before closing the socket for this reason.
QString lastError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(std::strerror(errno)));
}

// Returns a non-blocking socket bound to the address (in host byte order), or -1 with *error set.
// Port 0 lets the system choose.
int udpSocket(quint32 address, quint16 port, QString* error)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = lastError("socket");
        return -1;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(address);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        *error = lastError("bind") + QStringLiteral(" (%1:%2)").arg(QHostAddress(address).toString()).arg(port);
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

LanResponder::LanResponder(std::shared_ptr<LanCameras> cameras) : m_cameras(std::move(cameras)) {}

LanResponder::~LanResponder()
{
    stop();
}

QByteArray LanResponder::request()
{
    // The length is given because the text contains zero bytes, at which a plain C string would
    // end.
    return QByteArray("OCLS\x01\x00\x00\x00", 8);
}

QByteArray LanResponder::record(const QByteArray& mac, const QByteArray& name, const QByteArray& uid, int size)
{
    QByteArray r(kRecord, '\0');
    std::memcpy(r.data(), "OCLR\x01", 5);
    // Each field is cut to the room before the next one: 48 bytes for the MAC, 64 for the name,
    // 456 for the UID. Replacing exactly as many bytes as are inserted keeps the later offsets in
    // place.
    r.replace(kMacAt, qMin(mac.size(), kNameAt - kMacAt), mac.left(kNameAt - kMacAt));
    r.replace(kNameAt, qMin(name.size(), kUidAt - kNameAt), name.left(kUidAt - kNameAt));
    r.replace(kUidAt, qMin(uid.size(), kRecord - kUidAt), uid.left(kRecord - kUidAt));
    r.resize(kRecord);
    if (size < kRecord)
        r.truncate(size);
    else if (size > kRecord)
        r.append(QByteArray(size - kRecord, '\xEE')); // bytes past the record that a reader must drop
    return r;
}

bool LanResponder::start(quint16 port, QString* error)
{
    stop();
    // 0x7FFFFFFF is 127.255.255.255.
    m_listener = udpSocket(0x7FFFFFFFu, port, error);
    if (m_listener < 0)
        return false;
    sockaddr_in bound{};
    socklen_t len = sizeof bound;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&bound), &len);
    // Asks the socket for its port, since with port 0 only the system knows it.
    m_port = ntohs(bound.sin_port);
    for (const QString& uid : m_cameras->uids()) {
        LanCameras::Camera c;
        m_cameras->camera(uid, &c);
        const int fd = udpSocket(QHostAddress(c.lan.address).toIPv4Address(), 0, error);
        if (fd < 0) {
            stop();
            return false;
        }
        m_senders.emplace_back(uid, fd);
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        *error = lastError("pipe");
        stop();
        return false;
    }
    // The thread starts last, because it reads the listener, the pipe and the senders without a
    // lock.
    m_thread = std::thread(&LanResponder::run, this);
    return true;
}

void LanResponder::stop()
{
    // Wakes and joins the thread before any descriptor is closed, so it never polls or sends on a
    // closed one. After a start that failed halfway there is no thread, and just the descriptors
    // opened so far are closed. Calling it twice does no harm, as everything is reset.
    if (m_thread.joinable()) {
        const char c = 1;
        (void)!::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int& fd : m_wake) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    if (m_listener >= 0)
        ::close(m_listener);
    m_listener = -1;
    for (auto& s : m_senders)
        ::close(s.second);
    m_senders.clear();
    m_port = 0;
}

void LanResponder::run()
{
    pollfd fds[2] = {{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    while (true) {
        if (::poll(fds, 2, -1) < 0 && errno != EINTR)
            return;
        // The wake pipe is checked first, so waiting datagrams cannot delay the end.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        char buf[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(m_listener, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0)
            continue;
        const bool loopback = (ntohl(from.sin_addr.s_addr) >> 24) == 127;
        // The buffer is larger than a request, so a longer datagram that merely begins like one
        // does not compare equal.
        const bool ours = loopback && QByteArray(buf, int(n)) == request();
        m_cameras->countPacket(ours);
        if (ours)
            answer(from);
    }
}

void LanResponder::answer(const sockaddr_in& to)
{
    for (const auto& s : m_senders) {
        LanCameras::Camera c;
        // The lookup can fail when the camera table was replaced after start().
        if (!m_cameras->camera(s.first, &c) || c.lan.faults.searchSilent)
            continue;
        const LanFaults& f = c.lan.faults;
        QByteArray name = c.lan.name.toLatin1();
        if (f.badNameBytes)
            name.insert(qMin(2, name.size()), '\x01');
        QList<QByteArray> uids{c.uid.toLatin1()};
        if (!f.secondUid.isEmpty())
            uids << f.secondUid.toLatin1();
        for (const QByteArray& uid : uids) {
            const QByteArray r = record(c.lan.mac.toLatin1(), name, uid, f.recordSize);
            // Counts only records sent whole. With a second UID set, one request can add two to
            // the camera's count.
            if (::sendto(s.second, r.constData(), size_t(r.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to)
                == r.size())
                m_cameras->countAnswer(c.uid);
        }
    }
}
