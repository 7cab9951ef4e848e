// The simulator's public face and its start and stop.
#include "camerasimulatorimpl.h"

extern "C" {
#include <libavutil/log.h>
}

#include <QDateTime>
#include <QFile>

#include "cameralan.h"

using namespace camerasim;

// Fills the handler table, keyed by command type. A command whose handler returns false shows just
// in the state it changes. The av_log level belongs to the whole process and is lowered here, not
// raised, so a program that already chose a quieter level keeps it.
CameraSimulator::Impl::Impl()
{
    // The encoders' statistics are not wanted on the console.
    if (av_log_get_level() > AV_LOG_ERROR)
        av_log_set_level(AV_LOG_ERROR);
    // Answers of the live commands, by type; each fills the reply and says whether there is one.
    handlers[kStart] = [](Sim& s, Camera&, const uint8_t*, size_t, Reply*) {
        s.video = true;
        return false;
    };
    handlers[kAudioStart] = [](Sim& s, Camera&, const uint8_t*, size_t, Reply*) {
        s.audio = true;
        return false;
    };
    handlers[kTalkFormat] = [](Sim&, Camera& c, const uint8_t*, size_t, Reply* r) {
        r->type = 0x32B;
        r->payload.assign(16, 0);
        putU32(r->payload, 0, 138);
        putU32(r->payload, 4, c.cfg.talkMarker);
        // Byte 11 tells the computer which way of talking the camera uses. It comes from the same
        // switch that kSpeakerStart reads, so the announced way and the behaviour agree.
        r->payload[11] = c.cfg.talkNewMode ? 1 : 0;
        return true;
    };
    handlers[kClaritySet] = [](Sim& s, Camera& c, const uint8_t* d, size_t n, Reply* r) {
        const uint32_t lens = readU32(d, n, 0);
        // A request without a fifth byte gives -1 as its quality. The lens is compared unsigned,
        // so a huge value from the request cannot turn into a negative array index. Both values
        // must fit, or nothing changes and the result is 1.
        const int q = n > 4 ? d[4] : -1;
        const bool ok = lens < uint32_t(c.cfg.lenses) && c.cfg.sizes.contains(q);
        if (ok) {
            s.quality[lens] = q;
            // The new quality is paired with a request for a key frame on the same lens.
            s.key[lens] = true;
        }
        r->type = 0x10321;
        r->payload.assign(8, 0);
        putU32(r->payload, 0, ok ? 0 : 1);
        r->resultAt = 0;
        return true;
    };
    handlers[kClarityGet] = [](Sim& s, Camera&, const uint8_t*, size_t, Reply* r) {
        r->type = 0x10323;
        r->payload.assign(8, 0);
        r->payload[4] = static_cast<uint8_t>(s.quality[0]);
        return true;
    };
    handlers[kPtz] = [](Sim&, Camera&, const uint8_t*, size_t, Reply*) { return false; };
    handlers[kSpeakerStart] = [this](Sim& s, Camera& c, const uint8_t* d, size_t n, Reply*) {
        // In the older way the channel must be 31 or lower, lie above the lens channels and carry
        // no lens stream. With two lenses, channels 0 and 1 are refused and a free channel 2 is
        // taken. The test against 31 comes first, so the conversions to int after it see small
        // values.
        const uint32_t ch = readU32(d, n, 0);
        if (c.cfg.talkNewMode) {
            s.talkNew = true;
        } else if (ch > 31 || int(ch) < c.cfg.lenses || s.lensStream.count(int(ch))) {
            // The older camera opens its client only on a channel of its own.
            Event t;
            // A refusal is recorded as a TalkClient event with code -1 and accepted left false, so
            // a caller of waitForEvent() gets to see it.
            t.kind = Event::TalkClient;
            t.uid = s.uid;
            t.session = s.id;
            t.channel = int(ch);
            t.code = -1;
            recordLocked(t);
        } else if (!c.faults.talkClientMissing && !s.talkOpening && !stopping.load()) {
            std::string pw = c.cfg.password.toStdString();
            if (c.faults.talkWrongPassword)
                pw += "-wrong";
            // The flag keeps a second start command from launching another client while one is
            // being opened. The previous thread object is moved out first, because assigning to a
            // std::thread that is still joinable ends the program; stop() joins the moved ones.
            s.talkOpening = true;
            if (s.talk.joinable())
                finishedThreads.push_back(std::move(s.talk)); // it has returned (talkOpening was clear)
            // The shared pointer from sims goes into the thread, so the session object outlives
            // the thread's use of it.
            s.talk = std::thread(&Impl::talkOpen, this, sims[s.id], int(ch), pw, c.faults.talkClientDelayMs);
        }
        return false;
    };
    handlers[kSpeakerStop] = [](Sim& s, Camera&, const uint8_t*, size_t, Reply*) {
        s.talkNew = false;
        // The stream id is set to 0 after the stop, so a repeated stop command does not stop the
        // same stream twice.
        if (s.talkClientStream) {
            s.dev->stopStream(s.talkClientStream);
            s.talkClientStream = 0;
        }
        return false;
    };
    handlers[kKeyFrame] = [](Sim& s, Camera& c, const uint8_t* d, size_t n, Reply* r) {
        const uint32_t lens = readU32(d, n, 0);
        if (lens < uint32_t(c.cfg.lenses)) {
            // The request names no kind of playback, so the flag is raised for the live stream and
            // for the memory card. cardLoop() picks up its own flag at its next video frame.
            s.key[lens] = true;
            s.cardPlay.key[lens] = true;
        }
        r->type = 0x30000008;
        r->payload.assign(8, 0);
        putU32(r->payload, 0, lens < uint32_t(c.cfg.lenses) ? 0 : 1);
        r->resultAt = 0;
        return true;
    };
    handlers[kVolumeSet] = [](Sim&, Camera& c, const uint8_t* d, size_t n, Reply* r) {
        const uint32_t mic = readU32(d, n, 0), spk = readU32(d, n, 4);
        // Both volumes are taken or neither is. Microphone 50 with speaker 101 gives result 1 and
        // leaves the two stored values as they were, and so does a payload under 8 bytes.
        const bool ok = n >= 8 && mic <= 100 && spk <= 100;
        if (ok) {
            c.mic = int(mic);
            c.speaker = int(spk);
        }
        r->type = 0x3000000A;
        r->payload.assign(8, 0);
        putU32(r->payload, 0, ok ? 0 : 1);
        r->resultAt = 0;
        return true;
    };
    handlers[kVolumeGet] = [](Sim&, Camera& c, const uint8_t*, size_t, Reply* r) {
        r->type = 0x3000000C;
        r->payload.assign(16, 0);
        putU32(r->payload, 0, uint32_t(c.mic));
        putU32(r->payload, 4, uint32_t(c.speaker));
        r->resultAt = 8;
        return true;
    };
    addCardHandlers();
}

