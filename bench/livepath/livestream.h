#pragma once
// One stream of the live path, wired as the video wall wires a tile: a
// session (the test fixture's, with its tile), a render task, the on-screen
// item and a recording surface. Notes, by stamped frame number, when each
// frame arrived from the P2P layer, left the session's receive job, reached
// the item and was handed to the surface, and tells each frame's fate.

#include <QMutex>
#include <QString>

#include <memory>
#include <vector>

#include "arrivaltap.h"
#include "live/display/rendertask.h"
#include "live/display/videoitem.h"
#include "stampsurface.h"

namespace livesession {
class Session;
}

namespace livepath {

// Figures of one stream over a window of send times.
struct StreamFigures
{
    int sent = 0;           // frames the camera sent in the window (by number)
    double shownPerSec = 0; // hand-overs to the surface per second of the window
    int capDrops = 0;       // arrived, not handed on: the session's bound of frames in flight was full
    int thinned = 0;        // reached the item, never handed to the surface
    int sdkLoss = 0;        // did not arrive whole (missing number, loss or incomplete report)
    int received = 0;       // whole frames that arrived in the window (by arrival time)
    // Arrived with room in flight but no picture with a readable stamp left the
    // session (none decoded, or a damaged one), or none reached the item.
    int other = 0;
    int unreadable = 0;     // hand-overs whose stamp could not be read
    std::vector<double> sendToSurfaceMs;
    std::vector<double> itemToSurfaceMs;
};

class LiveStream
{
public:
    explicit LiveStream(const QString& uid);
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    // Starts the session and shows its lens.
    void start();
    // True once the session is connected and showing, a stamped picture
    // reached the surface and its AV index is known; from the first true on
    // its arrivals are noted.
    bool isFlowing();
    // The lens's AV index once flowing, else -1.
    int avIndex() const { return m_avIndex; }
    // Stops noting arrivals and deletes the session (its jobs end); the notes stay.
    void stop();
    // Figures of the frames the camera sent in [fromMs, toMs) (ms since the epoch); after stop().
    StreamFigures figures(double fromMs, double toMs) const;

private:
    RenderTask m_render;
    VideoItem m_item;
    StampSurface m_surface;
    QMutex m_emittedMutex;
    std::vector<Stamped> m_emitted; // written by the session's receive job
    std::vector<Stamped> m_atItem;
    std::vector<Arrival> m_arrivals;
    int m_avIndex = -1;
    std::unique_ptr<livesession::Session> m_session;
};

} // namespace livepath
