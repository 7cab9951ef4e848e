/*
 * Constructing a record registers its type names, which queued signals need to copy it between
 * threads.
 */
#include "records/videoinformation.h"

void registerVideoInformationMetaType()
{
    static const bool done = [] {
        qRegisterMetaType<VideoInformation>("VideoInformation");
        qRegisterMetaType<VideoInformation>("VideoInformation&");
        qRegisterMetaType<VideoInformation>("const VideoInformation&");
        return true;
    }();
    Q_UNUSED(done);
}

VideoInformation::VideoInformation()
{
    registerVideoInformationMetaType();
}

void VideoInformation::reset()
{
    width = 0;
    height = 0;
    errorString.clear();
    data.clear();
    // Matches the constructed value, so a reset record does not read as a failure.
    status = 1;
}
