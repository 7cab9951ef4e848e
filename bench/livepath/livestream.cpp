/*
 * Wires one camera's session to a render task, an item and a recording surface, and follows its
 * frames through them by the number stamped in the picture. The constructor makes the connections
 * before start() sets the session going. isFlowing() is polled until it turns true and switches on
 * the arrival notes; stop() collects them and ends the session, after which figures() joins the
 * notes of all stages into one fate per frame. Departures from the session are noted on the
 * receive job's thread under a mutex, while the item's notes come through the event loop.
 */
#include "livestream.h"

#include <QMutexLocker>

#include <unordered_map>

#include "live/display/yuvprovider.h"
#include "live/session/decodetask.h"
#include "sessionfixture.h"

namespace livepath {
namespace {
// DecodeTask's bound of frames on their way to the GUI thread, per lens.
constexpr int kSessionFramesInFlight = 8;
// More than a row can note (30 fps for several minutes).
constexpr size_t kMaxNotes = 100000;
} // namespace

LiveStream::LiveStream(const QString& uid) : m_session(new livesession::Session(uid, 0))
{
    DecodeTask* session = m_session->task();
    DeviceMessage& lens = m_session->device(0);
    m_render.initTask();
    m_render.firstInit(&lens);
    m_item.setTask(&m_render);
    static_cast<YuvProvider*>(m_item.yuvProvider())->setVideoSurface(&m_surface);
    // Queued after the item's own connection, so this runs right after the item took the frame.
    QObject::connect(
        &m_render, &RenderTask::signalUpdateVideoData, &m_item,
        [this](const VideoInformation& info) {
            if (!info.data.isEmpty() && m_atItem.size() < kMaxNotes)
                m_atItem.push_back(stampNow(info.data, info.width, info.height));
        },
        Qt::QueuedConnection);
    // On the receive job's thread, as the frame leaves the session.
    QObject::connect(
        session, &DecodeTask::threadRenderOneFrame, session,
        [this](int lensIndex, const VideoInformation& info) {
            if (lensIndex != 0)
                return;
            // Stamped before the mutex is taken, so a wait for the lock does not show up in the
            // noted time.
            const Stamped s = stampNow(info.data, info.width, info.height);
            QMutexLocker lock(&m_emittedMutex);
            if (m_emitted.size() < kMaxNotes)
                m_emitted.push_back(s);
        },
        Qt::DirectConnection);
    m_render.appendPreviousTask(session);
    session->setRenderTask(0, &m_render);
}

LiveStream::~LiveStream()
{
    stop();
}

void LiveStream::start()
{
    m_session->start();
}

bool LiveStream::isFlowing()
{
    // Once true, the answer is latched by the index, so the arrival watch below is set up a single
    // time however often this is polled.
    if (m_avIndex >= 0)
        return true;
    if (!m_session || !m_session->waitShown(0))
        return false;
    bool stamped = false;
    for (const Stamped& s : m_surface.shown())
        stamped = stamped || s.stamped;
    const int avIndex = m_session->task()->lensAvIndex(0);
    if (!stamped || avIndex < 0)
        return false;
    m_avIndex = avIndex;
    DecodeTask* session = m_session->task();
    arrivaltap::watch(avIndex, [session] { return session->framesInFlight(0); });
    return true;
}

void LiveStream::stop()
{
    if (!m_session)
        return;
    // The arrivals are taken before the session goes, because the watch's callback reads the
    // session's task through a plain pointer. A second stop() returns above and leaves the notes
    // as they are.
    if (m_avIndex >= 0)
        m_arrivals = arrivaltap::take(m_avIndex);
    m_session.reset();
}

StreamFigures LiveStream::figures(double fromMs, double toMs) const
{
    struct Fate
    {
        double sendMs = -1;
        bool arrived = false;
        int inFlight = 0;
        bool emitted = false;
        double itemMs = -1;
        double shownMs = -1;
    };
    StreamFigures f;
    std::unordered_map<uint32_t, Fate> fates;
    uint32_t first = UINT32_MAX;
    uint32_t last = 0;
    for (const Arrival& a : m_arrivals) {
        if (a.kind == Arrival::Frame && a.arriveMs >= fromMs && a.arriveMs < toMs)
            ++f.received;
        if (a.kind == Arrival::Lost)
            continue;
        Fate& fate = fates[a.number];
        fate.sendMs = a.sendMs;
        fate.arrived = a.kind == Arrival::Frame;
        fate.inFlight = a.inFlight;
        if (a.sendMs >= fromMs && a.sendMs < toMs) {
            first = std::min(first, a.number);
            last = std::max(last, a.number);
        }
    }
    for (const Stamped& s : m_emitted)
        if (s.stamped)
            fates[s.number].emitted = true;
    for (const Stamped& s : m_atItem)
        if (s.stamped && fates[s.number].itemMs < 0)
            fates[s.number].itemMs = s.ms;
    int shown = 0;
    for (const Stamped& s : m_surface.shown()) {
        if (s.ms >= fromMs && s.ms < toMs) {
            ++shown;
            if (!s.stamped)
                ++f.unreadable;
        }
        if (s.stamped && fates[s.number].shownMs < 0)
            fates[s.number].shownMs = s.ms;
    }
    f.shownPerSec = shown / ((toMs - fromMs) / 1000.0);
    if (first > last)
        return f;
    // Counted from the range of numbers, so gaps count as sent: with 100 as the lowest and 849 as
    // the highest, this gives 750 even if 120 never arrived. The loop then finds no arrival for
    // 120 and books it as SDK loss.
    f.sent = int(last - first + 1);
    for (uint32_t n = first; n <= last; ++n) {
        const auto it = fates.find(n);
        if (it == fates.end() || !it->second.arrived) {
            ++f.sdkLoss;
            continue;
        }
        const Fate& fate = it->second;
        if (!fate.emitted) {
            // The count was noted when the frame arrived. With 8 already in flight, a frame that
            // never left the session is put down to the bound; with 7 it goes to the remaining
            // causes.
            if (fate.inFlight >= kSessionFramesInFlight)
                ++f.capDrops;
            else
                ++f.other;
        } else if (fate.itemMs < 0) {
            ++f.other;
        } else if (fate.shownMs < 0) {
            ++f.thinned;
        } else {
            f.sendToSurfaceMs.push_back(fate.shownMs - fate.sendMs);
            f.itemToSurfaceMs.push_back(fate.shownMs - fate.itemMs);
        }
    }
    return f;
}

} // namespace livepath
