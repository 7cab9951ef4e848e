/*
 * Carries length-prefixed messages over one connected TCP socket. Link::start gives the link a
 * reader thread that polls the socket, cuts the received bytes into messages and passes them to
 * the message callback, while senders on other threads take turns through a single write slot. The
 * first side to set m_ended decides how the link ends: a local close sends a Close message and
 * stays quiet, an end found by the reader is reported through the end callback. The process-wide
 * counters, settings, planned failures and directory path kept here have their own mutex or are
 * function-local statics.
 */
#include "p2pcore.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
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

// Uses up one planned failure. After addFailure(f, -5, 2) the next two calls for f return true
// with -5 in *result, the second erases the entry, and the third returns false and leaves *result
// alone.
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

// A new plan replaces the earlier one for that function, it does not add to its count. A count of
// zero or less removes the plan.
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

// An override wins over the environment even when it is empty. Passing null to setDirectoryFile
// makes the environment variable count again.
std::string directoryFile()
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    if (g_hasDirectoryOverride)
        return g_directoryOverride;
    const char* env = std::getenv("P2P_DIRECTORY_FILE");
    return env ? std::string(env) : std::string();
}

void setDirectoryFile(const char* path)
{
    std::lock_guard<std::mutex> lock(g_controlMutex);
    g_hasDirectoryOverride = path != nullptr;
    g_directoryOverride = path ? path : "";
}

// The steady clock does not jump when the system time is set, so ping intervals and silence limits
// stay right.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Small messages go out at once instead of waiting to be merged. The send timeout makes a blocking
// send fail when the peer takes nothing, and writeAll then treats the link as broken.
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

// The ping and silence times are read once here, so a later change of the settings reaches new
// links only.
Link::Link(int fd)
    : m_fd(fd), m_wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), m_pingMs(settings().pingMs.load()),
      m_limitMs(settings().limitMs.load())
{
    counters().links.fetch_add(1);
}

Link::~Link()
{
    m_stop.store(true);
    ::shutdown(m_fd, SHUT_RDWR);
    // The reader holds a shared pointer to its link, so the last reference can go away on the
    // reader thread itself. A thread cannot join itself, hence the detach in that case. The socket
    // is closed after this step, so a joined reader never polls a reused descriptor.
    std::lock_guard<std::mutex> lock(m_joinMutex);
    if (m_reader.joinable()) {
        if (m_reader.get_id() == std::this_thread::get_id())
            m_reader.detach();
        else
            m_reader.join();
    }
    ::close(m_fd);
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    counters().links.fetch_sub(1);
}

void Link::start(MessageFn onMessage, EndFn onEnd)
{
    // The callbacks must be in place before the thread starts. The link must be owned by a shared
    // pointer, and start may be called once, because the promise gives out its future only once.
    m_onMessage = std::move(onMessage);
    m_onEnd = std::move(onEnd);
    m_lastPing.store(nowMs());
    std::lock_guard<std::mutex> lock(m_joinMutex);
    m_doneFuture = m_done.get_future();
    m_reader = std::thread(&Link::run, this, shared_from_this());
}

void Link::takeSlot()
{
    std::unique_lock<std::mutex> lock(m_slotMutex);
    // A flag marks the writer instead of a held mutex, so that sendWithin can wait for its turn
    // with a deadline and a cancel.
    m_slotCv.wait(lock, [&] { return !m_writing; });
    m_writing = true;
}

void Link::releaseSlot()
{
    {
        std::lock_guard<std::mutex> lock(m_slotMutex);
        m_writing = false;
    }
    m_slotCv.notify_all();
}

