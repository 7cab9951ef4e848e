// Set-up, IOTC sessions and the test controls.
#include "p2pclient.h"
#include "p2ptestcontrol.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace p2pclient;
using p2pcore::counters;
using p2pcore::settings;

namespace p2pclient {

// One State serves the whole process. Its mutex guards the session and index tables as well as the
// fields of the sessions and indexes in them, and its condition variable is notified after changes
// to them.
State& state()
{
    static State s;
    return s;
}

// Declared ahead because answerStreamLocked needs it, while its definition needs the allocate
// template further down.
int allocateIndexLocked();

} // namespace p2pclient

namespace {

int writeLogAttr(const char* function, const P2PLogAttr* attr, const char* module)
{
    P2P_FAIL_NEXT(function);
    // The size field must match exactly, so a caller built with another layout of the structure is
    // turned away before its fields are read.
    if (!attr || attr->cbSize != sizeof(P2PLogAttr) || !attr->path || !*attr->path)
        return P2P_ER_INVALID_ARG;
    // The SDK keeps its own log; the folder is created when missing.
    std::string path(attr->path);
    // For "/a/b/c.log" this makes "/a" and then "/a/b". The search starts at position 1 to skip
    // the leading slash. Results are ignored because a folder may exist already, and a real
    // failure shows when the file is opened.
    for (size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        ::mkdir(path.substr(0, pos).c_str(), 0700);
    FILE* f = std::fopen(attr->path, "a");
    if (!f)
        return P2P_ER_INVALID_ARG;
    std::fprintf(f, "[%s] log started, level %u, max %lld bytes, %d file(s)\n", module, attr->logLevel,
                 static_cast<long long>(attr->maxFileSize), attr->maxFileCount);
    std::fclose(f);
    return 0;
}

// Marks the session ended and every AV index on it. Lock held.
void endSessionLocked(Session& s, int code)
{
    State& st = state();
    // The first end code stays. An index that the camera stopped earlier likewise keeps its own
    // code when the session ends later.
    if (s.state != Session::Ended) {
        s.state = Session::Ended;
        s.endCode = code;
    }
    for (auto& e : st.indexes) {
        AvIndex& x = *e.second;
        if (x.sessionId == s.id && x.state != AvIndex::Ended) {
            x.state = AvIndex::Ended;
            x.endCode = code;
        }
        // Set for indexes that had already ended too, since a send on one of them may still be
        // waiting.
        if (x.sessionId == s.id)
            x.sendCancel = true;
    }
    st.cv.notify_all();
}

// Loss reports wait for the reader like frames do, with their own bound.
void noteLost(AvIndex& x, uint32_t frameNumber)
{
    x.videoLost.push_back(frameNumber);
    while (x.videoLost.size() > 4096)
        x.videoLost.pop_front();
}

// Queues a frame within a byte limit and a limit of 4096 frames, dropping from the oldest end.
// With a limit of 1000 bytes and frames of 400 and 500 queued, a new one of 300 pushes out the 400
// and leaves 800. Dropped frame numbers go to the loss list, so the gap can be reported. Lock
// held.
void pushVideo(AvIndex& x, Item&& item)
{
    const size_t size = item.data.size();
    auto dropOldest = [&] {
        Item& f = x.video.front();
        if (!(f.mark & p2pwire::MarkLost))
            noteLost(x, f.info.frameNumber);
        x.videoBytes -= f.data.size();
        x.video.pop_front();
        counters().queueDrops.fetch_add(1);
    };
    // A frame larger than the whole limit is itself counted as lost. Otherwise the loop below
    // would empty the queue and the frame still would not fit.
    if (size > x.videoLimit) {
        noteLost(x, item.info.frameNumber);
        counters().queueDrops.fetch_add(1);
    } else {
        while (!x.video.empty() && (x.videoBytes + size > x.videoLimit || x.video.size() >= 4096))
            dropOldest();
        x.videoBytes += size;
        x.video.push_back(std::move(item));
    }
}

void pushAudio(AvIndex& x, Item&& item)
{
    // Audio is bounded by count alone: the 257th item pushes out the oldest, whose number is noted
    // as lost.
    while (x.audio.size() >= 256) {
        x.audioLost.push_back(x.audio.front().info.frameNumber);
        x.audio.pop_front();
        counters().queueDrops.fetch_add(1);
    }
    x.audio.push_back(std::move(item));
    while (x.audioLost.size() > 4096)
        x.audioLost.pop_front();
}

// Goes from the stream number to the index number and then to the index. Null when either step
// finds nothing, which callers treat as a message for a stream that is already gone. Lock held.
std::shared_ptr<AvIndex> byStreamLocked(const Session& s, uint32_t stream)
{
    auto it = s.streams.find(stream);
    if (it == s.streams.end())
        return nullptr;
    auto x = state().indexes.find(it->second);
    return x == state().indexes.end() ? nullptr : x->second;
}

// A camera-opened stream that our side answers by itself: a fresh running
// index, or a negative code. Lock held.
int32_t answerStreamLocked(Session& s, uint32_t stream, uint8_t channel)
{
    State& st = state();
    if (!st.avUp)
        return P2P_ER_NOT_INITIALIZED;
    if (s.state != Session::Connected)
        return IOTC_ER_SESSION_UNUSABLE;
    if (s.streams.count(stream))
        return P2P_ER_CHANNEL_BUSY;
    // The smaller of the two limits holds: with 64 in the settings and 16 from avInitialize, the
    // seventeenth index is refused. The large number stands in when no channel maximum is set.
    const int limit = std::min(settings().maxIndexes.load(), st.maxChannels > 0 ? st.maxChannels : 1 << 30);
    if (static_cast<int>(st.indexes.size()) >= limit)
        return P2P_ER_LIMIT;
    auto x = std::make_shared<AvIndex>();
    x->index = p2pclient::allocateIndexLocked();
    x->sessionId = s.id;
    x->channel = channel;
    x->stream = stream;
    x->selfAnswered = true;
    // The index runs from the start and is entered in both tables before the answer is sent, so
    // frames that follow the answer at once find it.
    x->state = AvIndex::Running;
    st.indexes[x->index] = x;
    s.streams[stream] = x->index;
    counters().avClients.fetch_add(1);
    return x->index;
}

// Forgets the self-answered indexes of a closed session. Lock held.
void forgetSelfAnsweredLocked(Session& s)
{
    // Only self-answered indexes are removed here. The others of the session stay in the table,
    // marked as ended.
    State& st = state();
    for (auto it = st.indexes.begin(); it != st.indexes.end();) {
        AvIndex& x = *it->second;
        if (x.sessionId == s.id && x.selfAnswered) {
            if (x.state != AvIndex::Ended) {
                x.state = AvIndex::Ended;
                x.endCode = IOTC_ER_SESSION_UNUSABLE;
            }
            x.sendCancel = true;
            // Must come before the erase below, which may destroy the index that x refers to.
            s.streams.erase(x.stream);
            counters().avClients.fetch_sub(1);
            it = st.indexes.erase(it);
        } else {
            ++it;
        }
    }
}

// A message of the camera, on the link's reader thread.
bool onMessage(const std::weak_ptr<Session>& weak, uint8_t kind, p2pwire::Reader& r)
{
    // Returning false makes the link end as broken, so it is kept for malformed messages. Messages
    // for a closed session or an unknown stream are ignored with true, since they may have been on
    // their way when it went. The lock is held through the switch except where an answer is sent.
    State& st = state();
    std::unique_lock<std::mutex> lock(st.mutex);
    auto s = weak.lock();
    if (!s || s->closed)
        return true;
    switch (kind) {
    case p2pwire::StartChallenge: {
        const uint32_t stream = r.u32();
        const auto nonce = r.arr<p2pwire::kNonceSize>();
        if (!r.ok())
            return false;
        // The handler only stores the value and sets a flag. The notify after the switch lets a
        // waiting call pick it up.
        if (auto x = byStreamLocked(*s, stream)) {
            x->responder = nonce;
            x->gotChallenge = true;
        }
        break;
    }
    case p2pwire::StartResult: {
        const uint32_t stream = r.u32();
        const int32_t result = r.i32();
        const uint32_t mode = r.u32();
        const auto proof = r.arr<p2pwire::kProofSize>();
        if (!r.ok())
            return false;
        if (auto x = byStreamLocked(*s, stream)) {
            x->result = result;
            x->securityMode = mode;
            x->peerProof = proof;
            x->gotResult = true;
        }
        break;
    }
    case p2pwire::StartRequest: {
        Incoming in;
        in.stream = r.u32();
        in.channel = r.u8();
        in.account = r.str(255);
        in.initiator = r.arr<p2pwire::kNonceSize>();
        // Channels must fit a 32-bit mask, as in IOTC_Session_Get_Free_Channel. The device bit
        // keeps stream numbers chosen by the camera apart from those chosen on this side.
        if (!r.ok() || in.channel > 31 || !(in.stream & p2pwire::kDeviceStreamBit))
            return false;
        // The flags byte is optional. A request that ends before it counts as having no flags and
        // goes to the waiting list.
        const uint8_t flags = r.left() >= 1 ? r.u8() : 0;
        if (!(flags & p2pwire::kStartAnsweredByClient)) {
            // Held for an avServStartEx on its channel (talk-back's older mode).
            if (s->incoming.size() < 32)
                s->incoming.push_back(std::move(in));
            break;
        }
        // No call waits for this one: answer it here with a fresh index.
        const int32_t answer = answerStreamLocked(*s, in.stream, in.channel);
        // The link is copied under the lock and used after it is released, because a send can
        // block and would hold up every other call that needs the state.
        auto link = s->link;
        lock.unlock();
        p2pwire::Writer w(p2pwire::StartResult);
        // Carries the stream, the result, the security mode and the proof field. A success has
        // result 0 and mode 2 and appends the new index, while a refusal has the negative code and
        // mode 0 and appends nothing.
        w.u32(in.stream).i32(answer < 0 ? answer : 0).u32(answer < 0 ? 0 : 2).arr(p2pwire::Proof{});
        if (answer >= 0)
            w.i32(answer);
        if (link)
            link->send(w.finish());
        return true;
    }
    case p2pwire::StartProof: {
        const uint32_t stream = r.u32();
        const auto proof = r.arr<p2pwire::kProofSize>();
        if (!r.ok())
            return false;
        if (auto x = byStreamLocked(*s, stream)) {
            x->peerProof = proof;
            x->gotProof = true;
        }
        break;
    }
    case p2pwire::StreamStop: {
        const uint32_t stream = r.u32();
        if (!r.ok())
            return false;
        // The request may still be waiting for a server start. It is withdrawn so that no later
        // call accepts a stream the camera has given up.
        for (auto it = s->incoming.begin(); it != s->incoming.end(); ++it)
            if (it->stream == stream) {
                s->incoming.erase(it);
                break;
            }
        if (auto x = byStreamLocked(*s, stream)) {
            if (x->state != AvIndex::Ended) {
                // The index stays in the table with its end code, so a later call on it can still
                // find out why it ended.
                x->state = AvIndex::Ended;
                x->endCode = AV_ER_SESSION_CLOSE_BY_REMOTE;
            }
        }
        break;
    }
    case p2pwire::Frame: {
        const uint32_t stream = r.u32();
        Item item;
        item.mark = r.u8();
        item.fullSize = r.u32();
        r.raw(&item.info, sizeof item.info);
        if (!r.ok())
            return false;
        auto x = byStreamLocked(*s, stream);
        // Frames for a stream that is still starting or has ended are dropped without harm to the
        // link.
        if (!x || x->state != AvIndex::Running)
            return true;
        // The camera reports a frame it could not send. Only the number is kept, and nothing
        // enters the video queue.
        if (item.mark & p2pwire::MarkLost) {
            noteLost(*x, item.info.frameNumber);
            return true;
        }
        // The remaining bytes are copied, since the reader's view is valid only during this call.
        // This works only after the fixed fields have been read.
        item.data.assign(r.rest(), r.rest() + r.left());
        pushVideo(*x, std::move(item));
        break;
    }
    case p2pwire::Audio: {
        const uint32_t stream = r.u32();
        Item item;
        r.raw(&item.info, sizeof item.info);
        // A larger audio block breaks the format and ends the link, unlike a full queue, which
        // just loses its oldest item.
        if (!r.ok() || r.left() > 65536)
            return false;
        auto x = byStreamLocked(*s, stream);
        if (!x || x->state != AvIndex::Running)
            return true;
        item.data.assign(r.rest(), r.rest() + r.left());
        pushAudio(*x, std::move(item));
        break;
    }
    case p2pwire::IoCtrl: {
        const uint32_t stream = r.u32();
        const uint32_t type = r.u32();
        if (!r.ok() || r.left() > 4096)
            return false;
        auto x = byStreamLocked(*s, stream);
        if (!x || x->state != AvIndex::Running)
            return true;
        // At 128 unread messages the oldest makes room, so a caller that stops reading loses early
        // messages and memory use stays bounded.
        if (x->ioctrl.size() >= 128) {
            x->ioctrl.pop_front();
            counters().queueDrops.fetch_add(1);
        }
        x->ioctrl.emplace_back(type, std::vector<uint8_t>(r.rest(), r.rest() + r.left()));
        break;
    }
    default:
        return true; // unknown kinds are skipped
    }
    // One condition variable serves different kinds of waiters, so all are woken and each has to
    // check its own condition again.
    st.cv.notify_all();
    return true;
}

// Runs on the reader thread when the camera or the network ends the link. A close from this side
// does not come through here.
void onEnd(const std::weak_ptr<Session>& weak, int code)
{
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (auto s = weak.lock())
        endSessionLocked(*s, code);
}

// Reads exactly n bytes, or fails with the reason in *code. The wait is cut into 20 ms slices so
// that a stop, a close or the deadline is noticed soon, and the lock is held only to look at the
// flags. If 3 of 4 bytes arrive, the next round asks for the last one at offset 3.
bool readExact(int fd, void* out, size_t n, const Session& s, int64_t deadline, int* code)
{
    auto* p = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < n) {
        {
            std::lock_guard<std::mutex> lock(state().mutex);
            if (s.stop || s.closed) {
                *code = P2P_ER_STOPPED;
                return false;
            }
        }
        if (p2pcore::nowMs() >= deadline) {
            *code = P2P_ER_TIMEOUT;
            return false;
        }
        pollfd pf{fd, POLLIN, 0};
        if (::poll(&pf, 1, 20) <= 0)
            continue;
        const ssize_t got = ::recv(fd, p + done, n - done, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0) {
            *code = IOTC_ER_SESSION_UNUSABLE;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

struct Greeting
{
    uint8_t mode = 0;
    uint32_t version = 0;
    uint32_t nat = 0;
};

// Dials the camera and exchanges the greeting; returns the socket, or a
// negative code with nothing left open.
int dial(const std::string& uid, const Session& s, const std::string& host, int port, Greeting* g)
{
    // One deadline covers the connect and the greeting together, so a slow connect leaves less
    // time for the answer.
    const int64_t deadline = p2pcore::nowMs() + settings().connectTimeoutMs.load();
    // A non-blocking socket lets the connect be waited for in slices, so that
    // IOTC_Connect_Stop_BySID can interrupt it.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return P2P_ER_CONNECT_FAILED;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    int code = 0;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        if (errno != EINPROGRESS) {
            ::close(fd);
            return P2P_ER_CONNECT_FAILED;
        }
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(state().mutex);
                if (s.stop || s.closed)
                    code = P2P_ER_STOPPED;
            }
            // A stop noticed in the same round takes precedence over the timeout.
            if (!code && p2pcore::nowMs() >= deadline)
                code = P2P_ER_TIMEOUT;
            if (code) {
                ::close(fd);
                return code;
            }
            pollfd pf{fd, POLLOUT, 0};
            if (::poll(&pf, 1, 20) > 0)
                break;
        }
        // A writable socket only means that the attempt is over. Whether it succeeded is read from
        // the socket error.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
        if (err != 0) {
            ::close(fd);
            return P2P_ER_CONNECT_FAILED;
        }
    }
    p2pwire::Writer hello(p2pwire::Hello);
    hello.u16(p2pwire::kVersion).str(uid);
    const auto& msg = hello.finish();
    // The greeting is small and the send buffer of a new socket is empty, so a partial send is
    // treated as a failure rather than continued.
    if (::send(fd, msg.data(), msg.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(msg.size())) {
        ::close(fd);
        return IOTC_ER_SESSION_UNUSABLE;
    }
    // Messages are read one by one up to the greeting (keep-alive pings may
    // come first); whatever follows belongs to the link.
    std::vector<uint8_t> body;
    for (;;) {
        uint32_t len = 0;
        if (!readExact(fd, &len, 4, s, deadline, &code)) {
            ::close(fd);
            return code;
        }
        if (len < 1 || len > 4096) {
            ::close(fd);
            return IOTC_ER_SESSION_UNUSABLE;
        }
        // The length includes the kind byte: a length of 40 gives the kind in body[0] and 39 bytes
        // for the reader below. Reading exactly that many leaves the bytes after the greeting in
        // the socket for the link.
        body.assign(len, 0);
        if (!readExact(fd, body.data(), len, s, deadline, &code)) {
            ::close(fd);
            return code;
        }
        if (body[0] != p2pwire::Ping)
            break;
    }
    const uint32_t len = static_cast<uint32_t>(body.size());
    p2pwire::Reader r(body.data() + 1, len - 1);
    if (body[0] == p2pwire::HelloRefused) {
        ::close(fd);
        return P2P_ER_CONNECT_FAILED;
    }
    if (body[0] != p2pwire::HelloOk) {
        ::close(fd);
        return IOTC_ER_SESSION_UNUSABLE;
    }
    // Read only to move on to the UID. The value is not used.
    r.u16();
    const std::string answered = r.str(64);
    g->mode = r.u8();
    g->version = r.u32();
    g->nat = r.u32();
    if (!r.ok()) {
        ::close(fd);
        return IOTC_ER_SESSION_UNUSABLE;
    }
    // The camera names the UID it answers for. A different one means that the directory led to
    // another device, and the connection is given up.
    if (answered != uid) {
        ::close(fd);
        return P2P_ER_PEER_MISMATCH;
    }
    // The link counts on a blocking socket: writeAll waits for room through the send timeout, and
    // on a non-blocking one a full buffer would look like a broken link.
    const int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    p2pcore::prepareSocket(fd);
    return fd;
}

// Hands out numbers in rising order, skips those in use and starts again at first after INT_MAX. A
// freed number is thus not given out again at once, so a stale handle is unlikely to hit a new
// object. The caller holds the lock.
template <typename Map> int allocate(Map& map, int* next, int first)
{
    for (;;) {
        const int id = *next;
        *next = (*next == INT_MAX) ? first : *next + 1;
        if (!map.count(id))
            return id;
    }
}

} // namespace

