// AV clients and servers: start with the password proof, receive queues,
// IOCtrls and talk-back audio.
#include "p2pclient.h"

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace p2pclient;
using p2pcore::counters;
using p2pcore::settings;

namespace p2pclient {
int allocateIndexLocked();
}

namespace {

using Clock = std::chrono::steady_clock;

// The longest a talk-back send waits for room on the link.
constexpr int kAudioSendMs = 100;

// Reads at most max + 1 bytes, so text without a terminator is not followed any further. With max
// 255, a text of 255 bytes passes; one of 256 or more makes strnlen return 256 and is refused, as
// is a null pointer.
bool shortText(const char* s, size_t max)
{
    return s && ::strnlen(s, max + 1) <= max;
}

// Removes an index and its counter. Lock held.
void forgetLocked(const std::shared_ptr<AvIndex>& x)
{
    State& st = state();
    auto it = st.indexes.find(x->index);
    if (it == st.indexes.end() || it->second != x)
        return;
    st.indexes.erase(it);
    (x->server ? counters().avServers : counters().avClients).fetch_sub(1);
    auto s = st.sessions.find(x->sessionId);
    if (s != st.sessions.end())
        s->second->streams.erase(x->stream);
    if (x->state != AvIndex::Ended) {
        x->state = AvIndex::Ended;
        x->endCode = P2P_ER_INVALID_HANDLE;
    }
    x->sendCancel = true;
    st.cv.notify_all();
}

// Must be called without the state mutex, as its callers here do, so that a slow send does not
// hold up other calls. A null link means the session is no longer connected and there is nobody to
// tell.
void sendStop(const std::shared_ptr<p2pcore::Link>& link, uint32_t stream)
{
    if (!link)
        return;
    p2pwire::Writer w(p2pwire::StreamStop);
    w.u32(stream);
    link->send(w.finish());
}

// Why a starting index must give up, or 0. Lock held.
int startAbortLocked(const AvIndex& x, const Session& s)
{
    // The order decides which code wins when several reasons hold at once: the AV layer being down
    // comes first, then a requested exit, then the end of the session, then the end of the index
    // itself.
    if (!state().avUp)
        return P2P_ER_NOT_INITIALIZED;
    if (x.exitRequested)
        return P2P_ER_EXITED;
    if (s.state == Session::Ended)
        return s.endCode;
    if (x.state == AvIndex::Ended)
        return x.endCode;
    return 0;
}

struct Lookup
{
    // Either x is set and code is 0, or x is null and code holds the negative result that the
    // caller hands on.
    std::shared_ptr<AvIndex> x;
    int code = 0;
};

// The index, or the code to return for it. Lock held.
Lookup findLocked(int avIndex)
{
    State& st = state();
    if (!st.avUp)
        return {nullptr, P2P_ER_NOT_INITIALIZED};
    auto it = st.indexes.find(avIndex);
    if (it == st.indexes.end())
        return {nullptr, P2P_ER_INVALID_HANDLE};
    // A starting index is still owned by the call that starts it, so other calls are turned away.
    // An ended one is returned on purpose: the receive calls can still drain what is queued before
    // they report its end code.
    if (it->second->state == AvIndex::Starting)
        return {nullptr, P2P_ER_NOT_CONNECTED};
    return {it->second, 0};
}

// Gives back a shared reference, so callers can release the mutex and send afterwards even if the
// session is closed meanwhile. Null stands for both an unknown session and one that is not
// connected. Lock held.
std::shared_ptr<p2pcore::Link> linkOfLocked(int sessionId)
{
    State& st = state();
    auto it = st.sessions.find(sessionId);
    if (it == st.sessions.end() || it->second->state != Session::Connected)
        return nullptr;
    return it->second->link;
}

// Creates a starting index on a connected session. Lock held.
int newIndexLocked(int sessionId, uint8_t channel, bool server, std::shared_ptr<Session>* sOut,
                   std::shared_ptr<AvIndex>* xOut)
{
    State& st = state();
    if (!st.avUp || !st.iotcUp)
        return P2P_ER_NOT_INITIALIZED;
    auto it = st.sessions.find(sessionId);
    if (it == st.sessions.end())
        return P2P_ER_INVALID_HANDLE;
    auto s = it->second;
    if (s->state == Session::Ended)
        return s->endCode;
    if (s->state != Session::Connected)
        return P2P_ER_NOT_CONNECTED;
    // The smaller of the two limits holds, and a maxChannels of 0 sets none. With maxIndexes 8 and
    // maxChannels 4 the limit is 4; with maxChannels 0 it is 8. Ended indexes count too until they
    // are stopped, because they stay in the map.
    const int limit = std::min(settings().maxIndexes.load(), st.maxChannels > 0 ? st.maxChannels : 1 << 30);
    if (static_cast<int>(st.indexes.size()) >= limit)
        return P2P_ER_LIMIT;
    // A channel carries one live index, client or server alike. An ended index no longer blocks
    // its channel, so it can be started again before the old index is stopped.
    for (auto& e : st.indexes)
        if (e.second->sessionId == sessionId && e.second->channel == channel && e.second->state != AvIndex::Ended)
            return P2P_ER_CHANNEL_BUSY;
    auto x = std::make_shared<AvIndex>();
    x->index = allocateIndexLocked();
    x->sessionId = sessionId;
    x->channel = channel;
    x->server = server;
    // From here on the index can be found by the stop and exit calls, and it occupies its channel.
    // Whoever created it must either set it Running or pass it to forgetLocked.
    st.indexes[x->index] = x;
    (server ? counters().avServers : counters().avClients).fetch_add(1);
    *sOut = s;
    *xOut = x;
    return 0;
}

} // namespace