// Expects m to be held, since events is read under it elsewhere. The list keeps the newest 20000
// events and drops the oldest first. The same condition variable serves waitForCommand() and the
// card threads, so each waiter tests its own condition after waking.
void CameraSimulator::Impl::recordLocked(Event e)
{
    e.timeMs = QDateTime::currentMSecsSinceEpoch();
    events.push_back(std::move(e));
    while (events.size() > 20000)
        events.pop_front();
    cv.notify_all();
}

// Expects m to be held. Callers use the last element as the newest session, so the order of sims
// must be kept in the result. The shared pointers keep the sessions alive while the caller works
// with them.
std::vector<std::shared_ptr<CameraSimulator::Impl::Sim>> CameraSimulator::Impl::simsOf(const QString& uid) const
{
    std::vector<std::shared_ptr<Sim>> out;
    for (auto& e : sims)
        if (e.second->uid == uid && !e.second->ended)
            out.push_back(e.second);
    return out;
}

bool CameraSimulator::Impl::start(const QString& dir, QString* error, int port)
{
    // A server object exists exactly while the simulator runs, which is why a failed listen()
    // resets it before returning.
    if (server) {
        *error = QStringLiteral("the simulator runs already");
        return false;
    }
    stopping.store(false);
    server.reset(new p2pdevice::Server(this));
    std::string err;
    if (!server->listen(config.listen.toStdString(), port, &err)) {
        *error = QString::fromStdString(err);
        server.reset();
        return false;
    }
    // With port 0 the real number is known only after listening, and the directory lines below
    // need it.
    listenPort = server->port();
    lateStop = false;
    lateThread = std::thread(&Impl::lateLoop, this);
    // Stored before the entries are added, so that the stop() on the error path also removes lines
    // that were written in part, besides ending the thread just started.
    directory = dir;
    if (!dir.isEmpty()) {
        std::vector<std::string> uids;
        for (auto& c : cams)
            uids.push_back(c.first.toStdString());
        if (!p2pdevice::addDirectoryEntries(dir.toStdString(), uids, config.listen.toStdString(), listenPort, &err)) {
            *error = QString::fromStdString(err);
            stop();
            return false;
        }
    }
    return true;
}

