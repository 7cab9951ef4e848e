/*
 * Runs one framed socket connection per Link: a reader thread polls the socket, cuts the bytes
 * into messages and hands them to m_onMessage, while other threads write through send. create must
 * come first and start second, because the reader holds a shared_ptr that keeps the Link alive
 * while it runs. m_ended settles who ends the link: close and endOnce both set it, the first one
 * wins, and only endOnce reports a code through m_onEnd. The process-wide counters, settings,
 * directory path and armed failures are kept here too.
 */
#include "p2pcore.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace p2pcore {

namespace {
std::mutex g_controlMutex;
std::map<std::string, std::pair<int, int>> g_failures; // function -> (result, count)
std::string g_directoryOverride;
bool g_hasDirectoryOverride = false;
}

Counters& counters()
{
    static Counters c;
    return c;
}

Settings& settings()
{
    static Settings s;
    return s;
}

bool takeFailure(const char* function, int* result)
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    auto it = g_failures.find(function);
    if (it == g_failures.end() || it->second.second <= 0)
        return false;
    *result = it->second.first;
    if (--it->second.second == 0)
        g_failures.erase(it);
    return true;
}

// Arms the next count calls that ask takeFailure for this name. A count of zero or less disarms
// it, and a new call replaces the old entry.
void addFailure(const char* function, int result, int count)
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    if (count <= 0)
        g_failures.erase(function);
    else
        g_failures[function] = {result, count};
}

void resetFailures()
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_failures.clear();
}

std::string directoryFile()
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    if (g_hasDirectoryOverride)
        return g_directoryOverride;
    const char* env = std::getenv("P2P_DIRECTORY_FILE");
    return env ? std::string(env) : std::string();
}

