// Sessions of the simulated cameras: greetings, AV client starts, IOCtrls,
// talk-back and endings, on the link threads.
#include "camerasimulatorimpl.h"

#include <QDateTime>

using namespace camerasim;

// Checks run in a fixed order: unknown UID, stopping or full first, then the hang, the delay, the
// refusal and the altered UID. A camera with both connectHang and connectRefused set therefore
// hangs.
p2pdevice::HelloAnswer CameraSimulator::Impl::onHello(const std::string& uidText)
{
    const QString uid = QString::fromStdString(uidText);
    p2pdevice::HelloAnswer a;
    CameraFaults f;
    {
        std::lock_guard<std::mutex> lock(m);
        auto it = cams.find(uid);
        if (it == cams.end() || stopping.load()) {
            a.action = p2pdevice::HelloAnswer::Refuse;
            return a;
        }
        // The faults are copied so that the delay below can run without holding the lock.
        f = it->second.faults;
        // With maxSessions at 2, a third greeting is refused while two sims of this UID are still
        // registered.
        if (int(simsOf(uid).size()) >= it->second.cfg.maxSessions) {
            a.action = p2pdevice::HelloAnswer::Refuse;
            return a;
        }
        a.mode = static_cast<uint8_t>(it->second.cfg.mode);
        a.version = it->second.cfg.version;
        a.nat = it->second.cfg.nat;
    }
    if (f.connectHang) {
        a.action = p2pdevice::HelloAnswer::Hang;
        return a;
    }
    // Sleeping in 10 ms slices lets a stop end the wait early. The delay rounds up to whole
    // slices: 25 ms takes three of them.
    for (int waited = 0; waited < f.connectDelayMs && !stopping.load(); waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (f.connectRefused || stopping.load()) {
        a.action = p2pdevice::HelloAnswer::Refuse;
        return a;
    }
    if (f.wrongUid)
        a.replyUid = uidText + "X";
    return a;
}

// Clears away the threads of earlier sessions, then registers a Sim under the session's id. The
// other callbacks look the Sim up by that id and return early when there is none, as happens after
// the early return here for an unknown or stopping camera.
void CameraSimulator::Impl::onSessionOpened(const p2pdevice::SessionPtr& s)
{
    std::vector<std::shared_ptr<Sim>> finished;
    std::vector<std::thread> threads;
    {
        // Threads of sessions that ended before are joined here, off the lock.
        std::lock_guard<std::mutex> lock(m);
        // Swapping empties the shared lists under the lock, so no other caller can join the same
        // threads again.
        finished.swap(endedSims);
        threads.swap(finishedThreads);
    }
    for (auto& t : threads)
        t.join();
    for (auto& f : finished) {
        // A session may have ended without a talk or card thread, and joining a thread that isn't
        // joinable throws.
        if (f->media.joinable())
            f->media.join();
        if (f->talk.joinable())
            f->talk.join();
        if (f->card.joinable())
            f->card.join();
    }
    // Any Sim whose last owner was this vector is destroyed here, before the lock is taken again.
    finished.clear();
    std::lock_guard<std::mutex> lock(m);
    const QString uid = QString::fromStdString(s->uid());
    auto cam = cams.find(uid);
    if (cam == cams.end() || stopping.load())
        return;
    auto sim = std::make_shared<Sim>();
    sim->dev = s;
    sim->uid = uid;
    sim->id = s->id();
    sims[sim->id] = sim;
    if (cam->second.faults.keepAliveStopped)
        s->setKeepAliveStopped(true);
    if (cam->second.faults.readStalled)
        s->setReadStopped(true);
    Event e;
    e.kind = Event::SessionOpened;
    e.uid = uid;
    e.session = sim->id;
    recordLocked(e);
    // std::thread copies its arguments, so the loop shares ownership of the Sim and works on its
    // own copy of the configuration.
    sim->media = std::thread(&Impl::mediaLoop, this, sim, cam->second.cfg);
}

p2pdevice::StartAnswer CameraSimulator::Impl::onClientStart(const p2pdevice::SessionPtr& s, uint8_t channel,
                                                            const std::string& account)
{
    p2pdevice::StartAnswer a;
    std::lock_guard<std::mutex> lock(m);
    auto cam = cams.find(QString::fromStdString(s->uid()));
    if (cam == cams.end()) {
        a.action = p2pdevice::StartAnswer::Refuse;
        return a;
    }
    const CameraFaults& f = cam->second.faults;
    if (f.clientStartHang) {
        a.action = p2pdevice::StartAnswer::Hang;
        return a;
    }
    // Lens channels count from 0: with two lenses, 0 and 1 pass and 2 is refused. The
    // refusedChannels list can only add to the refusals.
    bool refused = channel >= cam->second.cfg.lenses;
    for (int ch : f.refusedChannels)
        refused = refused || ch == channel;
    if (refused) {
        a.action = p2pdevice::StartAnswer::Refuse;
        return a;
    }
    a.password = cam->second.cfg.password.toStdString();
    // An account other than "admin" gets the same altered password as the wrongPassword fault, so
    // the two cases look alike to the caller.
    if (f.wrongPassword || account != "admin")
        a.password += "\x01not-this-one";
    a.badProof = f.badProof;
    a.securityMode = 2;
    return a;
}

// Only an accepted start changes the session's state, but a rejected one is still recorded as an
// event.
void CameraSimulator::Impl::onClientStarted(const p2pdevice::SessionPtr& s, uint32_t stream, uint8_t channel,
                                            const std::string& account, bool accepted)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    if (accepted) {
        // clientIndex and restart are used for channels 0 and 1 only, hence the checks. lensStream
        // is a map and takes any channel; a new start on a channel replaces the stream held there.
        if (channel < 2)
            it->second->cardPlay.clientIndex[channel] = s->clientIndex(stream);
        it->second->lensStream[channel] = stream;
        if (channel < 2)
            it->second->restart[channel] = true;
    }
    Event e;
    e.kind = Event::ClientStart;
    e.uid = it->second->uid;
    e.session = s->id();
    e.channel = channel;
    e.account = QString::fromStdString(account);
    e.accepted = accepted;
    recordLocked(e);
}

