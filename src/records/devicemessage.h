/*
 * Keeps one camera's data in plain public members for C++ code and shows most of them to QML
 * through read-only properties. The getters do no work of their own, so a binding is only as fresh
 * as the last emit of its signal. isSelect is the one property QML may write, and it goes through
 * setIsSelect. The other way in is copyFrom, which fills a whole record silently, so the receiver
 * has to emit the signals its page depends on. QObject must stay the first base class, because moc
 * requires it.
 */
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "basedatastruct.h"

// One camera (or one lens of a two-lens camera): identity, P2P password,
// state, capabilities and current settings. Owners write the public members
// directly and emit the member's change signal where a page must see it.
// Belongs to the GUI thread; workers get copies made with copyFrom.
class DeviceMessage : public QObject, public BaseDataStruct
{
    Q_OBJECT
    Q_PROPERTY(QString uid READ getUid NOTIFY uidChanged)
    Q_PROPERTY(QString ip READ getIp NOTIFY ipChanged)
    Q_PROPERTY(QString mac READ getMac NOTIFY macChanged)
    Q_PROPERTY(QString deviceModel READ getDeviceModel NOTIFY deviceModelChanged)
    Q_PROPERTY(QString deviceName READ getDeviceName NOTIFY deviceNameChanged)
    Q_PROPERTY(QString deviceVersion READ getDeviceVersion NOTIFY deviceVersionChanged)
    Q_PROPERTY(bool isSelect READ getIsSelect WRITE setIsSelect NOTIFY isSelectChanged)
    Q_PROPERTY(bool isOnLine READ getIsOnLine NOTIFY isOnLineChanged)
    Q_PROPERTY(bool isShareDevice READ getIsShareDevice NOTIFY isShareDeviceChanged)
    Q_PROPERTY(bool isSupportClarity READ getIsSupportClarity NOTIFY isSupportClarityChanged)
    Q_PROPERTY(bool isSupportIntercom READ getIsSupportIntercom NOTIFY isSupportIntercomChanged)
    Q_PROPERTY(bool isSupportWheelControlPtz READ getIsSupportWheelControlPtz NOTIFY isSupportWheelControlPtzChanged)
    Q_PROPERTY(bool isSupportPlayBack READ getIsSupportPlayBack NOTIFY isSupportPlayBackChanged)
    Q_PROPERTY(bool isSupportMsgPush READ getIsSupportMsgPush NOTIFY isSupportMsgPushChanged)
    Q_PROPERTY(bool isSupportCloundStore READ getIsSupportCloundStore NOTIFY isSupportCloundStoreChanged)
    Q_PROPERTY(int videoIndex READ getVideoIndex NOTIFY videoIndexChanged)
    Q_PROPERTY(QString errorTips READ getErrorTips NOTIFY errorTipsChanged)
    Q_PROPERTY(int networkMode READ getNetworkMode NOTIFY networkModeChanged)
    Q_PROPERTY(QString currentSsid READ getCurrentSsid NOTIFY currentSsidChanged)
    Q_PROPERTY(int floodlight READ getFloodlight NOTIFY floodlightChanged)
    Q_PROPERTY(int flipmirror READ getFlipmirror NOTIFY flipmirrorChanged)
    Q_PROPERTY(bool isSupportVehicleDetection READ getIsSupportVehicleDetection NOTIFY isSupportVehicleDetectionChanged)
    Q_PROPERTY(bool isSupportNightVisionSwitch READ getIsSupportNightVisionSwitch NOTIFY isSupportNightVisionSwitchChanged)
    Q_PROPERTY(bool isSupportImageRollovers READ getIsSupportImageRollovers NOTIFY isSupportImageRolloversChanged)
    Q_PROPERTY(bool isSupportMobileDetection READ getIsSupportMobileDetection NOTIFY isSupportMobileDetectionChanged)
    Q_PROPERTY(bool isSupportSoundDetection READ getIsSupportSoundDetection NOTIFY isSupportSoundDetectionChanged)
    Q_PROPERTY(bool isSupportHumanoidDetection READ getIsSupportHumanoidDetection NOTIFY isSupportHumanoidDetectionChanged)
    Q_PROPERTY(int mobileDetection READ getMobileDetection NOTIFY mobileDetectionChanged)
    Q_PROPERTY(int soundDetection READ getSoundDetection NOTIFY soundDetectionChanged)
    Q_PROPERTY(int humanoidDetectionSensitivity READ getHumanoidDetectionSensitivity NOTIFY humanoidDetectionSensitivityChanged)
    Q_PROPERTY(int humanoidDetection READ getHumanoidDetection NOTIFY humanoidDetectionChanged)
    Q_PROPERTY(int vehicleDetection READ getVehicleDetection NOTIFY vehicleDetectionChanged)
    Q_PROPERTY(int msgpushEnable READ getMsgpushEnable NOTIFY msgpushEnableChanged)
    Q_PROPERTY(bool isSupportVolumeSetting READ getIsSupportVolumeSetting NOTIFY isSupportVolumeSettingChanged)
public:
    // explicit keeps a QObject pointer from turning silently into a new, empty record where a
    // DeviceMessage is expected.
    explicit DeviceMessage(QObject* parent = nullptr);
    ~DeviceMessage() override;

