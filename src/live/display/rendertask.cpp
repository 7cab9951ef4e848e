#include "live/display/rendertask.h"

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
    if (auto* device = dynamic_cast<DeviceMessage*>(data))
        m_deviceMessage.copyFrom(device);
}

void RenderTask::doTask(BaseDataStruct* data)
{
    if (!m_running.loadAcquire())
        return;
    if (auto* frame = dynamic_cast<VideoInformation*>(data))
        emit signalUpdateVideoData(*frame);
}

void RenderTask::stopTask(BaseDataStruct*)
{
    m_running.storeRelease(0);
    emit signalUpdateVideoData(VideoInformation());
}

void RenderTask::suspendTask(BaseDataStruct*)
{
    m_running.storeRelease(0);
    emit signalUpdateVideoData(VideoInformation());
}

void RenderTask::continueTask(BaseDataStruct*)
{
    m_running.storeRelease(1);
    emit signalUpdateVideoData(VideoInformation());
}
