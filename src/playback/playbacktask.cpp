#include "playback/playbacktask.h"

PlayBackTask::PlayBackTask(QObject* parent) : DecodeTask(parent) {}

PlayBackTask::~PlayBackTask() = default;

void PlayBackTask::doTask(BaseDataStruct* data)
{
    setDeviceMessage(dynamic_cast<DeviceMessage*>(data));
}

void PlayBackTask::attachNextTask(Task* task)
{
    Task::appendNextTask(task);
}

bool PlayBackTask::detachNextTask(Task* task)
{
    return Task::removeNextTask(task);
}