    // Lets code that holds only a BaseDataStruct pointer tell the record classes apart:
    // NotifyMessage answers 1, VideoInformation 5 and DeviceTreeItem 7. A new record class needs a
    // number that is not yet taken.
    int type() const override { return 6; }
    // Every member back to the constructor's values; emits nothing.
    void reset() override;

    // Members, in this order. The password is a secret: no property, no
    // debug output, never logged.
    QByteArray uid;
    QByteArray pwd;
    // Has no getter, property or signal, so QML cannot read it.
    int deviceType = 0;
    int videoIndex = 0;
    QString ip;
    QString deviceName;
    QString deviceModel;
    QString deviceVersion;
    QString mac;
    QString currentSsid;
    // The settings from here to msgpushEnable are ints, so a value other than 0 and 1 is kept as
    // it is. 0 is also the starting value, so a 0 alone does not tell a setting that was read from
    // one that was never filled in.
    int floodlight = 0;
    int flipmirror = 0;
    int mobileDetection = 0;
    int soundDetection = 0;
    int humanoidDetection = 0;
    int humanoidDetectionSensitivity = 0;
    int vehicleDetection = 0;
    int msgpushEnable = 0;
    // The two schedules are separate values: changing one leaves the other as it was. Neither has
    // a property or signal, so a page cannot bind to them.
    QJsonObject msgpushSchedule;
    QJsonObject newMsgpushSchedule;
    // Writing this member directly skips isSelectChanged; setIsSelect does both.
    bool isSelect = false;
    // A new record counts as offline until its owner says otherwise.
    bool isOnLine = false;
    // The only number here that does not start at 0. reset() promises the constructor's values, so
    // it has to give 1 as well, and a new default must be changed in both places.
    int networkMode = 1;
    // The isSupport flags start false, so a feature counts as missing until its flag is filled in.
    bool isSupportHumanoidDetection = false;
    bool isShareDevice = false;
    bool isSupportClarity = false;
    bool isSupportIntercom = false;
    bool isSupportWheelControlPtz = false;
    bool isSupportPlayBack = false;
    bool isSupportMsgPush = false;
    bool isSupportCloundStore = false;
    bool isSupportMobileDetection = false;
    bool isSupportImageRollovers = false;
    bool isSupportNightVisionSwitch = false;
    bool isSupportSoundDetection = false;
    bool isSupportVehicleDetection = false;
    // This flag and isSupportVideoSignRed have no getter, property or signal: C++ code reads them
    // directly, and QML does not see them.
    bool isSupportMultipleDetectEvents = false;
    bool isSupportVideoSignRed = false;
    QString errorTips;
    // The two screenshot flags are also for C++ code only. They are independent bools, so the type
    // itself allows both, one or neither to be set.
    bool isSupportScreenshot3MillionPixels = false;
    bool isSupportScreenshot5MillionPixels = false;
    // A member added to this list must also be handled in copyFrom and reset(), which promise to
    // cover every member. If a page needs it, add a getter, a signal and a Q_PROPERTY line too.
    bool isSupportVolumeSetting = false;

