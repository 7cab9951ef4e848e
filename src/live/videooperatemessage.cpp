/*
 * Holds a tile's load status and tip text; the setters store before they emit, while reset changes
 * both silently, so bindings aren't told of it.
 */
#include "videooperatemessage.h"

VideoOperateMessage::VideoOperateMessage(QObject* parent) : QObject(parent) {}

void VideoOperateMessage::reset()
{
    m_videoLoadStatus = 0;
    m_errorTips.clear();
}

void VideoOperateMessage::setVideoLoadStatus(int status)
{
    m_videoLoadStatus = status;
    emit isVideoLoadStatusChanged();
}

void VideoOperateMessage::setErrorTips(const QString& msg)
{
    m_errorTips = msg;
    emit errorTipsChanged();
}
