#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

class DeviceMessage;

// Reads one entry of the account device list ("device_info_list"): whether
// it describes a camera the tree shows, and the camera's record. An entry
// holds the camera's P2P password ("device_pwd"): neither the entry nor the
// record may be logged.
class DeviceEntryReader
{
public:
    enum class Kind {
        Camera,     // complete, shown in the tree
        NotObject,  // not a JSON object
        Incomplete, // no uid, or an empty or missing part
        FourG,      // a 4G camera, not shown
        Doorbell,   // a doorbell, not shown
    };

    struct Verdict
    {
        Kind kind = Kind::NotObject;
        QString uid;        // "" when the entry has none
        QString model;      // "morvik_info"."device_model"
        QString nickName;   // "morvik_info"."nick_name"
        int deviceType = 0; // 1 two lenses, 0 one lens
        QJsonObject entry;
    };

    static Verdict examine(const QJsonValue& value);

    // Writes what the entry says about the camera into the record and emits
    // the change signals the pages rely on. The name, the lens index and the
    // uid itself are left to the caller.
    static void fill(const QJsonObject& entry, DeviceMessage* record);

    // The four bytes of the version, most significant first, two digits
    // each at least, joined by ".".
    static QString formatDeviceVersion(quint32 version);
    // Bit n of the detection mask ("record_algorithm_list").
    static bool maskBit(qint64 mask, int bit);
};
