/*
 * Plays the device end of the peer-to-peer link: it accepts loopback TCP connections, answers the
 * hello and stream-start handshakes, and passes stream messages to a Handler. Each accepted link
 * gets a Session whose onMessage runs on that link's reader thread, while the send and open calls
 * come from other threads. The two meet in m_pending, the table of starting and running streams
 * guarded by m_mutex; openClient and openStream sleep on m_cv until onMessage stores the reply or
 * the session ends. Handler callbacks run with m_mutex released, so they may call back into the
 * session. Server owns the listening socket, the accept thread and the session list.
 */
#include "p2pdevice.h"

#include "p2pcore.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace p2pdevice {

using p2pwire::Nonce;
using p2pwire::Proof;
using p2pwire::Reader;
using p2pwire::Writer;

// One entry of m_pending, kept from the start request until the stream stops or its start fails.
// It is shared by pointer, so a waiting openClient can still read it after onMessage has erased
// the table entry.
struct Session::Pending
{
    // A stream being started, either by the client (we check its proof) or
    // by us (openClient, we prove and check the computer's answer).
    bool ours = false;
    bool selfAnswered = false;  // openStream: the computer answers without a challenge
    uint8_t channel = 0;
    std::string account;
    // Filled only for streams the client opens, and wiped as soon as its proof has been checked.
    // openClient keeps its password in a local copy instead.
    std::string password;
    Nonce initiator{};
    Nonce responder{};
    // Reported to the client in a successful StartResult; a failed one carries 0.
    uint32_t securityMode = 2;
    // Makes the device's own proof come out wrong although the client's was right, so the client
    // sees a failed peer check.
    bool badProof = false;
    bool gotChallenge = false;
    bool gotResult = false;
    // Valid once gotResult is set; negative values are error codes.
    int result = 0;
    Proof peerProof{};
    int32_t peerIndex = -1;     // the computer's AV index (its answer, or its client's proof)
    // Set when the handshake has succeeded. A client stream that is active ignores further proofs,
    // and clientIndex answers only for active ones.
    bool active = false;
};

Session::Session(int id, std::shared_ptr<p2pcore::Link> link, Handler* handler)
    : m_id(id), m_link(std::move(link)), m_handler(handler)
{
    p2pcore::counters().deviceSessions.fetch_add(1);
}

// Streams that never got as far as a proof still hold a password here, hence the wipe before the
// table goes.
Session::~Session()
{
    for (auto& p : m_pending)
        p2pwire::wipe(p.second->password);
    p2pcore::counters().deviceSessions.fetch_sub(1);
}

// m_open is not cleared when the session ends, so both flags are needed: open means the hello was
// answered and nothing has ended the link since.
bool Session::isOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open && !m_ended;
}

bool Session::send(const std::vector<uint8_t>& message)
{
    return m_link->send(message);
}

// A fullSize of 0 means the frame is complete and its own size is reported. With size 3000,
// fullSize 0 puts 3000 in the header, while fullSize 5000 tells the receiver that 2000 bytes are
// absent.
int Session::sendFrame(uint32_t stream, const P2PFrameInfo& info, const uint8_t* data, size_t size, uint8_t mark,
                       uint32_t fullSize)
{
    // The 64 bytes leave room for the header fields and the frame info in front of the data.
    if (size + 64 > p2pwire::kMaxMessage)
        return P2P_ER_INVALID_ARG;
    Writer w(p2pwire::Frame);
    w.u32(stream).u8(mark).u32(fullSize ? fullSize : static_cast<uint32_t>(size)).raw(&info, sizeof info);
    if (size)
        w.raw(data, size);
    return send(w.finish()) ? 0 : IOTC_ER_SESSION_UNUSABLE;
}

int Session::sendAudio(uint32_t stream, const P2PFrameInfo& info, const uint8_t* data, size_t size)
{
    if (size > 65536)
        return P2P_ER_INVALID_ARG;
    Writer w(p2pwire::Audio);
    w.u32(stream).raw(&info, sizeof info).raw(data, size);
    return send(w.finish()) ? 0 : IOTC_ER_SESSION_UNUSABLE;
}

