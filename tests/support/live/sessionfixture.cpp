/*
 * Drives a DecodeTask against simulated cameras and records what tiles and the hub are told.
 * Session wires its tiles and device records to the task in the constructor, start() begins
 * playing, waitShown() polls until pictures appear, and destroy() times the teardown. HubSpy keeps
 * copies of broadcasts for count() to match.
 */
#include "sessionfixture.h"

#include <QCoreApplication>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

namespace livesession {

CameraConfig camera(const QString& uid, int lenses, int mode)
{
    CameraConfig c;
    c.uid = uid;
    c.password = QString::fromLatin1(password());
    c.lenses = lenses;
    c.mode = mode;
    c.fps = 15;
    return c;
}

void HubSpy::handleNotifyMessage(NotifyMessage* message)
{
    messages.append({message->command, message->paramList});
    // Until the first clear() starts the clock, arrival times are recorded as 0.
    times.append(clock.isValid() ? clock.elapsed() : 0);
}

void HubSpy::clear()
{
    messages.clear();
    times.clear();
    clock.restart();
}

int HubSpy::count(int command, const QStringList& params) const
{
    int n = 0;
    for (const auto& m : messages)
        if (m.first == command && m.second == params)
            ++n;
    return n;
}

// Device type 1 gets two lenses, and each other type gets one.
Session::Session(const QString& uid, int deviceType, int networkMode, const QByteArray& pwd, DecodeTask* task)
    : m_lenses(deviceType == 1 ? 2 : 1)
{
    m_task = task ? task : new DecodeTask;
    m_task->initTask();
    for (int lens = 0; lens < m_lenses; ++lens) {
        DeviceMessage& d = m_devices[lens];
        d.uid = uid.toLatin1();
        d.pwd = pwd;
        d.deviceType = deviceType;
        d.videoIndex = lens;
        d.networkMode = networkMode;
        d.isSupportClarity = true;
        d.isSupportVolumeSetting = true;
        VideoOperateMessage* tile = &m_tiles[lens];
        // Connected before the task receives the tile, so that status changes made by the task are
        // recorded from the first one.
        QObject::connect(tile, &VideoOperateMessage::isVideoLoadStatusChanged, tile,
                         [this, tile, lens] { statuses[lens].append(tile->videoLoadStatus()); });
        m_task->setVideoMessage(lens, tile);
    }
    m_task->firstInit(&m_devices[0]);
}

Session::~Session()
{
    // Deletes the task in the destructor body, while the tiles and device records it was given
    // pointers to still exist.
    destroy();
}

void Session::start()
{
    for (int lens = 0; lens < m_lenses; ++lens) {
        m_task->doTask(&m_devices[lens]);
        m_task->continueTask(&m_devices[lens]);
        if (lens == 0)
            m_task->setIsPlayVideo1(true);
        else
            m_task->setIsPlayVideo2(true);
    }
}

bool Session::waitShown(int ms)
{
    QElapsedTimer t;
    t.start();
    auto shown = [&] {
        if (!m_task->isConnected())
            return false;
        // A tile must also have reported a change, so a Shown status that was there from the
        // beginning does not count.
        for (int lens = 0; lens < m_lenses; ++lens)
            if (m_tiles[lens].videoLoadStatus() != VideoLoadStatus::Shown || statuses[lens].isEmpty())
                return false;
        return true;
    };
    // qWait() processes events, which lets queued signals reach the tiles while this waits.
    while (!shown() && t.elapsed() < ms)
        QTest::qWait(10);
    return shown();
}

qint64 Session::destroy()
{
    // A second call, such as the destructor's after an explicit destroy(), does nothing and
    // returns 0.
    if (!m_task)
        return 0;
    QElapsedTimer t;
    t.start();
    delete m_task;
    m_task = nullptr;
    return t.elapsed();
}

QByteArray u32s(std::initializer_list<uint32_t> values)
{
    QByteArray out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
    return out;
}

void joinPoolThreads()
{
    // waitForDone also joins the idle threads.
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace livesession
