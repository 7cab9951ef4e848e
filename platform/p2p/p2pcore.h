#pragma once
// Shared internals of the stand-in: counters, settings, failure injection and
// the TCP link that carries one session.

#include "p2pwire.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Returns the pending "fail next" result of the named function, if any.
#define P2P_FAIL_NEXT(name)                                                                                  \
    do {                                                                                                     \
        int injected_ = 0;                                                                                   \
        if (p2pcore::takeFailure(name, &injected_))                                                          \
            return injected_;                                                                                \
    } while (0)

namespace p2pcore {

struct Counters
{
    std::atomic<int> sessions{0}, channels{0}, avClients{0}, avServers{0}, links{0}, threads{0},
        deviceSessions{0}, deviceServers{0};
    std::atomic<int64_t> queueDrops{0};
};
Counters& counters();

struct Settings
{
    std::atomic<int> pingMs{1000}, limitMs{5000}, connectTimeoutMs{60000}, maxSessions{256}, maxIndexes{200};
};
Settings& settings();

// Consumes one pending "fail next" of the function. Thread-safe.
bool takeFailure(const char* function, int* result);
// Directory file in use: the test override, else $P2P_DIRECTORY_FILE. Thread-safe.
std::string directoryFile();
void setDirectoryFile(const char* path);
void resetFailures();
void addFailure(const char* function, int result, int count);

// Directory look-up: 0 and host/port, or a negative code. Called from any thread.
int lookupDirectory(const std::string& uid, std::string* host, int* port);
// Called from any thread.
bool validUid(const char* uid);

// Counts a running transport thread for its lifetime.
struct ThreadCount
{
    ThreadCount() { counters().threads.fetch_add(1); }
    ~ThreadCount() { counters().threads.fetch_sub(1); }
};

int64_t nowMs();

// One TCP link. A reader thread parses messages, sends keep-alive pings and
// watches for silence; writes are serialised and may come from any thread.
class Link : public std::enable_shared_from_this<Link>
{
public:
    // Returns false for a malformed message, which ends the link (-14).
    using MessageFn = std::function<bool(uint8_t kind, p2pwire::Reader& body)>;
    // Called once on the reader thread when the peer or the network ends the link.
    using EndFn = std::function<void(int code)>;

    static std::shared_ptr<Link> create(int fd);
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    void start(MessageFn onMessage, EndFn onEnd);
    // Called from any thread. False when the link is broken.
    bool send(const std::vector<uint8_t>& message);
    enum class SendResult { Sent, TimedOut, Cancelled, Broken };
    // Sends within timeoutMs, or gives up once `cancel` is set and wakeSenders() is called. When it
    // gives up (TimedOut, Cancelled) nothing of the message went out and the link stays usable; a
    // message once begun is finished within the link's own send bound. Called from any thread.
    SendResult sendWithin(const std::vector<uint8_t>& message, int timeoutMs, const std::atomic<bool>& cancel);
    // Makes the senders waiting in sendWithin look at their cancel flag. Called from any thread.
    void wakeSenders();
    // Local end: no EndFn; waits for the reader unless called on it. Called from any thread.
    void close();
    // As close(), but waits for the reader however long its callback takes. Called from any thread.
    void closeAndJoin();
    // Abrupt end as a network fault would (the reader reports -14). Called from any thread.
    void breakLink();
    // Stops sending anything, keep-alive included. Called from any thread.
    void setSilent(bool silent) { m_silent.store(silent); }
    // Stops reading from the peer (its sends back up); keep-alives still go out. Called from any thread.
    void setReadPaused(bool paused) { m_readPaused.store(paused); }
    // Called from any thread.
    bool isEnded() const { return m_ended.load(); }
    bool onReaderThread() const { return std::this_thread::get_id() == m_readerId.load(); }

private:
    explicit Link(int fd);
    void run(std::shared_ptr<Link> self);
    void endOnce(int code);
    void closeLink(bool waitForever);
    // The write slot: one writer at a time, so messages never interleave.
    void takeSlot();
    void releaseSlot();
    // Writes the rest of a begun message with the socket's own time-out; false breaks the link.
    bool writeAll(const uint8_t* data, size_t size);

    int m_fd;
    int m_wakeFd;                       // eventfd that wakes a sender waiting for room
    MessageFn m_onMessage;
    EndFn m_onEnd;
    std::mutex m_slotMutex;
    std::condition_variable m_slotCv;
    bool m_writing = false;
    std::thread m_reader;
    std::mutex m_joinMutex;             // one closer joins the reader
    std::promise<void> m_done;          // set when the reader has left its loop
    std::future<void> m_doneFuture;
    std::atomic<std::thread::id> m_readerId{};
    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_silent{false};
    std::atomic<bool> m_readPaused{false};
    std::atomic<int64_t> m_lastPing{0};
    int m_pingMs;
    int m_limitMs;
};

// Sets the socket options every link uses (no delay, send time-out).
void prepareSocket(int fd);

} // namespace p2pcore