// Accepts up to 4096 bytes inclusive, the same bound onMessage applies to incoming commands. Null
// data is fine only with size 0.
int Session::sendIoCtrl(uint32_t stream, uint32_t type, const uint8_t* data, size_t size)
{
    if (size > 4096 || (size && !data))
        return P2P_ER_INVALID_ARG;
    Writer w(p2pwire::IoCtrl);
    w.u32(stream).u32(type);
    if (size)
        w.raw(data, size);
    return send(w.finish()) ? 0 : IOTC_ER_SESSION_UNUSABLE;
}

// Opens a stream in the client role: request, challenge, proof, result, then a check of the
// computer's own proof. It blocks up to timeoutMs, and every failure after registration removes
// the entry from m_pending. The output pointers may be null and are written only on success.
int Session::openClient(uint8_t channel, const std::string& account, const std::string& password, int timeoutMs,
                        uint32_t* streamOut, int32_t* peerIndex)
{
    if (channel > 31 || account.size() > 255 || password.size() > 255)
        return P2P_ER_INVALID_ARG;
    // The replies arrive through onMessage on the reader thread, so waiting on that thread would
    // hold up the very message being waited for.
    if (m_link->onReaderThread())
        return P2P_ER_INVALID_ARG;
    auto p = std::make_shared<Pending>();
    p->ours = true;
    p->channel = channel;
    p->account = account;
    p->initiator = p2pwire::freshNonce();
    uint32_t stream = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open || m_ended)
            return IOTC_ER_SESSION_UNUSABLE;
        // The device bit keeps these ids apart from the client's, whose requests are rejected if
        // they carry it. Both kinds can therefore share m_pending.
        stream = p2pwire::kDeviceStreamBit | m_nextStream++;
        // Registered before the request goes out; a quick reply would otherwise find no entry and
        // be dropped.
        m_pending[stream] = p;
    }
    // Takes m_mutex itself, and std::mutex is not recursive, so callers must unlock first.
    auto forget = [&](int code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.erase(stream);
        return code;
    };
    Writer req(p2pwire::StartRequest);
    req.u32(stream).u8(channel).str(account).arr(p->initiator);
    if (!send(req.finish()))
        return forget(IOTC_ER_SESSION_UNUSABLE);
    // One deadline covers both waits. With timeoutMs 5000 and a challenge after 3000 ms, 2000 ms
    // are left for the result.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_cv.wait_until(lock, deadline, [&] { return p->gotChallenge || p->gotResult || m_ended; })) {
            lock.unlock();
            return forget(P2P_ER_TIMEOUT);
        }
        if (m_ended) {
            lock.unlock();
            return forget(IOTC_ER_SESSION_UNUSABLE);
        }
        // A result ahead of the challenge ends the attempt, since no proof has been exchanged. A
        // negative code is passed on; zero or above becomes P2P_ER_PEER_AUTH because the peer has
        // proved nothing.
        if (p->gotResult) {
            const int r = p->result < 0 ? p->result : P2P_ER_PEER_AUTH;
            lock.unlock();
            return forget(r);
        }
    }
    std::string pw = password;
    // Both nonces, the uid, the channel and the account enter the proof, so it fits this start
    // alone. The "client" and "device" labels keep one side's proof from serving as the other's.
    const Proof mine = p2pwire::proof(pw, "client", p->initiator, p->responder, m_uid, channel, account);
    Writer pr(p2pwire::StartProof);
    pr.u32(stream).arr(mine);
    if (!send(pr.finish())) {
        p2pwire::wipe(pw);
        return forget(IOTC_ER_SESSION_UNUSABLE);
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_until(lock, deadline, [&] { return p->gotResult || m_ended; })) {
        lock.unlock();
        p2pwire::wipe(pw);
        return forget(P2P_ER_TIMEOUT);
    }
    if (m_ended || p->result < 0) {
        const int r = m_ended ? IOTC_ER_SESSION_UNUSABLE : p->result;
        lock.unlock();
        p2pwire::wipe(pw);
        return forget(r);
    }
    const Proof expected = p2pwire::proof(pw, "device", p->initiator, p->responder, m_uid, channel, account);
    p2pwire::wipe(pw);
    // A result of 0 is not enough: the computer must also show that it knows the password. On a
    // mismatch it is told to stop the stream it believes is running.
    if (!p2pwire::sameProof(expected, p->peerProof)) {
        lock.unlock();
        stopStream(stream);
        return forget(P2P_ER_PEER_AUTH);
    }
    p->active = true;
    if (streamOut)
        *streamOut = stream;
    if (peerIndex)
        *peerIndex = p->peerIndex;
    return 0;
}