// Ends everything in a fixed order: raise the stop flags, stop the server, join the threads, and
// only then drop the sessions they work on. Without a server it returns at once, so a second call
// does nothing.
void CameraSimulator::Impl::stop()
{
    if (!server)
        return;
    stopping.store(true);
    std::vector<std::shared_ptr<Sim>> all;
    {
        std::lock_guard<std::mutex> lock(m);
        for (auto& e : sims)
            all.push_back(e.second);
        // Sessions that have already ended may still have threads to join, so they are gathered as
        // well.
        for (auto& s : endedSims)
            all.push_back(s);
        for (auto& s : all)
            s->stop.store(true);
        lateStop = true;
        cv.notify_all();
    }
    // From here the joins run without m. The card threads take m several times in each pass and
    // could not finish if it were held here.
    server->stop();
    for (auto& s : all) {
        if (s->media.joinable())
            s->media.join();
        if (s->talk.joinable())
            s->talk.join();
        if (s->card.joinable())
            s->card.join();
    }
    if (lateThread.joinable())
        lateThread.join();
    std::vector<std::thread> threads;
    {
        // The list is swapped out under the lock and joined outside it, for the same reason.
        std::lock_guard<std::mutex> lock(m);
        threads.swap(finishedThreads);
    }
    for (auto& t : threads)
        t.join();
    {
        std::lock_guard<std::mutex> lock(m);
        sims.clear();
        endedSims.clear();
        late.clear();
    }
    // These copies hold the last references taken here to the sessions, so they are let go before
    // the server is destroyed.
    all.clear();
    server.reset();
    if (!directory.isEmpty()) {
        std::vector<std::string> uids;
        for (auto& c : cams)
            uids.push_back(c.first.toStdString());
        // A failure to remove the lines is not reported; the text in err is dropped.
        std::string err;
        p2pdevice::removeDirectoryEntries(directory.toStdString(), uids, listenPort, &err);
    }
}

CameraSimulator::CameraSimulator() : d(new Impl), m_lan(new CameraLan) {}

CameraSimulator::~CameraSimulator()
{
    m_lan->stop();
    d->stop();
}

bool CameraSimulator::setConfig(const SimulatorConfig& config)
{
    std::lock_guard<std::mutex> lock(d->m);
    // The configuration can be replaced only while stopped, which lets the threads of a run rely
    // on it staying put.
    if (d->server)
        return false;
    d->config = config;
    // Building the cameras anew also throws away faults set at run time and changed volumes. If
    // two entries share a UID, the later one wins.
    d->cams.clear();
    for (const auto& c : config.cameras) {
        Impl::Camera cam;
        cam.cfg = c;
        cam.faults = c.faults;
        d->cams[c.uid] = cam;
    }
    return true;
}

bool CameraSimulator::loadConfig(const QString& path, QString* error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    SimulatorConfig cfg;
    // The text is parsed into a local object, so a bad file leaves the current configuration
    // untouched.
    if (!parseSimulatorConfig(f.readAll(), &cfg, error))
        return false;
    if (!setConfig(cfg)) {
        *error = QStringLiteral("the simulator runs already");
        return false;
    }
    return true;
}

bool CameraSimulator::start(const QString& directoryFile, QString* error, int port)
{
    return d->start(directoryFile, error, port);
}

void CameraSimulator::stop()
{
    m_lan->stop();
    d->stop();
}

bool CameraSimulator::startLan(QString* error, int searchPort, int httpPort, int featuresPort)
{
    SimulatorConfig config;
    {
        std::lock_guard<std::mutex> lock(d->m);
        config = d->config;
    }
    // For example, with 8080 configured, -1 gives 8080 while 0 stays 0.
    const auto pick = [](int given, int configured) { return quint16(given < 0 ? configured : given); };
    return m_lan->start(config, pick(searchPort, config.lan.searchPort), pick(httpPort, config.lan.httpPort),
                        pick(featuresPort, config.lan.featuresPort), error);
}