// A null path goes back to the environment variable. Any other value, even an empty one, overrides
// it.
void setDirectoryFile(const char* path)
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_hasDirectoryOverride = path != nullptr;
    g_directoryOverride = path ? path : "";
}

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void prepareSocket(int fd)
{
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval tv{1, 0}; // a send waits at most a second
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

std::shared_ptr<Link> Link::create(int fd)
{
    return std::shared_ptr<Link>(new Link(fd));
}

// The ping interval and silence limit are copied here, so later changes to settings affect new
// links only.
Link::Link(int fd)
    : m_fd(fd), m_pingMs(settings().pingMs.load()), m_limitMs(settings().limitMs.load())
{
    counters().links.fetch_add(1);
}

Link::~Link()
{
    m_stop.store(true);
    ::shutdown(m_fd, SHUT_RDWR);
    std::lock_guard<std::mutex> lock(m_joinMutex);
    // The reader may hold the last reference, in which case this destructor runs on the reader
    // thread. Joining itself would deadlock, so it detaches.
    if (m_reader.joinable()) {
        if (m_reader.get_id() == std::this_thread::get_id())
            m_reader.detach();
        else
            m_reader.join();
    }
    ::close(m_fd);
    counters().links.fetch_sub(1);
}

// Call it once, since a promise gives out its future a single time. The callbacks are stored
// before the thread starts, so run can read them without a lock.
void Link::start(MessageFn onMessage, EndFn onEnd)
{
    m_onMessage = std::move(onMessage);
    m_onEnd = std::move(onEnd);
    m_lastPing.store(nowMs());
    std::lock_guard<std::mutex> lock(m_joinMutex);
    m_doneFuture = m_done.get_future();
    m_reader = std::thread(&Link::run, this, shared_from_this());
}

bool Link::send(const std::vector<uint8_t>& message)
{
    if (m_ended.load())
        return false;
    // A silenced link drops the message but reports success, so the caller goes on as if it had
    // been sent.
    if (m_silent.load())
        return true;
    // Held for the whole message, so that the parts of two messages can't mix when a send is
    // split.
    std::lock_guard<std::mutex> lock(m_writeMutex);
    size_t done = 0;
    while (done < message.size()) {
        const ssize_t n = ::send(m_fd, message.data() + done, message.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // An error or send timeout may leave half a message on the wire, so the connection can't
        // be used further. The shutdown wakes the reader, which then ends the link with -14.
        if (n <= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

void Link::close()
{
    // Setting m_ended here makes a later endOnce return early, so a local close isn't reported
    // through m_onEnd.
    const bool first = !m_ended.exchange(true);
    m_stop.store(true);
    if (first) {
        // Tell the peer first; the link is ours to end.
        p2pwire::Writer w(p2pwire::Close);
        w.i32(0);
        const auto& msg = w.finish();
        if (!m_silent.load()) {
            std::lock_guard<std::mutex> lock(m_writeMutex);
            (void)::send(m_fd, msg.data(), msg.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
    }
    ::shutdown(m_fd, SHUT_RDWR);
    // On the reader itself (a callback ending its own link) there is nothing to wait for.
    if (onReaderThread())
        return;
    // Serialises concurrent closers. The first one joins or detaches the thread, and the next
    // finds it no longer joinable.
    std::lock_guard<std::mutex> lock(m_joinMutex);
    if (!m_reader.joinable())
        return;
    // The reader leaves its loop within 50 ms unless a callback holds it;
    // wait two seconds at most, then let it finish on its own (it keeps
    // the link alive while it runs).
    if (m_doneFuture.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
        m_reader.join();
    else
        m_reader.detach();
}

void Link::breakLink()
{
    ::shutdown(m_fd, SHUT_RDWR);
}

void Link::endOnce(int code)
{
    if (m_ended.exchange(true))
        return;
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_onEnd)
        m_onEnd(code);
}

void Link::run(std::shared_ptr<Link> self)
{
    ThreadCount counted;
    m_readerId.store(std::this_thread::get_id());
    std::vector<uint8_t> buf;
    size_t start = 0;
    int64_t lastRx = nowMs();
    uint8_t chunk[65536];
    while (!m_stop.load() && !m_ended.load()) {
        pollfd p{m_fd, POLLIN, 0};
        // The 50 ms timeout bounds how long the loop goes without checking the stop flags, the
        // ping time and the silence limit.
        const int r = ::poll(&p, 1, 50);
        const int64_t now = nowMs();
        if (m_pingMs > 0 && now - m_lastPing.load() >= m_pingMs) {
            m_lastPing.store(now);
            p2pwire::Writer w(p2pwire::Ping);
            send(w.finish());
        }
        if (r < 0 && errno != EINTR) {
            endOnce(-14);
            break;
        }
        if (r <= 0) {
            // Received bytes of any kind, pings included, reset lastRx. With a limit of 3000, a
            // link silent for 3001 ms ends with -20016.
            if (m_limitMs > 0 && now - lastRx > m_limitMs) {
                endOnce(-20016);
                break;
            }
            continue;
        }
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // Zero means the stream ended without a Close message. A shutdown from breakLink or a
        // failed send arrives here as well.
        if (n <= 0) {
            endOnce(-14);
            break;
        }
        lastRx = now;
        buf.insert(buf.end(), chunk, chunk + n);
        bool bad = false;
        // A message is a 4-byte length in host byte order, one kind byte and the body, and the
        // length covers kind and body. Length 9 means 8 body bytes and 13 bytes in total, so start
        // moves on by 13.
        while (buf.size() - start >= 5) {
            uint32_t len = 0;
            std::memcpy(&len, buf.data() + start, 4);
            // Checked before waiting for the rest, so a bad length can't make buf grow without
            // bound. Zero would also make len - 1 wrap around.
            if (len == 0 || len > p2pwire::kMaxMessage) {
                bad = true;
                break;
            }
            if (buf.size() - start < 4 + size_t(len))
                break;
            const uint8_t kind = buf[start + 4];
            p2pwire::Reader body(buf.data() + start + 5, len - 1);
            // start moves on before the callback, but buf isn't resized inside this loop, so the
            // body pointer stays valid while the callback runs.
            start += 4 + size_t(len);
            if (kind == p2pwire::Ping)
                continue;
            if (kind == p2pwire::Close) {
                endOnce(-20015);
                break;
            }
            if (m_onMessage && !m_onMessage(kind, body)) {
                bad = true;
                break;
            }
            // The callback may have closed the link; messages still buffered are then not
            // delivered.
            if (m_ended.load())
                break;
        }
        if (bad) {
            endOnce(-14);
            break;
        }
        // Consumed bytes are dropped at once when nothing is left over. Otherwise the remainder is
        // moved to the front only after more than 1 MiB is consumed, which avoids a copy on every
        // read.
        if (start > 0 && start == buf.size()) {
            buf.clear();
            start = 0;
        } else if (start > (1u << 20)) {
            buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(start));
            start = 0;
        }
    }
    // Releases whatever the callbacks captured, such as a reference back to the link's owner. It
    // happens before m_done is set, so a close that waited for the reader finds them gone.
    m_onMessage = nullptr;
    m_onEnd = nullptr;
    m_done.set_value();
    (void)self;
}

} // namespace p2pcore