namespace p2pclient {
int allocateIndexLocked()
{
    State& st = state();
    return allocate(st.indexes, &st.nextIndex, 1048576);
}
// Makes the file-local function reachable from outside this file. The caller must hold the state
// lock.
void endSessionOf(Session& s, int code)
{
    endSessionLocked(s, code);
}
} // namespace p2pclient

extern "C" {

// A call with 16 followed by one with 8 returns 16 both times. avDeInitialize resets the maximum
// to 0, so the next call starts afresh.
int avInitialize(int maxChannelNum)
{
    P2P_FAIL_NEXT("avInitialize");
    if (maxChannelNum <= 0)
        return AV_ER_INVALID_ARG;
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.avUp = true;
    // The larger of several calls holds.
    if (maxChannelNum > st.maxChannels)
        st.maxChannels = maxChannelNum;
    return st.maxChannels;
}

int avDeInitialize(void)
{
    P2P_FAIL_NEXT("avDeInitialize");
    State& st = state();
    // Links and streams are collected under the lock and told about the stop after it is released,
    // because sending can block.
    std::vector<std::pair<std::shared_ptr<p2pcore::Link>, uint32_t>> stops;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        for (auto& e : st.indexes) {
            AvIndex& x = *e.second;
            // A call in progress may still hold the index by its shared pointer after the table is
            // cleared. The flags and the end state tell it to leave.
            x.exitRequested = true;
            x.sendCancel = true;
            if (x.state != AvIndex::Ended) {
                x.state = AvIndex::Ended;
                x.endCode = P2P_ER_NOT_INITIALIZED;
            }
            (x.server ? counters().avServers : counters().avClients).fetch_sub(1);
            auto s = st.sessions.find(x.sessionId);
            if (s != st.sessions.end()) {
                s->second->streams.erase(x.stream);
                if (s->second->link)
                    stops.emplace_back(s->second->link, x.stream);
            }
        }
        st.indexes.clear();
        st.avUp = false;
        st.maxChannels = 0;
        st.cv.notify_all();
    }
    // All links are woken before the first message goes out, so that cancelled senders give up the
    // write slots that the stop messages need.
    for (auto& p : stops)
        p.first->wakeSenders();
    for (auto& p : stops) {
        p2pwire::Writer w(p2pwire::StreamStop);
        w.u32(p.second);
        p.first->send(w.finish());
    }
    return 0;
}