// Opens a stream that the computer answers directly, with an empty account and no challenge or
// proof. Only the result is awaited, and both outputs are mandatory.
int Session::openStream(uint8_t channel, int timeoutMs, uint32_t* streamOut, int32_t* peerIndex)
{
    if (channel > 31 || !streamOut || !peerIndex)
        return P2P_ER_INVALID_ARG;
    if (m_link->onReaderThread())
        return P2P_ER_INVALID_ARG;
    auto p = std::make_shared<Pending>();
    p->ours = true;
    p->selfAnswered = true;
    p->channel = channel;
    p->initiator = p2pwire::freshNonce();
    uint32_t stream = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_open || m_ended)
            return IOTC_ER_SESSION_UNUSABLE;
        stream = p2pwire::kDeviceStreamBit | m_nextStream++;
        m_pending[stream] = p;
    }
    auto forget = [&](int code) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.erase(stream);
        return code;
    };
    Writer req(p2pwire::StartRequest);
    req.u32(stream).u8(channel).str(std::string()).arr(p->initiator).u8(p2pwire::kStartAnsweredByClient);
    if (!send(req.finish()))
        return forget(IOTC_ER_SESSION_UNUSABLE);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_cv.wait_until(lock, deadline, [&] { return p->gotResult || m_ended; })) {
        // stopStream locks m_mutex and erases the entry itself, so the lock must go first and
        // forget is not needed.
        lock.unlock();
        // A late answer would open an index nobody uses: tell the computer to drop it.
        stopStream(stream);
        return P2P_ER_TIMEOUT;
    }
    // The answer must name an AV index. A result of 0 without one leaves peerIndex at -1 and is
    // reported as P2P_ER_PEER_AUTH.
    if (m_ended || p->result < 0 || p->peerIndex < 0) {
        const int r = m_ended ? IOTC_ER_SESSION_UNUSABLE : (p->result < 0 ? p->result : P2P_ER_PEER_AUTH);
        lock.unlock();
        return forget(r);
    }
    p->active = true;
    *streamOut = stream;
    *peerIndex = p->peerIndex;
    return 0;
}

// Gives -1 for an unknown stream, one this side opened, one still starting, or a client whose
// proof named no index.
int32_t Session::clientIndex(uint32_t stream) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_pending.find(stream);
    if (it == m_pending.end() || it->second->ours || !it->second->active)
        return -1;
    return it->second->peerIndex;
}

// Forgets the stream locally before telling the peer, so a reply that crosses with the stop finds
// no entry and is ignored. An unknown id is harmless here, but the message is still sent.
void Session::stopStream(uint32_t stream)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_pending.erase(stream);
    }
    Writer w(p2pwire::StreamStop);
    w.u32(stream);
    send(w.finish());
}

// Marks the session ended and wakes the openers before closing the link, so they return
// IOTC_ER_SESSION_UNUSABLE at once instead of sitting out their time-out. Link::close runs no end
// callback, so this path does not call onSessionClosed.
void Session::close()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_cv.notify_all();
    m_link->close();
}

// Imitates a network fault: sending is silenced first, then the link is broken. Unlike close(),
// the reader reports this end, which leads to onSessionClosed.
void Session::drop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
    }
    m_cv.notify_all();
    m_link->setSilent(true);
    m_link->breakLink();
}

bool Session::sendRaw(const std::vector<uint8_t>& bytes)
{
    return send(bytes);
}

void Session::setKeepAliveStopped(bool stopped)
{
    m_link->setSilent(stopped);
}

void Session::setReadStopped(bool stopped)
{
    m_link->setReadPaused(stopped);
}