extern "C" {

int avClientStartEx(const AVClientStartInConfig* in, AVClientStartOutConfig* out)
{
    P2P_FAIL_NEXT("avClientStartEx");
    if (!in || !out || in->cbSize != sizeof(AVClientStartInConfig) || out->cbSize != sizeof(AVClientStartOutConfig))
        return P2P_ER_INVALID_ARG;
    if (in->iotcChannelId > 31 || !shortText(in->account, 255) || !shortText(in->password, 255))
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::shared_ptr<Session> s;
    std::shared_ptr<AvIndex> x;
    std::shared_ptr<p2pcore::Link> link;
    const std::string account = in->account;
    const auto deadline = Clock::now() + std::chrono::seconds(in->timeoutSec ? in->timeoutSec : 10);
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        const int code = newIndexLocked(in->iotcSessionId, in->iotcChannelId, false, &s, &x);
        if (code < 0)
            return code;
        x->stream = s->nextStream++;
        x->initiator = p2pwire::freshNonce();
        x->account = account;
        s->streams[x->stream] = x->index;
        link = s->link;
    }
    auto fail = [&](int code) {
        {
            std::lock_guard<std::mutex> lock(st.mutex);
            forgetLocked(x);
        }
        sendStop(link, x->stream);
        return code;
    };
    p2pwire::Writer req(p2pwire::StartRequest);
    req.u32(x->stream).u8(in->iotcChannelId).str(account).arr(x->initiator);
    if (!link->send(req.finish()))
        return fail(IOTC_ER_SESSION_UNUSABLE);
    std::string uid;
    {
        std::unique_lock<std::mutex> lock(st.mutex);
        int code = 0;
        st.cv.wait_until(lock, deadline, [&] {
            code = startAbortLocked(*x, *s);
            return code != 0 || x->gotChallenge || x->gotResult;
        });
        if (!code && !x->gotChallenge && !x->gotResult)
            code = P2P_ER_TIMEOUT;
        if (!code && x->gotResult)
            code = x->result < 0 ? (x->result == AV_ER_WRONG_VIEWACCorPWD ? x->result : P2P_ER_CHANNEL_REFUSED)
                                 : P2P_ER_PEER_AUTH;
        if (code) {
            lock.unlock();
            return fail(code);
        }
        uid = s->uid;
    }
    std::string password = in->password;
    const auto mine = p2pwire::proof(password, "client", x->initiator, x->responder, uid, in->iotcChannelId, account);
    const auto expected =
        p2pwire::proof(password, "device", x->initiator, x->responder, uid, in->iotcChannelId, account);
    p2pwire::wipe(password);
    p2pwire::Writer pr(p2pwire::StartProof);
    pr.u32(x->stream).arr(mine).i32(x->index); // version 2: the camera learns our index
    if (!link->send(pr.finish()))
        return fail(IOTC_ER_SESSION_UNUSABLE);
    std::unique_lock<std::mutex> lock(st.mutex);
    int code = 0;
    st.cv.wait_until(lock, deadline, [&] {
        code = startAbortLocked(*x, *s);
        return code != 0 || x->gotResult;
    });
    if (!code && !x->gotResult)
        code = P2P_ER_TIMEOUT;
    if (!code && x->result < 0)
        code = x->result == AV_ER_WRONG_VIEWACCorPWD ? x->result : P2P_ER_CHANNEL_REFUSED;
    if (!code && !p2pwire::sameProof(expected, x->peerProof))
        code = P2P_ER_PEER_AUTH;
    if (code) {
        lock.unlock();
        return fail(code);
    }
    x->state = AvIndex::Running;
    AVClientStartOutConfig o{};
    o.cbSize = sizeof o;
    o.serverType = 0;
    o.resend = in->resend;
    o.twoWayStreaming = 1;
    o.syncRecvData = 0;
    o.securityMode = static_cast<int32_t>(x->securityMode);
    *out = o;
    return x->index;
}