int IOTC_Initialize2(unsigned short udpPort)
{
    (void)udpPort;
    P2P_FAIL_NEXT("IOTC_Initialize2");
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    st.iotcUp = true;
    return 0;
}

int IOTC_DeInitialize(void)
{
    P2P_FAIL_NEXT("IOTC_DeInitialize");
    State& st = state();
    // The links are closed after the lock is released. Closing waits for the reader thread, and a
    // callback running there may itself be waiting for this lock.
    std::vector<std::shared_ptr<p2pcore::Link>> links;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        for (auto& e : st.sessions) {
            Session& s = *e.second;
            s.stop = true;
            s.closed = true;
            endSessionLocked(s, IOTC_ER_SESSION_UNUSABLE);
            forgetSelfAnsweredLocked(s);
            if (s.link)
                links.push_back(s.link);
            // Gives back as many channels as the mask has bits set: 0b1011 counts for three.
            // Clearing the mask keeps them from being given back twice.
            counters().channels.fetch_sub(__builtin_popcount(s.reservedChannels));
            s.reservedChannels = 0;
            counters().sessions.fetch_sub(1);
        }
        st.sessions.clear();
        st.iotcUp = false;
        st.cv.notify_all();
    }
    for (auto& l : links)
        l->close();
    return 0;
}