// Handles one message on the reader thread. Returning false declares it malformed and ends the
// link; returning true also covers messages that are well formed but ignored, such as those for
// unknown streams.
bool Session::onMessage(uint8_t kind, const uint8_t* data, size_t size)
{
    Reader r(data, size);
    SessionPtr self = shared_from_this();
    switch (kind) {
    case p2pwire::Hello: {
        r.u16();
        const std::string uid = r.str(64);
        if (!r.ok())
            return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only the first hello counts. The uid is part of every proof, so it must not change
            // once set.
            if (m_open || !m_uid.empty())
                return true;
            m_uid = uid;
        }
        const HelloAnswer a = m_handler->onHello(uid);
        // No reply is sent and m_open stays false, so later start requests on this link are
        // ignored too.
        if (a.action == HelloAnswer::Hang)
            return true;
        if (a.action == HelloAnswer::Refuse) {
            Writer w(p2pwire::HelloRefused);
            w.i32(P2P_ER_CONNECT_FAILED);
            send(w.finish());
            m_link->close();
            return true;
        }
        Writer w(p2pwire::HelloOk);
        w.u16(p2pwire::kVersion).str(a.replyUid.empty() ? uid : a.replyUid).u8(a.mode).u32(a.version).u32(a.nat);
        {
            // Opened before the handler hears of it, so isOpen() is already true inside
            // onSessionOpened. That call comes after HelloOk, which puts whatever the handler
            // sends from it behind the answer.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        send(w.finish());
        m_handler->onSessionOpened(self);
        return true;
    }
    case p2pwire::StartRequest: {
        const uint32_t stream = r.u32();
        const uint8_t channel = r.u8();
        const std::string account = r.str(255);
        const Nonce ni = r.arr<p2pwire::kNonceSize>();
        // Channels run from 0 to 31, and ids with the device bit belong to streams opened from
        // this side.
        if (!r.ok() || channel > 31 || (stream & p2pwire::kDeviceStreamBit))
            return false;
        if (!isOpen())
            return true;
        StartAnswer a = m_handler->onClientStart(self, channel, account);
        if (a.action == StartAnswer::Hang) {
            p2pwire::wipe(a.password);
            return true;
        }
        if (a.action == StartAnswer::Refuse) {
            p2pwire::wipe(a.password);
            Writer w(p2pwire::StartResult);
            w.u32(stream).i32(a.refuseCode).u32(0).arr(Proof{});
            send(w.finish());
            // The handler learns of refused starts as well, with false as the last argument.
            m_handler->onClientStarted(self, stream, channel, account, false);
            return true;
        }
        auto p = std::make_shared<Pending>();
        p->channel = channel;
        p->account = account;
        p->password = a.password;
        p2pwire::wipe(a.password);
        p->initiator = ni;
        p->responder = p2pwire::freshNonce();
        p->securityMode = a.securityMode;
        p->badProof = a.badProof;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Running streams stay in the table, so the limit of 64 counts them along with those
            // still starting. A request beyond it gets no answer.
            if (m_pending.size() >= 64)
                return true;
            // A repeated request for the same id starts over with fresh nonces, so a proof made
            // for the earlier challenge no longer matches.
            auto old = m_pending.find(stream);
            if (old != m_pending.end())
                p2pwire::wipe(old->second->password);
            m_pending[stream] = p;
        }
        Writer w(p2pwire::StartChallenge);
        w.u32(stream).arr(p->responder);
        send(w.finish());
        return true;
    }
    case p2pwire::StartProof: {
        const uint32_t stream = r.u32();
        const Proof given = r.arr<p2pwire::kProofSize>();
        if (!r.ok())
            return false;
        const int32_t clientIndex = r.left() >= 4 ? r.i32() : -1; // version 2 names the computer's index
        std::shared_ptr<Pending> p;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_pending.find(stream);
            // Only a client stream still waiting for its proof qualifies; a second proof for a
            // running stream is ignored.
            if (it == m_pending.end() || it->second->ours || it->second->active)
                return true;
            p = it->second;
        }
        const Proof expected =
            p2pwire::proof(p->password, "client", p->initiator, p->responder, m_uid, p->channel, p->account);
        const bool ok = p2pwire::sameProof(expected, given);
        Proof answer{};
        if (ok) {
            answer = p2pwire::proof(p->password, "device", p->initiator, p->responder, m_uid, p->channel, p->account);
            // XOR with a non-zero value always changes the byte, for example 0x10 becomes 0x4a, so
            // the client's comparison must fail.
            if (p->badProof)
                answer[0] ^= 0x5a;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Both proofs have been computed by now, so the password is no longer needed. After a
            // wrong proof the entry goes too, and the client has to begin again with a new
            // StartRequest.
            p2pwire::wipe(p->password);
            if (ok) {
                p->active = true;
                p->peerIndex = clientIndex;
            } else
                m_pending.erase(stream);
        }
        Writer w(p2pwire::StartResult);
        w.u32(stream).i32(ok ? 0 : AV_ER_WRONG_VIEWACCorPWD).u32(ok ? p->securityMode : 0).arr(answer);
        send(w.finish());
        // Called after StartResult is sent, so frames the handler starts from here reach the
        // client behind the result.
        m_handler->onClientStarted(self, stream, p->channel, p->account, ok);
        return true;
    }
    // Replies to streams opened from this side. The reader thread only stores the values and wakes
    // the waiter; openClient and openStream judge them.
    case p2pwire::StartChallenge:
    case p2pwire::StartResult: {
        const uint32_t stream = r.u32();
        Nonce nr{};
        int result = 0;
        Proof pp{};
        int32_t peerIndex = -1;
        if (kind == p2pwire::StartChallenge) {
            nr = r.arr<p2pwire::kNonceSize>();
        } else {
            result = r.i32();
            r.u32();
            pp = r.arr<p2pwire::kProofSize>();
            // The index is an optional tail: an answer without it is still valid and leaves -1.
            if (r.ok() && r.left() >= 4)
                peerIndex = r.i32();
        }
        if (!r.ok())
            return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_pending.find(stream);
            if (it == m_pending.end() || !it->second->ours)
                return true;
            // openStream never waits for a challenge, so one sent for its stream is dropped.
            if (kind == p2pwire::StartChallenge && it->second->selfAnswered)
                return true;
            if (kind == p2pwire::StartChallenge) {
                it->second->responder = nr;
                it->second->gotChallenge = true;
            } else {
                it->second->result = result;
                it->second->peerProof = pp;
                it->second->peerIndex = peerIndex;
                it->second->gotResult = true;
            }
        }
        m_cv.notify_all();
        return true;
    }
    case p2pwire::StreamStop: {
        const uint32_t stream = r.u32();
        if (!r.ok())
            return false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto it = m_pending.find(stream);
            if (it != m_pending.end()) {
                p2pwire::wipe(it->second->password);
                m_pending.erase(it);
            }
        }
        // Reported even if the id was not in the table, so the handler must cope with stops for
        // streams it does not know.
        m_handler->onStreamStopped(self, stream);
        return true;
    }
    case p2pwire::ChannelOff: {
        const uint8_t channel = r.u8();
        if (!r.ok())
            return false;
        // m_pending is left alone here: the channel's streams keep their entries until they are
        // stopped one by one.
        m_handler->onChannelOff(self, channel);
        return true;
    }
    case p2pwire::IoCtrl: {
        const uint32_t stream = r.u32();
        const uint32_t type = r.u32();
        // The id is passed on without a look at m_pending, so it is for the handler to decide what
        // an unknown stream means.
        if (!r.ok() || r.left() > 4096)
            return false;
        m_handler->onIoCtrl(self, stream, type, r.rest(), r.left());
        return true;
    }
    case p2pwire::Audio: {
        const uint32_t stream = r.u32();
        P2PFrameInfo info{};
        r.raw(&info, sizeof info);
        if (!r.ok())
            return false;
        m_handler->onAudio(self, stream, info, r.rest(), r.left());
        return true;
    }
    default:
        return true; // unknown kinds are skipped
    }
}

