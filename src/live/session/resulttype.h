#pragma once

#include <QMetaType>

// Result codes of a session, carried by DecodeTask::signalSendResultCallBack.
// The values 1 to 3 are not used.
enum class ResultType : int {
    eInitError = 4,        // start refused or connect failed
    eStreamError = 5,      // connect time-out or stream lost
    eAudioDeviceError = 6, // the computer cannot play the camera's sound format
    eTalkError = 7,        // talk-back failure
};

Q_DECLARE_METATYPE(ResultType)

// Registers "ResultType", "ResultType &" and "const ResultType &"; safe to call often.
void registerResultTypeMetaType();