int AV_Set_Log_Attr(const P2PLogAttr* attr) { return writeLogAttr("AV_Set_Log_Attr", attr, "AV"); }
int IOTC_Set_Log_Attr(const P2PLogAttr* attr) { return writeLogAttr("IOTC_Set_Log_Attr", attr, "IOTC"); }
int TUTK_Set_Log_Attr(const P2PLogAttr* attr) { return writeLogAttr("TUTK_Set_Log_Attr", attr, "TUTK"); }

// Reserves a session number without any network traffic. It counts towards the session limit from
// now until it is closed, whether or not it is ever connected.
int IOTC_Get_SessionID(void)
{
    P2P_FAIL_NEXT("IOTC_Get_SessionID");
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.iotcUp)
        return P2P_ER_NOT_INITIALIZED;
    if (static_cast<int>(st.sessions.size()) >= settings().maxSessions.load())
        return P2P_ER_LIMIT;
    auto s = std::make_shared<Session>();
    s->id = allocate(st.sessions, &st.nextSession, 1);
    st.sessions[s->id] = s;
    counters().sessions.fetch_add(1);
    return s->id;
}

// Works in three steps: checks and claims the session under the lock, looks up and dials without
// it, then publishes the link under the lock again. It blocks until the greeting is done or fails,
// and returns the session number on success.
int IOTC_Connect_ByUID_Parallel(const char* uid, int sessionId)
{
    P2P_FAIL_NEXT("IOTC_Connect_ByUID_Parallel");
    State& st = state();
    std::shared_ptr<Session> s;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        if (!st.iotcUp)
            return P2P_ER_NOT_INITIALIZED;
        if (!p2pcore::validUid(uid))
            return P2P_ER_INVALID_ARG;
        auto it = st.sessions.find(sessionId);
        if (it == st.sessions.end())
            return P2P_ER_INVALID_HANDLE;
        s = it->second;
        if (s->stop)
            return P2P_ER_STOPPED;
        if (s->state != Session::Reserved)
            return P2P_ER_INVALID_ARG;
        // Set under the lock, so a second connect on the same session is refused while this one is
        // dialling.
        s->state = Session::Connecting;
        s->uid = uid;
    }
    std::string host;
    int port = 0;
    // The variable first holds the result of the lookup and, when that is 0, then the socket or
    // the negative code from dial.
    int code = p2pcore::lookupDirectory(uid, &host, &port);
    Greeting g;
    if (code == 0)
        code = dial(uid, *s, host, port, &g);
    std::shared_ptr<p2pcore::Link> link;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        // A stop or close can arrive after the last check inside dial. No link owns the socket
        // yet, so it has to be closed here.
        if (code >= 0 && (s->stop || s->closed)) {
            ::close(code);
            code = P2P_ER_STOPPED;
        }
        if (code < 0) {
            // Back to reserved, so the same session can try again after a failed connect. A closed
            // session keeps its ended state.
            if (!s->closed)
                s->state = Session::Reserved;
            return code;
        }
        // From here on the link owns the socket and closes it when it is destroyed.
        link = p2pcore::Link::create(code);
        s->link = link;
        s->state = Session::Connected;
        s->ip = host;
        s->port = static_cast<uint16_t>(port);
        s->mode = g.mode;
        s->version = g.version;
        s->nat = g.nat;
        // The session owns the link, so callbacks with a strong pointer would make a cycle that
        // keeps both alive.
        std::weak_ptr<Session> weak = s;
        // Started with the lock held and the session fields filled in. A first message that
        // arrives at once waits in onMessage until this block ends.
        link->start([weak](uint8_t kind, p2pwire::Reader& r) { return onMessage(weak, kind, r); },
                    [weak](int endCode) { onEnd(weak, endCode); });
    }
    return sessionId;
}