int avClientSetRecvBufMaxSize(int avIndex, int maxKiB)
{
    P2P_FAIL_NEXT("avClientSetRecvBufMaxSize");
    // The upper bound of 1048576 KiB is 1 GiB, which keeps the product below within range. For
    // example, 512 KiB becomes 524288 bytes.
    if (maxKiB <= 0 || maxKiB > 1024 * 1024)
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    Lookup l = findLocked(avIndex);
    if (!l.x)
        return l.code;
    // Only the limit is stored; frames already queued are left alone by this call.
    l.x->videoLimit = static_cast<size_t>(maxKiB) * 1024u;
    return 0;
}

// Stops a client or server index alike (a camera-opened stream is answered
// by an index like any other).
static int stopIndex(int avIndex)
{
    State& st = state();
    std::shared_ptr<p2pcore::Link> link;
    uint32_t stream = 0;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        if (!st.avUp)
            return P2P_ER_NOT_INITIALIZED;
        auto it = st.indexes.find(avIndex);
        if (it == st.indexes.end())
            return P2P_ER_INVALID_HANDLE;
        auto x = it->second;
        if (x->state == AvIndex::Starting) {
            // The starting call cleans up itself; make it give up now.
            x->exitRequested = true;
            st.cv.notify_all();
            return 0;
        }
        link = linkOfLocked(x->sessionId);
        stream = x->stream;
        forgetLocked(x);
    }
    if (link)
        link->wakeSenders();
    sendStop(link, stream);
    return 0;
}

int avClientStop(int avIndex)
{
    P2P_FAIL_NEXT("avClientStop");
    return stopIndex(avIndex);
}

int avServStop(int avIndex)
{
    P2P_FAIL_NEXT("avServStop");
    return stopIndex(avIndex);
}

// Makes avClientStartEx calls that are waiting on this session and channel give up. Running
// clients and servers are left alone, and the result is 0 even when nothing was starting.
int avClientExit(int sessionId, int channel)
{
    P2P_FAIL_NEXT("avClientExit");
    if (channel < 0 || channel > 31)
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.avUp)
        return P2P_ER_NOT_INITIALIZED;
    if (!st.sessions.count(sessionId))
        return P2P_ER_INVALID_HANDLE;
    for (auto& e : st.indexes) {
        AvIndex& x = *e.second;
        if (x.sessionId == sessionId && !x.server && x.channel == channel && x.state == AvIndex::Starting)
            x.exitRequested = true;
    }
    st.cv.notify_all();
    return 0;
}