    // uid is stored as bytes, and each read builds a new string from it. Latin-1 maps one byte to
    // one character, so the conversion cannot fail on unusual bytes the way UTF-8 decoding can.
    QString getUid() const { return QString::fromLatin1(uid); }
    // The QString getters return by value. Qt shares the buffer until one side changes, so this is
    // cheap, and the caller's string stays as it was when the member is written later.
    QString getIp() const { return ip; }
    QString getMac() const { return mac; }
    QString getDeviceModel() const { return deviceModel; }
    QString getDeviceName() const { return deviceName; }
    QString getDeviceVersion() const { return deviceVersion; }
    bool getIsSelect() const { return isSelect; }
    bool getIsOnLine() const { return isOnLine; }
    bool getIsShareDevice() const { return isShareDevice; }
    bool getIsSupportClarity() const { return isSupportClarity; }
    bool getIsSupportIntercom() const { return isSupportIntercom; }
    bool getIsSupportWheelControlPtz() const { return isSupportWheelControlPtz; }
    bool getIsSupportPlayBack() const { return isSupportPlayBack; }
    bool getIsSupportMsgPush() const { return isSupportMsgPush; }
    bool getIsSupportCloundStore() const { return isSupportCloundStore; }
    int getVideoIndex() const { return videoIndex; }
    QString getErrorTips() const { return errorTips; }
    int getNetworkMode() const { return networkMode; }
    QString getCurrentSsid() const { return currentSsid; }
    int getFloodlight() const { return floodlight; }
    int getFlipmirror() const { return flipmirror; }
    bool getIsSupportVehicleDetection() const { return isSupportVehicleDetection; }
    bool getIsSupportNightVisionSwitch() const { return isSupportNightVisionSwitch; }
    bool getIsSupportImageRollovers() const { return isSupportImageRollovers; }
    bool getIsSupportMobileDetection() const { return isSupportMobileDetection; }
    bool getIsSupportSoundDetection() const { return isSupportSoundDetection; }
    bool getIsSupportHumanoidDetection() const { return isSupportHumanoidDetection; }
    int getMobileDetection() const { return mobileDetection; }
    int getSoundDetection() const { return soundDetection; }
    int getHumanoidDetectionSensitivity() const { return humanoidDetectionSensitivity; }
    int getHumanoidDetection() const { return humanoidDetection; }
    int getVehicleDetection() const { return vehicleDetection; }
    int getMsgpushEnable() const { return msgpushEnable; }
    bool getIsSupportVolumeSetting() const { return isSupportVolumeSetting; }

    // Stores the mark and emits isSelectChanged, also when unchanged.
    void setIsSelect(bool select);

public slots:
    // Same as copyFrom.
    virtual void assign(const DeviceMessage* other);
    // Copies every member (password, schedules and flags without a property
    // included); emits nothing. A null argument is ignored.
    virtual void copyFrom(const DeviceMessage* other);

signals:
    // The signals carry no value: a binding reacts by calling the getter again. Write the member
    // first and emit afterwards. With deviceName "Yard" changed to "Gate", emitting before the
    // write makes the page read "Yard" again and stay there.
    void uidChanged();
    void ipChanged();
    void macChanged();
    void deviceNameChanged();
    void isSelectChanged();
    void isOnLineChanged();
    void isShareDeviceChanged();
    void isSupportClarityChanged();
    void isSupportIntercomChanged();
    void isSupportWheelControlPtzChanged();
    void isSupportPlayBackChanged();
    void isSupportCloundStoreChanged();
    void isSupportMsgPushChanged();
    void videoIndexChanged();
    void deviceModelChanged();
    void deviceVersionChanged();
    void errorTipsChanged();
    void networkModeChanged();
    void currentSsidChanged();
    void floodlightChanged();
    void flipmirrorChanged();
    void isSupportVehicleDetectionChanged();
    void isSupportNightVisionSwitchChanged();
    void isSupportImageRolloversChanged();
    void isSupportMobileDetectionChanged();
    void isSupportSoundDetectionChanged();
    void isSupportHumanoidDetectionChanged();
    void mobileDetectionChanged();
    void soundDetectionChanged();
    void humanoidDetectionSensitivityChanged();
    void humanoidDetectionChanged();
    void vehicleDetectionChanged();
    void msgpushEnableChanged();
    void isSupportVolumeSettingChanged();

private:
    // A QObject has an identity (parent, connections) that cannot be duplicated. To duplicate the
    // data, create a second object and call copyFrom on it.
    Q_DISABLE_COPY(DeviceMessage)
};

// Lets a QVariant carry the pointer. Only the pointer is stored, so the variant does not keep the
// record alive.
Q_DECLARE_METATYPE(DeviceMessage*)

// Registers "DeviceMessage*" (once per process).
void registerDeviceMessageMetaType();
