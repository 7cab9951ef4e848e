#pragma once

#include <QMetaType>
#include <QStringList>
#include <QVariant>

#include "basedatastruct.h"

// The command codes NotifyMessage::command carries. Each handler acts on its
// own codes and ignores the others.
namespace NotifyCommand {
enum Code : int {
    ThreadNotice = 0,      // a session job's notice to its own GUI-thread handler (data: key)
    SignIn = 1,            // the signed-in state changed (flag: signed in)
    KeyPress = 4,          // a key pressed in the main window (paramList: [Qt key code])
    CameraRenamed = 5,     // a camera's name changed (data: its DeviceTreeItem*)
    LanCameraChanged = 6,  // a LAN camera was deleted or is about to be renamed (deviceUidList: [uid])
    VolumeSetResult = 7,   // paramList: [uid, "1" success or "0"]
    VolumeGetResult = 8,   // paramList: [uid, "1" or "0", then on success microphone, loudspeaker]
    PixelRatioChanged = 9, // data: the new device pixel ratio (double)
};
} // namespace NotifyCommand

// A broadcast record: a command code with its values. Also carries a
// session's thread notices to the GUI thread (NotifyCommand::ThreadNotice).
class NotifyMessage : public BaseDataStruct
{
public:
    NotifyMessage();

    int type() const override { return 1; }
    // Clears flag, command and both lists; data is kept.
    void reset() override;

    void setDeviceUidList(const QStringList& list);
    void setParamList(const QStringList& list);
    void setData(const QVariant& value);

    bool flag = false;
    int command = NotifyCommand::ThreadNotice;
    QStringList deviceUidList;
    QStringList paramList;
    QVariant data;
};

Q_DECLARE_METATYPE(NotifyMessage)

// Registers NotifyMessage for queued connections (once per process).
void registerNotifyMessageMetaType();