// Records the request, lets the handler registered for its type fill a reply, applies the fault
// set for that type and then sends. A request without a handler is recorded but gets no answer.
void CameraSimulator::Impl::onIoCtrl(const p2pdevice::SessionPtr& s, uint32_t stream, uint32_t type,
                                     const uint8_t* data, size_t size)
{
    std::unique_lock<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    auto sim = it->second;
    auto cam = cams.find(sim->uid);
    if (cam == cams.end())
        return;
    // Stays -1 when the request came on a stream that belongs to no lens.
    int channel = -1;
    for (auto& ls : sim->lensStream)
        if (ls.second == stream)
            channel = ls.first;
    Event e;
    e.kind = Event::IoCtrl;
    e.uid = sim->uid;
    e.session = sim->id;
    e.channel = channel;
    e.type = type;
    e.payload = QByteArray(reinterpret_cast<const char*>(data), int(size));
    recordLocked(e);

    // Set before the handler runs, so the handler can already read which stream asked.
    sim->cardPlay.lastRequestStream = stream;
    Reply reply;
    bool hasReply = false;
    auto h = handlers.find(type);
    if (h != handlers.end())
        hasReply = h->second(*sim, cam->second, data, size, &reply);
    if (!hasReply)
        return;
    auto fault = cam->second.faults.ioctrl.find(type);
    if (fault != cam->second.faults.ioctrl.end()) {
        const IoCtrlFault& f = fault->second;
        // The handler has run by now, so whatever it changed in the session or camera stays
        // changed although no answer goes out.
        if (f.noReply)
            return;
        // The result is written before the cut because resultAt is an offset into the full
        // payload. The cut only shortens: cutTo 4 leaves 4 bytes of 12, while cutTo 20 leaves all
        // 12.
        if (f.hasResult && reply.resultAt >= 0)
            putU32(reply.payload, size_t(reply.resultAt), uint32_t(f.result));
        if (f.cutTo >= 0 && size_t(f.cutTo) < reply.payload.size())
            reply.payload.resize(size_t(f.cutTo));
        if (f.lateMs > 0) {
            // The queue holds at most 256 late replies; further ones are dropped.
            if (late.size() < 256)
                late.push_back({Clock::now() + std::chrono::milliseconds(f.lateMs), sim->dev, stream, reply.type,
                                reply.payload});
            cv.notify_all();
            return;
        }
    }
    // The device pointer is copied and the lock released first, so a slow send doesn't hold up the
    // other callbacks.
    auto dev = sim->dev;
    lock.unlock();
    dev->sendIoCtrl(stream, reply.type, reply.payload.data(), reply.payload.size());
}