int avRecvFrameData2(int avIndex, char* buffer, int bufferSize, int* actualSize, int* expectedSize, char* frameInfo,
                     int frameInfoSize, int* frameInfoActualSize, unsigned int* frameNumber)
{
    P2P_FAIL_NEXT("avRecvFrameData2");
    if (!buffer || bufferSize <= 0 || !actualSize || !expectedSize || !frameInfo || frameInfoSize < 0 ||
        !frameInfoActualSize || !frameNumber)
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    Lookup l = findLocked(avIndex);
    if (!l.x)
        return l.code;
    AvIndex& x = *l.x;
    *actualSize = 0;
    *expectedSize = 0;
    *frameInfoActualSize = 0;
    if (!x.videoLost.empty()) {
        *frameNumber = x.videoLost.front();
        x.videoLost.pop_front();
        return AV_ER_LOSED_THIS_FRAME;
    }
    if (x.video.empty())
        return x.state == AvIndex::Ended ? x.endCode : AV_ER_DATA_NOREADY;
    Item item = std::move(x.video.front());
    x.video.pop_front();
    x.videoBytes -= item.data.size();
    *frameNumber = item.info.frameNumber;
    const int infoCopy = std::min<int>(frameInfoSize, sizeof(P2PFrameInfo));
    std::memcpy(frameInfo, &item.info, static_cast<size_t>(infoCopy));
    *frameInfoActualSize = infoCopy;
    if (item.mark & p2pwire::MarkIncomplete) {
        *actualSize = static_cast<int>(item.data.size());
        *expectedSize = static_cast<int>(item.fullSize);
        return AV_ER_INCOMPLETE_FRAME;
    }
    *expectedSize = static_cast<int>(item.data.size());
    if (item.data.size() > static_cast<size_t>(bufferSize))
        return P2P_ER_BUFFER_TOO_SMALL;
    // A frame without payload is a receive of 0 bytes; an empty vector may have no storage to copy from.
    if (!item.data.empty())
        std::memcpy(buffer, item.data.data(), item.data.size());
    *actualSize = static_cast<int>(item.data.size());
    return *actualSize;
}

int avCheckAudioBuf(int avIndex)
{
    P2P_FAIL_NEXT("avCheckAudioBuf");
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    Lookup l = findLocked(avIndex);
    if (!l.x)
        return l.code;
    // Losses not yet reported hold back the end code but are not counted below. A result of 0 can
    // therefore still mean that avRecvAudioData has a lost frame to report.
    if (l.x->audio.empty() && l.x->audioLost.empty() && l.x->state == AvIndex::Ended)
        return l.x->endCode;
    return static_cast<int>(l.x->audio.size());
}

int avRecvAudioData(int avIndex, char* buffer, int bufferSize, char* frameInfo, int frameInfoSize,
                    unsigned int* frameNumber)
{
    P2P_FAIL_NEXT("avRecvAudioData");
    if (!buffer || bufferSize <= 0 || !frameInfo || frameInfoSize < 0 || !frameNumber)
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    Lookup l = findLocked(avIndex);
    if (!l.x)
        return l.code;
    AvIndex& x = *l.x;
    if (!x.audioLost.empty()) {
        *frameNumber = x.audioLost.front();
        x.audioLost.pop_front();
        return AV_ER_LOSED_THIS_FRAME;
    }
    if (x.audio.empty())
        return x.state == AvIndex::Ended ? x.endCode : AV_ER_DATA_NOREADY;
    Item item = std::move(x.audio.front());
    x.audio.pop_front();
    *frameNumber = item.info.frameNumber;
    std::memcpy(frameInfo, &item.info, static_cast<size_t>(std::min<int>(frameInfoSize, sizeof(P2PFrameInfo))));
    if (item.data.size() > static_cast<size_t>(bufferSize))
        return P2P_ER_BUFFER_TOO_SMALL;
    if (!item.data.empty())
        std::memcpy(buffer, item.data.data(), item.data.size());
    return static_cast<int>(item.data.size());
}

