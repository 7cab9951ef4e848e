#pragma once
// Shared parts of the video wall benchmarks: the simulator with N one-lens
// cameras, lens records, and a watch on a tile that notes when its stream
// starts (load state back to 0) and when its first picture passes the
// render task.

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <vector>

#include "live/display/rendertask.h"
#include "records/devicemessage.h"
#include "records/videooperatemessage.h"
#include "sessionfixture.h"

class DecodeTask;
class Task;

namespace wallbench {

struct Cameras
{
    bool start(int count);
    ocltest::CameraSimFixture sim;
    QStringList uids;
    std::vector<std::unique_ptr<DeviceMessage>> lenses;
    // Frames per second and key-frame distance of the simulated streams.
    int fps = 15;
    int gop = 30;
};

// Times, in ms from start(), of one tile's stream start and first picture;
// -1 until seen.
class TileWatch : public QObject
{
public:
    explicit TileWatch(VideoOperateMessage* tile);
    // Call right before the operation measured.
    void start();
    // Follows the tile's current render task (call after the tile got one).
    void follow();
    qint64 streamMs() const { return m_streamMs; }
    qint64 pictureMs() const { return m_pictureMs; }

private:
    VideoOperateMessage* m_tile;
    QPointer<RenderTask> m_render;
    QMetaObject::Connection m_pictures;
    QElapsedTimer m_clock;
    bool m_sawLoading = false;
    qint64 m_streamMs = -1;
    qint64 m_pictureMs = -1;
};

// One lens played by a live session on a tile of its own, without a wall:
// the "bare session" row the wall benches compare with. The session starts
// at construction and is deleted with the object.
class BareSession
{
public:
    explicit BareSession(DeviceMessage* lens);
    ~BareSession();
    BareSession(const BareSession&) = delete;
    BareSession& operator=(const BareSession&) = delete;
    TileWatch& watch() { return m_watch; }

private:
    VideoOperateMessage m_tile;
    RenderTask m_render;
    DecodeTask* m_session = nullptr;
    TileWatch m_watch{&m_tile};
};

// Runs events until every watch saw its stream (and picture, when asked) or ms pass.
bool waitAll(const QList<TileWatch*>& watches, bool pictures, int ms);
// "median (min-max) unit" of the values that are not -1, or "none".
QString summary(QList<qint64> values, const char* unit = "ms");

// The sessions print diagnostics on stdout; the figures go to the original
// stdout and the rest is dropped. Returns the stream for the figures.
FILE* figuresOnly();

} // namespace wallbench