// Takes the password by value so that it can overwrite its own copy, which it does both when the
// wait is cut short and after the open.
void CameraSimulator::Impl::talkOpen(std::shared_ptr<Sim> sim, int channel, std::string password, int delayMs)
{
    if (delayMs > 0) {
        // A slow camera; the simulator's stop or the session's end cuts the wait short.
        std::unique_lock<std::mutex> lock(m);
        const auto cut = [&] { return stopping.load() || sim->stop.load() || sim->ended; };
        // wait_for gives up the lock while it waits and returns true only when the predicate
        // holds. In that case no client is opened and no event is recorded.
        if (cv.wait_for(lock, std::chrono::milliseconds(delayMs), cut)) {
            sim->talkOpening = false;
            std::fill(password.begin(), password.end(), '\0');
            return;
        }
    }
    uint32_t stream = 0;
    int32_t peerIndex = -1;
    // The open runs without the lock, so other callbacks can go on while it waits for the
    // computer.
    const int r =
        sim->dev->openClient(static_cast<uint8_t>(channel), "admin", password, 10000, &stream, &peerIndex);
    std::fill(password.begin(), password.end(), '\0');
    std::lock_guard<std::mutex> lock(m);
    sim->talkOpening = false;
    if (r == 0)
        sim->talkClientStream = stream;
    Event e;
    e.kind = Event::TalkClient;
    e.uid = sim->uid;
    e.session = sim->id;
    e.channel = channel;
    e.accepted = r == 0;
    e.code = r;
    if (r == 0)
        e.type = uint32_t(peerIndex); // the computer's AV index for this stream
    recordLocked(e);
}

void CameraSimulator::Impl::onAudio(const p2pdevice::SessionPtr& s, uint32_t stream, const P2PFrameInfo&,
                                    const uint8_t* data, size_t size)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    Sim& sim = *it->second;
    // count() comes first because operator[] would insert an entry for channel 0 into the map.
    const bool onLens = sim.talkNew && sim.lensStream.count(0) && sim.lensStream[0] == stream;
    // Stream 0 stands for no talk client, so it never matches.
    const bool onClient = sim.talkClientStream && sim.talkClientStream == stream;
    Event e;
    e.kind = Event::TalkPacket;
    e.uid = sim.uid;
    e.session = sim.id;
    e.accepted = onLens || onClient;
    // The code is 1 for the talk client and 0 otherwise. A packet on the lens stream and a stray
    // one both have 0; accepted tells them apart.
    e.code = onClient ? 1 : 0;
    e.payload = QByteArray(reinterpret_cast<const char*>(data), int(size));
    recordLocked(e);
}

void CameraSimulator::Impl::onStreamStopped(const p2pdevice::SessionPtr& s, uint32_t stream)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    Sim& sim = *it->second;
    Event e;
    e.kind = Event::StreamStop;
    e.uid = sim.uid;
    e.session = sim.id;
    // erase() returns the next entry, so the iterator moves on by itself only when nothing was
    // removed.
    for (auto ls = sim.lensStream.begin(); ls != sim.lensStream.end();) {
        if (ls->second == stream) {
            e.channel = ls->first;
            ls = sim.lensStream.erase(ls);
        } else {
            ++ls;
        }
    }
    if (sim.talkClientStream == stream)
        sim.talkClientStream = 0;
    for (int lens = 0; lens < 2; ++lens) {
        // 0 marks a lens with no card stream, so a stream number of 0 must not match it.
        if (!stream || sim.cardPlay.stream[lens] != stream)
            continue;
        // The computer stopped a card stream.
        sim.cardPlay.stream[lens] = 0;
        sim.cardPlay.index[lens] = -1;
        // Only records still open, with closedMs at 0, are stamped; earlier closing times are
        // kept.
        for (auto& rec : cardRecords[sim.uid].streams)
            if (rec.session == sim.id && rec.lens == lens && rec.closedMs == 0)
                rec.closedMs = QDateTime::currentMSecsSinceEpoch();
        // Playback counts as streaming until both lenses have stopped.
        if (!sim.cardPlay.stream[0] && !sim.cardPlay.stream[1])
            sim.cardPlay.streaming = false;
    }
    recordLocked(e);
}

// Only records the event; the lens entry stays in place until onStreamStopped removes it.
void CameraSimulator::Impl::onChannelOff(const p2pdevice::SessionPtr& s, uint8_t channel)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    Event e;
    e.kind = Event::ChannelOff;
    e.uid = it->second->uid;
    e.session = s->id();
    e.channel = channel;
    recordLocked(e);
}

// Ends the session's Sim but doesn't join its threads: talkOpen, for one, needs the lock held here
// in order to finish. The Sim is parked in endedSims, and onSessionOpened joins its threads later.
void CameraSimulator::Impl::onSessionClosed(const p2pdevice::SessionPtr& s, int code)
{
    std::lock_guard<std::mutex> lock(m);
    auto it = sims.find(s->id());
    if (it == sims.end())
        return;
    auto sim = it->second;
    sim->ended = true;
    sim->stop.store(true);
    sims.erase(it);
    endedSims.push_back(sim);
    Event e;
    e.kind = Event::SessionClosed;
    e.uid = sim->uid;
    e.session = sim->id;
    e.code = code;
    recordLocked(e);
    // Wakes a talkOpen that is still in its delay, which then sees that the session has ended.
    cv.notify_all();
}