// Only sets a flag. The connecting thread sees it at its next check, sets the state back and
// returns P2P_ER_STOPPED.
int IOTC_Connect_Stop_BySID(int sessionId)
{
    P2P_FAIL_NEXT("IOTC_Connect_Stop_BySID");
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.iotcUp)
        return P2P_ER_NOT_INITIALIZED;
    auto it = st.sessions.find(sessionId);
    if (it == st.sessions.end())
        return P2P_ER_INVALID_HANDLE;
    Session& s = *it->second;
    // A connected session goes on; a stop before the connect fails it at once.
    if (s.state == Session::Reserved || s.state == Session::Connecting)
        s.stop = true;
    st.cv.notify_all();
    return 0;
}

int IOTC_Session_Check_Ex(int sessionId, P2PSessionInfo* info)
{
    P2P_FAIL_NEXT("IOTC_Session_Check_Ex");
    if (!info || info->cbSize != sizeof(P2PSessionInfo))
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.iotcUp)
        return P2P_ER_NOT_INITIALIZED;
    auto it = st.sessions.find(sessionId);
    if (it == st.sessions.end())
        return P2P_ER_INVALID_HANDLE;
    const Session& s = *it->second;
    // An ended session answers with the reason recorded for its end, which tells the caller more
    // than a plain "not connected".
    if (s.state == Session::Ended)
        return s.endCode;
    if (s.state != Session::Connected)
        return P2P_ER_NOT_CONNECTED;
    // Filled in a local copy and handed over whole, so the caller's structure stays untouched on
    // the error paths above. Strings that are too long are cut and still terminated.
    P2PSessionInfo out{};
    out.cbSize = sizeof out;
    out.mode = s.mode;
    out.version = s.version;
    out.natType = s.nat;
    out.remotePort = s.port;
    std::snprintf(out.remoteIP, sizeof out.remoteIP, "%s", s.ip.c_str());
    std::snprintf(out.uid, sizeof out.uid, "%s", s.uid.c_str());
    *info = out;
    return 0;
}

