#pragma once
// Device side of the P2P layer: a camera that listens on a loopback port,
// answers sessions by UID, checks password proofs, sends frames and IOCtrls
// and receives IOCtrls and talk-back audio. Free of Qt.

#include "p2papi.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace p2pcore {
class Link;
}

namespace p2pdevice {

struct HelloAnswer
{
    enum Action { Accept, Refuse, Hang } action = Accept;
    std::string replyUid;   // empty: the UID asked for
    uint8_t mode = 2;       // 0 P2P, 1 relay, 2 LAN
    uint32_t version = 0;
    uint32_t nat = 0;
};

struct StartAnswer
{
    enum Action { Check, Refuse, Hang } action = Check;
    std::string password;                   // the client's proof is checked against it
    int refuseCode = P2P_ER_CHANNEL_REFUSED;
    uint32_t securityMode = 2;
    bool badProof = false;                  // answer with a proof that does not match
};

class Session;
using SessionPtr = std::shared_ptr<Session>;

// Callbacks of a device server. Every one is called on the session's link
// thread; none may block on that same session (openClient, for instance).
class Handler
{
public:
    virtual ~Handler() = default;
    virtual HelloAnswer onHello(const std::string& uid) = 0;
    virtual void onSessionOpened(const SessionPtr&) {}
    virtual StartAnswer onClientStart(const SessionPtr&, uint8_t channel, const std::string& account) = 0;
    virtual void onClientStarted(const SessionPtr&, uint32_t, uint8_t, const std::string&, bool) {}
    virtual void onIoCtrl(const SessionPtr&, uint32_t, uint32_t, const uint8_t*, size_t) {}
    virtual void onAudio(const SessionPtr&, uint32_t, const P2PFrameInfo&, const uint8_t*, size_t) {}
    virtual void onStreamStopped(const SessionPtr&, uint32_t) {}
    virtual void onChannelOff(const SessionPtr&, uint8_t) {}
    // The client or the network ended the session (-20015 client close, -14, -20016).
    virtual void onSessionClosed(const SessionPtr&, int) {}
};

class Session : public std::enable_shared_from_this<Session>
{
public:
    ~Session();
    // Called from any thread (fixed at construction).
    const std::string& uid() const { return m_uid; }
    // Called from any thread (fixed at construction).
    int id() const { return m_id; }
    bool isOpen() const;

    // Called from any thread. Negative on a closed link.
    int sendFrame(uint32_t stream, const P2PFrameInfo& info, const uint8_t* data, size_t size, uint8_t mark = 0,
                  uint32_t fullSize = 0);
    int sendAudio(uint32_t stream, const P2PFrameInfo& info, const uint8_t* data, size_t size);
    int sendIoCtrl(uint32_t stream, uint32_t type, const uint8_t* data, size_t size); // at most 4096 bytes
    // Opens an AV client to the computer's AV server on `channel`; returns 0
    // with the stream and the AV index the computer answered with (for reply
    // payloads), -20009 when the computer refuses the password, or another
    // negative code. Blocks up to timeoutMs. Called from any thread but the link's.
    int openClient(uint8_t channel, const std::string& account, const std::string& password, int timeoutMs,
                   uint32_t* stream, int32_t* peerIndex = nullptr);
    // Opens a stream that the computer's side answers by itself (no call of
    // the computer waits for it, no password proof: the session is already
    // proven by the computer's AV clients). Returns 0 with the stream and the
    // computer's fresh AV index for it, or a negative code (a version-1
    // computer never answers: P2P_ER_TIMEOUT). Blocks up to timeoutMs. Called
    // from any thread but the link's.
    int openStream(uint8_t channel, int timeoutMs, uint32_t* stream, int32_t* peerIndex);
    // The computer's AV index of an accepted client stream, as its proof
    // named it (version 2), or -1. Called from any thread.
    int32_t clientIndex(uint32_t stream) const;
    void stopStream(uint32_t stream);   // called from any thread
    void close();                       // closed by the camera; called from any thread
    void drop();                        // link dropped without a word; called from any thread
    // Writes the bytes as they are, between two messages: a broken camera's garbage. Called from any thread.
    bool sendRaw(const std::vector<uint8_t>& bytes);
    void setKeepAliveStopped(bool stopped); // nothing more is sent; called from any thread
    void setReadStopped(bool stopped);      // nothing more is read (the computer's sends back up); any thread

private:
    friend class Server;
    struct Pending;
    Session(int id, std::shared_ptr<p2pcore::Link> link, Handler* handler);
    bool onMessage(uint8_t kind, const uint8_t* body, size_t size);
    bool send(const std::vector<uint8_t>& message);

    const int m_id;
    std::shared_ptr<p2pcore::Link> m_link;
    Handler* m_handler;
    std::string m_uid;
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
    bool m_ended = false;
    uint32_t m_nextStream = 1;
    std::map<uint32_t, std::shared_ptr<Pending>> m_pending;
};

class Server
{
public:
    explicit Server(Handler* handler);
    ~Server();
    // host must be a 127.0.0.0/8 literal; port 0 picks a free one.
    bool listen(const std::string& host, int port, std::string* error);
    int port() const { return m_port; }
    // Ends every session and joins every thread, link readers included (a
    // callback running on one is waited for). Safe to call again and from
    // several threads at once: every caller returns once the server is down.
    // Called from any thread.
    void stop();
    std::vector<SessionPtr> sessions() const; // called from any thread

private:
    void acceptLoop();
    void prune();

    Handler* m_handler;
    std::mutex m_stopMutex;             // one listen or stop at a time
    int m_fd = -1;
    int m_port = 0;
    std::thread m_accept;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<SessionPtr> m_sessions;
    int m_nextId = 1;
};

// Directory file upkeep: lines "UID host port", changed under "<file>.lock",
// written to a temporary file and renamed.
bool addDirectoryEntries(const std::string& path, const std::vector<std::string>& uids, const std::string& host,
                         int port, std::string* error);
bool removeDirectoryEntries(const std::string& path, const std::vector<std::string>& uids, int port,
                            std::string* error);

} // namespace p2pdevice
