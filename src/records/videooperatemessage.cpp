/*
 * Holds what one video tile shows and signals each change to the page. The tile owns its camera
 * record and tip timer but only points to its tasks. Showing the play tip starts the timer, whose
 * timeout ends the tip through slotHandleShowPlayTipOut.
 */
#include "records/videooperatemessage.h"

#include "task.h"

VideoOperateMessage::VideoOperateMessage(QObject* parent) : QObject(parent)
{
    // The pages read the tile and the objects it points to through properties.
    static const bool registered = [] {
        qRegisterMetaType<VideoOperateMessage*>("VideoOperateMessage*");
        qRegisterMetaType<Task*>("Task*");
        qRegisterMetaType<DeviceMessage*>("DeviceMessage*");
        return true;
    }();
    Q_UNUSED(registered);
    m_playTipTimer.setSingleShot(true);
    m_playTipTimer.setInterval(2000);
    connect(&m_playTipTimer, &QTimer::timeout, this, &VideoOperateMessage::slotHandleShowPlayTipOut);
}

VideoOperateMessage::~VideoOperateMessage() = default;

void VideoOperateMessage::reset()
{
    m_logicIndex = -1;
    m_showIndex = -1;
    m_visible = true;
    m_isSelect = false;
    // Only the pointers are dropped; whoever owns the tasks must stop and delete them.
    m_task = nullptr;
    m_controlTask = nullptr;
    m_errorTips.clear();
    // Cleared in place, so pointers obtained from deviceMsg() stay valid.
    m_deviceMsg.reset();
    m_isShowPlayTips = false;
    // Otherwise a tip still running would time out later and emit isShowPlayTipsChanged on the
    // reset tile.
    m_playTipTimer.stop();
    m_pausedWhileHidden = false;
    m_isShowLogicIndex = true;
    m_videoLoadStatus = VideoLoadStatus::Shown;
}

void VideoOperateMessage::setLogicIndex(int index)
{
    m_logicIndex = index;
    emit logicVideoIndexChanged();
}

void VideoOperateMessage::setShowIndex(int index)
{
    m_showIndex = index;
    emit showVideoIndexChanged();
}

void VideoOperateMessage::setVisible(bool visible)
{
    m_visible = visible;
    emit isVisiableChanged();
}

void VideoOperateMessage::setIsSelect(bool select)
{
    m_isSelect = select;
    emit isSelectChanged();
}

void VideoOperateMessage::setTask(Task* task)
{
    m_task = task;
    emit taskChanged();
}

void VideoOperateMessage::setControlTask(Task* task)
{
    m_controlTask = task;
    emit controlTaskChanged();
}

void VideoOperateMessage::setErrorTips(const QString& msg)
{
    m_errorTips = msg;
    emit errorTipsChanged();
}

void VideoOperateMessage::setDeviceMessage(const DeviceMessage* message)
{
    // copyFrom ignores null, so clearing the tile needs the explicit reset.
    if (message)
        m_deviceMsg.copyFrom(message);
    else
        m_deviceMsg.reset();
    emit deviceMessageChanged();
}

void VideoOperateMessage::setIsShowPlayTips(bool show)
{
    m_isShowPlayTips = show;
    // Starting a running timer begins the 2 s again: a second call after 1.5 s ends the tip 3.5 s
    // after the first.
    if (show)
        m_playTipTimer.start();
    else
        m_playTipTimer.stop();
    emit isShowPlayTipsChanged();
}

void VideoOperateMessage::setIsShowLogicIndex(bool show)
{
    m_isShowLogicIndex = show;
    emit IsShowLogicIndexChanged();
}

void VideoOperateMessage::setVideoLoadStatus(int status)
{
    m_videoLoadStatus = status;
    emit isVideoLoadStatusChanged();
}

// Ends the tip as setIsShowPlayTips(false) does. The stop matters when the slot is called before
// the timeout.
void VideoOperateMessage::slotHandleShowPlayTipOut()
{
    m_isShowPlayTips = false;
    m_playTipTimer.stop();
    emit isShowPlayTipsChanged();
}