// The index is checked and the link copied under the lock, then the message is sent outside it. A
// result of 0 means the link took the message, not that the camera acted on it.
int avSendIOCtrl(int avIndex, unsigned int type, const char* payload, int size)
{
    P2P_FAIL_NEXT("avSendIOCtrl");
    if (size < 0 || size > 1024 || (size > 0 && !payload))
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::shared_ptr<p2pcore::Link> link;
    uint32_t stream = 0;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        Lookup l = findLocked(avIndex);
        if (!l.x)
            return l.code;
        // Tested before the end state, so after avSendIOCtrlExit the caller gets P2P_ER_EXITED
        // even if the index has ended as well.
        if (l.x->sendExited)
            return P2P_ER_EXITED;
        if (l.x->state == AvIndex::Ended)
            return l.x->endCode;
        link = linkOfLocked(l.x->sessionId);
        stream = l.x->stream;
    }
    if (!link)
        return IOTC_ER_SESSION_UNUSABLE;
    p2pwire::Writer w(p2pwire::IoCtrl);
    w.u32(stream).u32(type);
    if (size > 0)
        w.raw(payload, static_cast<size_t>(size));
    return link->send(w.finish()) ? 0 : IOTC_ER_SESSION_UNUSABLE;
}

int avRecvIOCtrl(int avIndex, unsigned int* type, char* buffer, int bufferSize, unsigned int timeoutMs)
{
    P2P_FAIL_NEXT("avRecvIOCtrl");
    if (!type || !buffer || bufferSize < 0)
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::unique_lock<std::mutex> lock(st.mutex);
    Lookup l = findLocked(avIndex);
    if (!l.x)
        return l.code;
    // This copy keeps the object alive while the wait releases the mutex, since a stop may remove
    // the index from the map meanwhile.
    auto x = l.x;
    if (x->ioctrl.empty() && timeoutMs > 0 && x->state == AvIndex::Running) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
        // Besides a message, the end of the index, AV shutdown and avSendIOCtrlExit end the wait.
        // After that exit call a running index no longer waits here at all: queued messages are
        // still handed out, and an empty queue gives AV_ER_DATA_NOREADY at once.
        st.cv.wait_until(lock, deadline, [&] {
            return !x->ioctrl.empty() || x->state != AvIndex::Running || !st.avUp || x->sendExited;
        });
        if (!st.avUp)
            return P2P_ER_NOT_INITIALIZED;
        // The index was stopped during the wait. Its number is no longer valid, so messages still
        // queued on it are not handed out.
        if (!st.indexes.count(avIndex))
            return P2P_ER_INVALID_HANDLE;
    }
    if (x->ioctrl.empty())
        return x->state == AvIndex::Ended ? x->endCode : AV_ER_DATA_NOREADY;
    auto msg = std::move(x->ioctrl.front());
    x->ioctrl.pop_front();
    *type = msg.first;
    // type is already set and the message already removed, so a message that does not fit is lost
    // to the caller except for its type.
    if (msg.second.size() > static_cast<size_t>(bufferSize))
        return P2P_ER_BUFFER_TOO_SMALL;
    // An empty message is valid and gives the result 0, even with a bufferSize of 0. Its data
    // pointer may be null, so memcpy is skipped.
    if (!msg.second.empty())
        std::memcpy(buffer, msg.second.data(), msg.second.size());
    return static_cast<int>(msg.second.size());
}

int avSendIOCtrlExit(int avIndex)
{
    P2P_FAIL_NEXT("avSendIOCtrlExit");
    State& st = state();
    std::shared_ptr<p2pcore::Link> link;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        if (!st.avUp)
            return P2P_ER_NOT_INITIALIZED;
        auto it = st.indexes.find(avIndex);
        if (it == st.indexes.end())
            return P2P_ER_INVALID_HANDLE;
        it->second->sendExited = true;
        it->second->sendCancel = true;
        link = linkOfLocked(it->second->sessionId);
        st.cv.notify_all();
    }
    // A talk-back send waiting for room gives up now.
    if (link)
        link->wakeSenders();
    return 0;
}