Server::Server(Handler* handler) : m_handler(handler) {}

Server::~Server()
{
    stop();
}

// Binds, listens and starts the accept thread. A non-negative m_fd marks a running server, and
// m_stopMutex keeps this from overlapping with stop(). After stop() it may be called again.
bool Server::listen(const std::string& host, int port, std::string* error)
{
    std::lock_guard<std::mutex> stopLock(m_stopMutex);
    if (m_fd >= 0) {
        if (error)
            *error = "the server listens already";
        return false;
    }
    in_addr a{};
    if (::inet_pton(AF_INET, host.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127) {
        if (error)
            *error = "listen address must be a 127.0.0.0/8 literal: " + host;
        return false;
    }
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr = a;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // A failed socket() ends up here too, because bind rejects the descriptor -1.
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(m_fd, 64) != 0) {
        if (error)
            *error = "cannot listen on " + host + ":" + std::to_string(port);
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    // With port 0 the system picks a free port, so the real number is read back from the socket.
    socklen_t len = sizeof sa;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
    m_port = ntohs(sa.sin_port);
    // Must be cleared before the thread starts; after an earlier stop() the loop would otherwise
    // exit at once.
    m_stop.store(false);
    p2pcore::counters().deviceServers.fetch_add(1);
    m_accept = std::thread(&Server::acceptLoop, this);
    return true;
}

void Server::acceptLoop()
{
    p2pcore::ThreadCount counted;
    while (!m_stop.load()) {
        pollfd p{m_fd, POLLIN, 0};
        // The 50 ms limit lets the loop notice m_stop without a connection arriving, which bounds
        // how long stop() waits for it.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // Ended sessions are cleared before the count, so they do not use up places under the
        // limit of 256.
        prune();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_sessions.size() >= 256) {
                // A bounded number of links per server; the client sees a closed link.
                ::close(fd);
                continue;
            }
        }
        p2pcore::prepareSocket(fd);
        auto link = p2pcore::Link::create(fd);
        SessionPtr s;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            s.reset(new Session(m_nextId++, link, m_handler));
            m_sessions.push_back(s);
        }
        // The session holds the link and the link holds these callbacks. A strong pointer in them
        // would close a cycle and neither would be freed.
        std::weak_ptr<Session> weak = s;
        Handler* handler = m_handler;
        link->start(
            [weak](uint8_t kind, Reader& body) {
                auto self = weak.lock();
                return self ? self->onMessage(kind, body.rest(), body.left()) : true;
            },
            [weak, handler](int code) {
                auto self = weak.lock();
                if (!self)
                    return;
                {
                    // Set under the lock and followed by a notify, so an opener cannot miss the
                    // end between testing its condition and going to sleep.
                    std::lock_guard<std::mutex> lock(self->m_mutex);
                    self->m_ended = true;
                }
                self->m_cv.notify_all();
                handler->onSessionClosed(self, code);
            });
    }
}