void CameraSimulator::stopLan()
{
    m_lan->stop();
}

quint16 CameraSimulator::lanSearchPort() const
{
    return m_lan->searchPort();
}

quint16 CameraSimulator::lanHttpPort() const
{
    return m_lan->httpPort();
}

quint16 CameraSimulator::lanFeaturesPort() const
{
    return m_lan->featuresPort();
}

void CameraSimulator::setLanFaults(const QString& uid, const LanFaults& faults)
{
    m_lan->setFaults(uid, faults);
}

LanFaults CameraSimulator::lanFaults(const QString& uid) const
{
    return m_lan->faults(uid);
}

QList<CloudSimRequest> CameraSimulator::lanRequests(const QString& uid) const
{
    return m_lan->requests(uid);
}

void CameraSimulator::clearLan()
{
    m_lan->clearRequests();
}

int CameraSimulator::lanPackets() const
{
    return m_lan->packets();
}

int CameraSimulator::lanRequestPackets() const
{
    return m_lan->requestPackets();
}

int CameraSimulator::lanAnswers(const QString& uid) const
{
    return m_lan->answers(uid);
}

int CameraSimulator::port() const
{
    return d->listenPort;
}

QStringList CameraSimulator::uids() const
{
    std::lock_guard<std::mutex> lock(d->m);
    QStringList out;
    for (auto& c : d->cams)
        out << c.first;
    return out;
}

void CameraSimulator::setFaults(const QString& uid, const CameraFaults& faults)
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cams.find(uid);
    if (it == d->cams.end())
        return;
    // Stored for the threads that read the camera's faults; a card thread copies them at the start
    // of each pass. The two link switches below act inside the device session, so they are passed
    // on to the sessions already open. An unknown UID is ignored.
    it->second.faults = faults;
    for (auto& s : d->simsOf(uid)) {
        s->dev->setKeepAliveStopped(faults.keepAliveStopped);
        s->dev->setReadStopped(faults.readStalled);
    }
}

CameraFaults CameraSimulator::faults(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cams.find(uid);
    return it == d->cams.end() ? CameraFaults() : it->second.faults;
}

int CameraSimulator::openSessions(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    return int(d->simsOf(uid).size());
}

int CameraSimulator::sendUnsolicited(const QString& uid, uint32_t type, const QByteArray& payload)
{
    // Targets are gathered under the lock and sent to after it is released, so a slow link does
    // not hold up the rest of the simulator. Sessions without a stream on lens 0 are passed over,
    // and the result counts the sends that returned 0.
    std::vector<std::pair<p2pdevice::SessionPtr, uint32_t>> targets;
    {
        std::lock_guard<std::mutex> lock(d->m);
        for (auto& s : d->simsOf(uid))
            if (s->lensStream.count(0))
                targets.emplace_back(s->dev, s->lensStream[0]);
    }
    int sent = 0;
    for (auto& t : targets)
        if (t.first->sendIoCtrl(t.second, type, reinterpret_cast<const uint8_t*>(payload.constData()),
                                size_t(payload.size())) == 0)
            ++sent;
    return sent;
}

void CameraSimulator::closeSessions(const QString& uid)
{
    std::vector<p2pdevice::SessionPtr> targets;
    {
        std::lock_guard<std::mutex> lock(d->m);
        for (auto& s : d->simsOf(uid)) {
            // Raising the flag ends the session's card loop. Nothing is notified here, but that
            // loop sleeps for no longer than 10 ms at a time and then tests the flag.
            s->stop.store(true);
            targets.push_back(s->dev);
        }
    }
    for (auto& t : targets)
        t->close();
}

void CameraSimulator::dropLinks(const QString& uid)
{
    std::vector<p2pdevice::SessionPtr> targets;
    {
        std::lock_guard<std::mutex> lock(d->m);
        for (auto& s : d->simsOf(uid)) {
            s->stop.store(true);
            targets.push_back(s->dev);
        }
    }
    for (auto& t : targets)
        t->drop();
}