// The camera's client speaks first here: its request waits in the session's incoming list, we
// answer with a challenge, check its proof against the owner's password and return our own proof
// with the result. As in avClientStartEx, one deadline covers both waits and 0 means 10 seconds.
int avServStartEx(const AVServStartInConfig* in, AVServStartOutConfig* out)
{
    P2P_FAIL_NEXT("avServStartEx");
    if (!in || !out || in->cbSize != sizeof(AVServStartInConfig) || out->cbSize != sizeof(AVServStartOutConfig) ||
        in->iotcChannelId > 31 || !in->passwordAuth)
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::shared_ptr<Session> s;
    std::shared_ptr<AvIndex> x;
    std::shared_ptr<p2pcore::Link> link;
    const auto deadline = Clock::now() + std::chrono::seconds(in->timeoutSec ? in->timeoutSec : 10);
    Incoming peer;
    std::string uid;
    {
        std::unique_lock<std::mutex> lock(st.mutex);
        const int code0 = newIndexLocked(in->iotcSessionId, in->iotcChannelId, true, &s, &x);
        if (code0 < 0)
            return code0;
        link = s->link;
        uid = s->uid;
        // A camera client that came first is held for us.
        int code = 0;
        auto found = s->incoming.end();
        // The search starts afresh at each wake-up, because the list may have changed while the
        // mutex was released. The lock is held again when the wait returns, so the iterator found
        // is still valid below.
        st.cv.wait_until(lock, deadline, [&] {
            code = startAbortLocked(*x, *s);
            if (code)
                return true;
            for (found = s->incoming.begin(); found != s->incoming.end(); ++found)
                if (found->channel == in->iotcChannelId)
                    return true;
            return false;
        });
        if (!code && found == s->incoming.end())
            code = P2P_ER_TIMEOUT;
        if (code) {
            // The lock is still held, so the index is removed directly. No camera stream has been
            // taken up yet, so there is nothing to answer.
            forgetLocked(x);
            return code;
        }
        // Copied before the erase, which ends the life of the entry. From here the stream number
        // is the one the camera's client chose, not one from nextStream.
        peer = *found;
        s->incoming.erase(found);
        x->stream = peer.stream;
        x->initiator = peer.initiator;
        x->responder = p2pwire::freshNonce();
        x->account = peer.account;
        s->streams[x->stream] = x->index;
    }
    // tell is set only for a refused password, where the peer is waiting for a result; it gets the
    // code with an all-zero proof. Like the client's version, this must be called without the
    // lock.
    auto fail = [&](int code, bool tell) {
        {
            std::lock_guard<std::mutex> lock(st.mutex);
            forgetLocked(x);
        }
        if (tell) {
            p2pwire::Writer w(p2pwire::StartResult);
            w.u32(peer.stream).i32(code).u32(0).arr(p2pwire::Proof{});
            link->send(w.finish());
        }
        return code;
    };
    p2pwire::Writer ch(p2pwire::StartChallenge);
    ch.u32(peer.stream).arr(x->responder);
    if (!link->send(ch.finish()))
        return fail(IOTC_ER_SESSION_UNUSABLE, false);
    p2pwire::Proof given{};
    {
        std::unique_lock<std::mutex> lock(st.mutex);
        int code = 0;
        st.cv.wait_until(lock, deadline, [&] {
            code = startAbortLocked(*x, *s);
            return code != 0 || x->gotProof;
        });
        if (!code && !x->gotProof)
            code = P2P_ER_TIMEOUT;
        if (code) {
            lock.unlock();
            return fail(code, false);
        }
        given = x->peerProof;
    }
    // The owner's callback, on this thread, with no lock of ours held.
    char buf[256];
    std::memset(buf, 0, sizeof buf);
    const int32_t cb = in->passwordAuth(peer.account.c_str(), buf, sizeof buf);
    // The buffer starts zeroed, so a non-zero last byte means the callback used all 256 bytes and
    // left no terminator. Such a password is refused rather than cut; the longest accepted one has
    // 255 bytes.
    const bool filled = buf[sizeof buf - 1] != 0;
    buf[sizeof buf - 1] = 0;
    std::string password(buf);

    std::memset(buf, 0, sizeof buf);
    bool ok = cb == 0 && !filled;
    p2pwire::Proof answer{};
    // The answer proof is made only when the callback gave a password. If the peer's proof then
    // fails to match, fail sends a zero proof instead, so a wrong guess learns nothing from ours.
    if (ok) {
        const auto expected =
            p2pwire::proof(password, "client", x->initiator, x->responder, uid, in->iotcChannelId, peer.account);
        ok = p2pwire::sameProof(expected, given);
        answer = p2pwire::proof(password, "device", x->initiator, x->responder, uid, in->iotcChannelId, peer.account);
    }
    p2pwire::wipe(password);
    if (!ok)
        return fail(AV_ER_WRONG_VIEWACCorPWD, true);
    p2pwire::Writer res(p2pwire::StartResult);
    res.u32(peer.stream).i32(0).u32(static_cast<uint32_t>(in->securityMode)).arr(answer).i32(x->index);
    if (!link->send(res.finish()))
        return fail(IOTC_ER_SESSION_UNUSABLE, false);
    std::lock_guard<std::mutex> lock(st.mutex);
    // The mutex was free during the callback and the send, so the index may have ended or been
    // removed meanwhile. It must not be set Running then; forgetLocked does no harm if it is
    // already gone.
    if (x->state != AvIndex::Starting || !st.indexes.count(x->index)) {
        const int code = x->state == AvIndex::Ended ? x->endCode : P2P_ER_EXITED;
        forgetLocked(x);
        return code;
    }
    x->state = AvIndex::Running;
    AVServStartOutConfig o{};
    o.cbSize = sizeof o;
    o.resend = in->resend;
    o.twoWayStreaming = 1;
    o.securityMode = in->securityMode;
    std::snprintf(o.account, sizeof o.account, "%s", peer.account.c_str());
    *out = o;
    return x->index;
}

