/*
 * Implements the camera record that tree nodes and video tiles hold by value. Records are filled
 * by copying field by field, so each holder has its own set of values and a later change to the
 * source does not reach it. Copying and resetting emit no signal; the holder announces the change
 * with its own, as DeviceTreeItem::setDeviceMessage does.
 */
#include "records/devicemessage.h"

void registerDeviceMessageMetaType()
{
    // The static initialiser runs on the first call only, so constructing many records registers
    // the pointer type once.
    static const int id = qRegisterMetaType<DeviceMessage*>("DeviceMessage*");
    Q_UNUSED(id);
}

DeviceMessage::DeviceMessage(QObject* parent) : QObject(parent)
{
    registerDeviceMessageMetaType();
}

DeviceMessage::~DeviceMessage() = default;

// Keep this list in step with copyFrom when a field is added. A field left out here would keep the
// previous camera's value when a tile is cleared through
// VideoOperateMessage::setDeviceMessage(nullptr).
void DeviceMessage::reset()
{
    uid.clear();
    pwd.clear();
    deviceType = 0;
    videoIndex = 0;
    ip.clear();
    deviceName.clear();
    deviceModel.clear();
    deviceVersion.clear();
    mac.clear();
    currentSsid.clear();
    floodlight = 0;
    flipmirror = 0;
    mobileDetection = 0;
    soundDetection = 0;
    humanoidDetection = 0;
    humanoidDetectionSensitivity = 0;
    vehicleDetection = 0;
    msgpushEnable = 0;
    // QJsonObject has no clear(), so an empty object is assigned.
    msgpushSchedule = QJsonObject();
    newMsgpushSchedule = QJsonObject();
    isSelect = false;
    isOnLine = false;
    // The one field here whose default is not zero, false or empty.
    networkMode = 1;
    isSupportHumanoidDetection = false;
    isShareDevice = false;
    isSupportClarity = false;
    isSupportIntercom = false;
    isSupportWheelControlPtz = false;
    isSupportPlayBack = false;
    isSupportMsgPush = false;
    isSupportCloundStore = false;
    isSupportMobileDetection = false;
    isSupportImageRollovers = false;
    isSupportNightVisionSwitch = false;
    isSupportSoundDetection = false;
    isSupportVehicleDetection = false;
    isSupportMultipleDetectEvents = false;
    isSupportVideoSignRed = false;
    errorTips.clear();
    isSupportScreenshot3MillionPixels = false;
    isSupportScreenshot5MillionPixels = false;
    isSupportVolumeSetting = false;
}

void DeviceMessage::setIsSelect(bool select)
{
    isSelect = select;
    emit isSelectChanged();
}

void DeviceMessage::assign(const DeviceMessage* other)
{
    copyFrom(other);
}

// Copies by hand because a QObject cannot be copied or assigned. A field missing from the list
// would leave the target with its old value, mixing two cameras in one record.
void DeviceMessage::copyFrom(const DeviceMessage* other)
{
    // Null leaves the target as it is and does not reset it; callers that want defaults must call
    // reset() themselves.
    if (!other || other == this)
        return;
    uid = other->uid;
    pwd = other->pwd;
    deviceType = other->deviceType;
    videoIndex = other->videoIndex;
    ip = other->ip;
    deviceName = other->deviceName;
    deviceModel = other->deviceModel;
    deviceVersion = other->deviceVersion;
    mac = other->mac;
    currentSsid = other->currentSsid;
    floodlight = other->floodlight;
    flipmirror = other->flipmirror;
    mobileDetection = other->mobileDetection;
    soundDetection = other->soundDetection;
    humanoidDetection = other->humanoidDetection;
    humanoidDetectionSensitivity = other->humanoidDetectionSensitivity;
    vehicleDetection = other->vehicleDetection;
    msgpushEnable = other->msgpushEnable;
    // QJsonObject is implicitly shared: the copy is cheap, and a later write to either record
    // detaches it from the other.
    msgpushSchedule = other->msgpushSchedule;
    newMsgpushSchedule = other->newMsgpushSchedule;
    // Selection and online state are copied too, so the target's own selection is replaced and
    // isSelectChanged is not emitted.
    isSelect = other->isSelect;
    isOnLine = other->isOnLine;
    networkMode = other->networkMode;
    isSupportHumanoidDetection = other->isSupportHumanoidDetection;
    isShareDevice = other->isShareDevice;
    isSupportClarity = other->isSupportClarity;
    isSupportIntercom = other->isSupportIntercom;
    isSupportWheelControlPtz = other->isSupportWheelControlPtz;
    isSupportPlayBack = other->isSupportPlayBack;
    isSupportMsgPush = other->isSupportMsgPush;
    isSupportCloundStore = other->isSupportCloundStore;
    isSupportMobileDetection = other->isSupportMobileDetection;
    isSupportImageRollovers = other->isSupportImageRollovers;
    isSupportNightVisionSwitch = other->isSupportNightVisionSwitch;
    isSupportSoundDetection = other->isSupportSoundDetection;
    isSupportVehicleDetection = other->isSupportVehicleDetection;
    isSupportMultipleDetectEvents = other->isSupportMultipleDetectEvents;
    isSupportVideoSignRed = other->isSupportVideoSignRed;
    errorTips = other->errorTips;
    isSupportScreenshot3MillionPixels = other->isSupportScreenshot3MillionPixels;
    isSupportScreenshot5MillionPixels = other->isSupportScreenshot5MillionPixels;
    isSupportVolumeSetting = other->isSupportVolumeSetting;
}