// The number is invalid as soon as the lock is released. A connect still in progress holds the
// session by its shared pointer, sees the flags and cleans up its own socket.
int IOTC_Session_Close(int sessionId)
{
    P2P_FAIL_NEXT("IOTC_Session_Close");
    State& st = state();
    std::shared_ptr<p2pcore::Link> link;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        if (!st.iotcUp)
            return P2P_ER_NOT_INITIALIZED;
        auto it = st.sessions.find(sessionId);
        if (it == st.sessions.end())
            return P2P_ER_INVALID_HANDLE;
        Session& s = *it->second;
        s.stop = true;
        s.closed = true;
        endSessionLocked(s, IOTC_ER_SESSION_UNUSABLE);
        forgetSelfAnsweredLocked(s);
        link = s.link;
        counters().channels.fetch_sub(__builtin_popcount(s.reservedChannels));
        s.reservedChannels = 0;
        st.sessions.erase(it);
        counters().sessions.fetch_sub(1);
    }
    // Null when the session never connected. Closing happens outside the lock for the same reason
    // as in IOTC_DeInitialize.
    if (link)
        link->close();
    return 0;
}

int IOTC_Session_Get_Free_Channel(int sessionId)
{
    P2P_FAIL_NEXT("IOTC_Session_Get_Free_Channel");
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.iotcUp)
        return P2P_ER_NOT_INITIALIZED;
    auto it = st.sessions.find(sessionId);
    if (it == st.sessions.end())
        return P2P_ER_INVALID_HANDLE;
    Session& s = *it->second;
    if (s.state == Session::Ended)
        return s.endCode;
    if (s.state != Session::Connected)
        return P2P_ER_NOT_CONNECTED;
    // A channel is taken when it is reserved or when an index of this session uses it, ended ones
    // in the table included. With reserved mask 0b0011 and an index on channel 2, used is 0b0111,
    // so channel 3 is returned and the mask becomes 0b1011.
    uint32_t used = s.reservedChannels;
    for (auto& e : st.indexes)
        if (e.second->sessionId == sessionId)
            used |= 1u << e.second->channel;
    for (int ch = 0; ch < 32; ++ch) {
        if (!(used & (1u << ch))) {
            s.reservedChannels |= 1u << ch;
            counters().channels.fetch_add(1);
            return ch;
        }
    }
    return P2P_ER_NO_FREE_CHANNEL;
}