bool Link::writeAll(const uint8_t* data, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::send(m_fd, data + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        // Part of a message may already be out, and the peer could not find the next boundary. The
        // socket is therefore shut down, which the reader notices and reports.
        if (n <= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool Link::send(const std::vector<uint8_t>& message)
{
    if (m_ended.load())
        return false;
    // A silent link reports success without writing, so callers go on as if the peer had been sent
    // the message.
    if (m_silent.load())
        return true;
    takeSlot();
    const bool ok = writeAll(message.data(), message.size());
    releaseSlot();
    return ok;
}

Link::SendResult Link::sendWithin(const std::vector<uint8_t>& message, int timeoutMs,
                                  const std::atomic<bool>& cancel)
{
    using Clock = std::chrono::steady_clock;
    if (m_ended.load())
        return SendResult::Broken;
    if (m_silent.load())
        return SendResult::Sent;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock<std::mutex> lock(m_slotMutex);
        if (!m_slotCv.wait_until(lock, deadline, [&] { return !m_writing || cancel.load(); }))
            return SendResult::TimedOut;
        // The slot is not taken yet at this point, so leaving here needs no release.
        if (cancel.load())
            return SendResult::Cancelled;
        m_writing = true;
    }
    // From here on the slot is given back on whichever return is taken.
    struct Slot
    {
        Link* link;
        ~Slot() { link->releaseSlot(); }
    } slot{this};
    // Wait for room before the first byte, so that giving up leaves the framing intact.
    for (;;) {
        if (cancel.load())
            return SendResult::Cancelled;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return SendResult::TimedOut;
        pollfd p[2] = {{m_fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
        // The wait is cut to 50 ms, so a cancel is noticed even when the link has no wake
        // descriptor.
        const int r = ::poll(p, m_wakeFd >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left, 50)));
        if (r < 0 && errno != EINTR) {
            ::shutdown(m_fd, SHUT_RDWR);
            return SendResult::Broken;
        }
        if (r <= 0)
            continue;
        if (p[1].revents & POLLIN) {
            // Reading resets the event counter. Left as it is, it would make the following polls
            // return at once.
            uint64_t count = 0;
            (void)!::read(m_wakeFd, &count, sizeof count);
        }
        if (p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            ::shutdown(m_fd, SHUT_RDWR);
            return SendResult::Broken;
        }
        if (!(p[0].revents & POLLOUT))
            continue;
        const ssize_t n = ::send(m_fd, message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0) {
            ::shutdown(m_fd, SHUT_RDWR);
            return SendResult::Broken;
        }
        // Once some bytes are out, the rest must follow, whatever the deadline or cancel says. If
        // 1000 of 5000 bytes were taken, writeAll sends the other 4000.
        const size_t done = static_cast<size_t>(n);
        if (done == message.size())
            return SendResult::Sent;
        return writeAll(message.data() + done, message.size() - done) ? SendResult::Sent : SendResult::Broken;
    }
}

void Link::wakeSenders()
{
    {
        // The cancel flag is set without this mutex. Taking it once makes sure that a sender which
        // has just seen the flag unset is already asleep when the notify comes, so the wake-up is
        // not lost.
        std::lock_guard<std::mutex> lock(m_slotMutex);
    }
    m_slotCv.notify_all();
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        (void)!::write(m_wakeFd, &one, sizeof one);
    }
}

void Link::close()
{
    closeLink(false);
}

void Link::closeAndJoin()
{
    closeLink(true);
}

void Link::closeLink(bool waitForever)
{
    // Setting m_ended here first keeps endOnce from calling the end callback, so a local close is
    // not reported back.
    const bool first = !m_ended.exchange(true);
    m_stop.store(true);
    wakeSenders();
    if (first) {
        // Tell the peer first; the link is ours to end.
        p2pwire::Writer w(p2pwire::Close);
        w.i32(0);
        const auto& msg = w.finish();
        if (!m_silent.load()) {
            // Waiting for the slot keeps the Close message from landing in the middle of another
            // one.
            takeSlot();
            (void)::send(m_fd, msg.data(), msg.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            releaseSlot();
        }
    }
    ::shutdown(m_fd, SHUT_RDWR);
    // On the reader itself (a callback ending its own link) there is nothing to wait for.
    if (onReaderThread())
        return;
    std::lock_guard<std::mutex> lock(m_joinMutex);
    if (!m_reader.joinable())
        return;
    // The reader leaves its loop within 50 ms unless a callback holds it.
    // A plain close waits two seconds at most, then lets it finish on its
    // own (it keeps the link alive while it runs).
    if (waitForever || m_doneFuture.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
        m_reader.join();
    else
        m_reader.detach();
}

// Leaves m_ended unset, so the reader finds the dead socket and reports the end as a network
// failure.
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
        const bool paused = m_readPaused.load();
        // With no events asked for, poll still reports errors and hang-ups, while unread data
        // stays in the kernel and backs the peer up.
        pollfd p{m_fd, static_cast<short>(paused ? 0 : POLLIN), 0};
        const int r = ::poll(&p, 1, 50);
        const int64_t now = nowMs();
        // A pause must not count as silence of the peer.
        if (paused)
            lastRx = now;
        if (m_pingMs > 0 && now - m_lastPing.load() >= m_pingMs) {
            m_lastPing.store(now);
            p2pwire::Writer w(p2pwire::Ping);
            send(w.finish());
        }
        if (r < 0 && errno != EINTR) {
            endOnce(-14);
            break;
        }
        if (paused) {
            if (r > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                endOnce(-14);
                break;
            }
            continue;
        }
        if (r <= 0) {
            if (m_limitMs > 0 && now - lastRx > m_limitMs) {
                endOnce(-20016);
                break;
            }
            continue;
        }
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            endOnce(-14);
            break;
        }
        lastRx = now;
        buf.insert(buf.end(), chunk, chunk + n);
        bool bad = false;
        // Five bytes are the length and the kind. The length counts the kind but not itself: a
        // body of 8 bytes has length 9 and takes 13 bytes in the buffer.
        while (buf.size() - start >= 5) {
            uint32_t len = 0;
            std::memcpy(&len, buf.data() + start, 4);
            if (len == 0 || len > p2pwire::kMaxMessage) {
                bad = true;
                break;
            }
            if (buf.size() - start < 4 + size_t(len))
                break;
            const uint8_t kind = buf[start + 4];
            // The reader points into buf, which is changed later, so a callback must copy what it
            // wants to keep.
            p2pwire::Reader body(buf.data() + start + 5, len - 1);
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
            if (m_ended.load())
                break;
        }
        if (bad) {
            endOnce(-14);
            break;
        }
        // Erasing the front after each message would move the remaining bytes every time. The
        // buffer is reset when fully used, and shifted only after more than 1 MiB has been
        // consumed.
        if (start > 0 && start == buf.size()) {
            buf.clear();
            start = 0;
        } else if (start > (1u << 20)) {
            buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(start));
            start = 0;
        }
    }
    // Dropping the callbacks on the thread that calls them frees what they captured before the
    // waiting closer is told that the reader is done.
    m_onMessage = nullptr;
    m_onEnd = nullptr;
    m_done.set_value();
    (void)self;
}

} // namespace p2pcore