void CameraSimulator::sendGarbage(const QString& uid)
{
    std::vector<p2pdevice::SessionPtr> targets;
    {
        std::lock_guard<std::mutex> lock(d->m);
        for (auto& s : d->simsOf(uid))
            targets.push_back(s->dev);
    }
    // A length far above the largest message, then text.
    static const char garbage[] = "\xff\xff\xff\x7f\x16garbage that is no message at all";
    // The size less 1 leaves out the zero that ends the string literal.
    const std::vector<uint8_t> bytes(garbage, garbage + sizeof garbage - 1);
    for (auto& t : targets)
        t->sendRaw(bytes);
}

void CameraSimulator::setQuality(const QString& uid, int lens, int quality)
{
    std::lock_guard<std::mutex> lock(d->m);
    // The per-lens arrays have two places, so other lens numbers are ignored. The quality is
    // stored as given, without the look-up in cfg.sizes that the kClaritySet handler makes.
    if (lens < 0 || lens > 1)
        return;
    for (auto& s : d->simsOf(uid)) {
        s->quality[lens] = quality;
        s->key[lens] = true;
    }
}

void CameraSimulator::keepSentVideo(const QString& uid)
{
    std::lock_guard<std::mutex> lock(d->m);
    // Naming the key creates an empty entry, and the entry itself marks the camera as one whose
    // frames are kept. A second call leaves the frames kept so far in place.
    d->sentVideo[uid];
}

QVector<QByteArray> CameraSimulator::sentVideo(const QString& uid, int lens) const
{
    std::lock_guard<std::mutex> lock(d->m);
    QVector<QByteArray> out;
    auto it = d->sentVideo.find(uid);
    if (it == d->sentVideo.end() || lens < 0 || lens > 1)
        return out;
    // Each frame is copied in full, so the result stays valid after the lock is released and newer
    // frames push old ones out.
    for (const auto& f : it->second[size_t(lens)])
        out.append(QByteArray(reinterpret_cast<const char*>(f.data()), int(f.size())));
    return out;
}

int CameraSimulator::quality(const QString& uid, int lens) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto all = d->simsOf(uid);
    // The checks come before the array access: no open session, or a lens other than 0 or 1, gives
    // -1.
    return all.empty() || lens < 0 || lens > 1 ? -1 : all.back()->quality[lens];
}

int CameraSimulator::microphone(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cams.find(uid);
    // An unknown UID gives -1, which no accepted volume can be, as those run from 0 to 100.
    return it == d->cams.end() ? -1 : it->second.mic;
}

int CameraSimulator::speaker(const QString& uid) const
{
    std::lock_guard<std::mutex> lock(d->m);
    auto it = d->cams.find(uid);
    return it == d->cams.end() ? -1 : it->second.speaker;
}

QVector<CameraSimulator::Event> CameraSimulator::events() const
{
    std::lock_guard<std::mutex> lock(d->m);
    return QVector<Event>(d->events.begin(), d->events.end());
}

void CameraSimulator::clearEvents()
{
    std::lock_guard<std::mutex> lock(d->m);
    d->events.clear();
}

bool CameraSimulator::waitForEvent(Event::Kind kind, const QString& uid, int ms, Event* out) const
{
    // The kind is packed into the type argument by counting down from 0xFFFFFFFF: SessionClosed is
    // 1 and becomes 0xFFFFFFFE, and waitForCommand() subtracts again to get 1 back.
    return waitForCommand(uid, 0xFFFFFFFFu - uint32_t(kind), ms, out);
}

bool CameraSimulator::waitForCommand(const QString& uid, uint32_t type, int ms, Event* out) const
{
    // Types near 0xFFFFFFFF stand for event kinds (waitForEvent).
    const bool byKind = type > 0xFFFFFF00u;
    const Event::Kind kind = byKind ? Event::Kind(0xFFFFFFFFu - type) : Event::IoCtrl;
    std::unique_lock<std::mutex> lock(d->m);
    const Event* found = nullptr;
    // The list is searched from its newest entry before any waiting, so an event recorded earlier
    // satisfies the call at once. Call clearEvents() before the action whose event is awaited, or
    // an older one may be returned.
    d->cv.wait_for(lock, std::chrono::milliseconds(ms), [&] {
        for (auto it = d->events.rbegin(); it != d->events.rend(); ++it)
            if (it->uid == uid && it->kind == kind && (byKind || it->type == type)) {
                found = &*it;
                return true;
            }
        return false;
    });
    // The pointer leads into the event list, so the copy is made while the lock is still held.
    // After a timeout it is null and out is not written.
    if (found && out)
        *out = *found;
    return found != nullptr;
}