int IOTC_Session_Channel_OFF(int sessionId, int channel)
{
    P2P_FAIL_NEXT("IOTC_Session_Channel_OFF");
    if (channel < 0 || channel > 31)
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::shared_ptr<p2pcore::Link> link;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        if (!st.iotcUp)
            return P2P_ER_NOT_INITIALIZED;
        auto it = st.sessions.find(sessionId);
        if (it == st.sessions.end())
            return P2P_ER_INVALID_HANDLE;
        Session& s = *it->second;
        // Only a channel that was really reserved lowers the counter, so switching it off twice
        // does not count twice.
        if (s.reservedChannels & (1u << channel)) {
            s.reservedChannels &= ~(1u << channel);
            counters().channels.fetch_sub(1);
        }
        // A server start still waiting on this channel is told to give up. Indexes already running
        // are left as they are.
        for (auto& e : st.indexes) {
            AvIndex& x = *e.second;
            if (x.sessionId == sessionId && x.server && x.channel == channel && x.state == AvIndex::Starting)
                x.exitRequested = true;
        }
        if (s.state == Session::Connected)
            link = s.link;
        st.cv.notify_all();
    }
    // The camera is told after the lock is released. The channel is already free on this side, so
    // the call returns 0 even if the message cannot be sent.
    if (link) {
        p2pwire::Writer w(p2pwire::ChannelOff);
        w.u8(static_cast<uint8_t>(channel));
        link->send(w.finish());
    }
    return 0;
}

} // extern "C"