int avStreamOwner(int avIndex)
{
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    if (!st.avUp)
        return P2P_ER_INVALID_HANDLE;
    auto it = st.indexes.find(avIndex);
    return it == st.indexes.end() ? P2P_ER_INVALID_HANDLE : it->second->sessionId;
}

int avSendAudioData(int avIndex, const char* data, int size, const char* frameInfo, int frameInfoSize)
{
    P2P_FAIL_NEXT("avSendAudioData");
    if (!data || size <= 0 || size > 1024 || frameInfoSize < 0 || (frameInfoSize > 0 && !frameInfo))
        return P2P_ER_INVALID_ARG;
    State& st = state();
    std::shared_ptr<p2pcore::Link> link;
    std::shared_ptr<AvIndex> x;
    uint32_t stream = 0;
    {
        std::lock_guard<std::mutex> lock(st.mutex);
        Lookup l = findLocked(avIndex);
        if (!l.x)
            return l.code;
        if (l.x->sendExited)
            return P2P_ER_EXITED;
        if (l.x->state == AvIndex::Ended)
            return l.x->endCode;
        link = linkOfLocked(l.x->sessionId);
        stream = l.x->stream;
        x = l.x;
    }
    if (!link)
        return IOTC_ER_SESSION_UNUSABLE;
    P2PFrameInfo info{};
    if (frameInfo)
        std::memcpy(&info, frameInfo, static_cast<size_t>(std::min<int>(frameInfoSize, sizeof info)));
    p2pwire::Writer w(p2pwire::Audio);
    w.u32(stream).raw(&info, sizeof info).raw(data, static_cast<size_t>(size));
    // Sound that cannot go out within 100 ms is dropped; a stop or avSendIOCtrlExit ends the wait.
    switch (link->sendWithin(w.finish(), kAudioSendMs, x->sendCancel)) {
    case p2pcore::Link::SendResult::Sent:
        return 0;
    case p2pcore::Link::SendResult::TimedOut:
        return P2P_ER_TIMEOUT;
    case p2pcore::Link::SendResult::Broken:
        return IOTC_ER_SESSION_UNUSABLE;
    case p2pcore::Link::SendResult::Cancelled:
        break;
    }
    std::lock_guard<std::mutex> lock(st.mutex);
    if (x->sendExited)
        return P2P_ER_EXITED;
    return x->state == AvIndex::Ended ? x->endCode : P2P_ER_EXITED;
}

} // extern "C"
