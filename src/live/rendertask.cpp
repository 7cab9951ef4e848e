#include "rendertask.h"

RenderTask::RenderTask(QObject* parent) : Task(parent)
{
    registerVideoInformationMetaType();
}

void RenderTask::initTask()
{
    m_running.storeRelease(1);
    m_deviceMessage.reset();
}

void RenderTask::firstInit(BaseDataStruct* data)
{
    if (auto* record = dynamic_cast<DeviceMessage*>(data))
        m_deviceMessage.copyFrom(record);
}

void RenderTask::doTask(BaseDataStruct* data)
{
    if (!isRunning())
        return;
    if (auto* frame = dynamic_cast<VideoInformation*>(data))
        emit signalUpdateVideoData(*frame);
}

void RenderTask::stopTask(BaseDataStruct*)
{
    m_running.storeRelease(0);
    emitBlank();
}

void RenderTask::suspendTask(BaseDataStruct*)
{
    m_running.storeRelease(0);
    emitBlank();
}

void RenderTask::continueTask(BaseDataStruct*)
{
    m_running.storeRelease(1);
    emitBlank();
}

void RenderTask::slotHandleData(RequestMessageData) {}

void RenderTask::slotHandleData(BaseDataStruct*) {}

void RenderTask::emitBlank()
{
    // A record without bytes blanks the item.
    VideoInformation blank;
    blank.reset();
    emit signalUpdateVideoData(blank);
}