// Runs only when a new connection arrives, so an ended session stays listed until then or until
// stop(). Joining happens after m_mutex is released, because a reader may still be in a callback
// that calls sessions().
void Server::prune()
{
    std::vector<SessionPtr> ended;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_sessions.begin(); it != m_sessions.end();) {
            if ((*it)->m_link->isEnded()) {
                ended.push_back(*it);
                it = m_sessions.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& s : ended)
        s->m_link->closeAndJoin();
}

// Does nothing if the server is not listening. The accept thread is joined first, so no session
// can be added while the list is emptied and the socket is not closed under its poll.
void Server::stop()
{
    std::lock_guard<std::mutex> stopLock(m_stopMutex);
    if (m_fd < 0)
        return;
    m_stop.store(true);
    if (m_accept.joinable())
        m_accept.join();
    ::close(m_fd);
    m_fd = -1;
    std::vector<SessionPtr> all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        all.swap(m_sessions);
    }
    // Each session is marked ended and its openers are woken before the join, so a thread blocked
    // in openClient or openStream returns without waiting for its deadline.
    for (auto& s : all) {
        {
            std::lock_guard<std::mutex> lock(s->m_mutex);
            s->m_ended = true;
        }
        s->m_cv.notify_all();
        s->m_link->closeAndJoin();
    }
    all.clear();
    p2pcore::counters().deviceServers.fetch_sub(1);
}

// Returns a copy whose shared pointers keep the sessions alive after the lock is gone. Some may
// have ended already, so isOpen() tells which are usable.
std::vector<SessionPtr> Server::sessions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sessions;
}

} // namespace p2pdevice
