/*
 * Classifies one JSON entry, then copies a usable one into a record. The small helpers read the
 * fields and give an empty or zero value for a missing key or a wrong type, so a damaged field
 * ends up as "not supported" rather than as an error. examine() stops at the first ground for
 * leaving an entry out, while fill() repeats none of these checks and would write blanks and zeros
 * from an incomplete entry. Both look up the same nested parts, so a renamed key has to be changed
 * in both.
 */
#include "device/deviceentryreader.h"

#include <QJsonArray>
#include <QSet>
#include <QStringList>

#include "records/devicemessage.h"
#include "shell/enumnamespace.h"

namespace {
QString text(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toString();
}

// A number sent as a string, such as "5", is not converted and gives 0, the same as a missing key;
// fractions are cut off.
qint64 number(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? static_cast<qint64>(v.toDouble()) : 0;
}

int integer(const QJsonObject& o, const char* key)
{
    return static_cast<int>(number(o, key));
}

// Exact match: "y", "1" and a JSON true all count as no.
bool yes(const QJsonObject& o, const char* key)
{
    return text(o, key) == QLatin1String("Y");
}

// Tests for the key alone, so a value of "N" or null still counts as present.
bool has(const QJsonObject& o, const char* key)
{
    return o.contains(QLatin1String(key));
}

QJsonObject part(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toObject();
}
} // namespace

DeviceEntryReader::Verdict DeviceEntryReader::examine(const QJsonValue& value)
{
    Verdict verdict;
    if (!value.isObject())
        return verdict;
    // Set before the checks, as are the uid, model and name below, so that a rejected entry can
    // still be identified by the caller.
    verdict.entry = value.toObject();
    const QJsonObject& entry = verdict.entry;
    const QJsonObject morvik = part(entry, "morvik_info");
    const QJsonObject properties = part(morvik, "properties");
    const QJsonObject features = part(entry, "deviceFeatures");
    const QJsonObject csInfo = part(entry, "cs_info");
    verdict.uid = text(entry, "uid");
    verdict.model = text(morvik, "device_model");
    verdict.nickName = text(morvik, "nick_name");
    // An absent part was read as an empty object, so isEmpty() covers missing, wrongly typed and
    // empty parts alike.
    if (verdict.uid.isEmpty() || morvik.isEmpty() || properties.isEmpty() || features.isEmpty() || csInfo.isEmpty()) {
        verdict.kind = Kind::Incomplete;
        return verdict;
    }
    if (yes(features, "network_signal_quality_iccid_imei_display") || yes(features, "whether_4G_device")) {
        verdict.kind = Kind::FourG;
        return verdict;
    }
    // 2 and 4 mean a doorbell and 1 a two-lens camera; other values, a missing one (0) included,
    // pass as one-lens cameras.
    const int lenses = integer(features, "binocular_lens_type");
    if (lenses == 2 || lenses == 4) {
        verdict.kind = Kind::Doorbell;
        return verdict;
    }
    verdict.deviceType =
        lenses == 1 ? toInt(OclEnum::DeviceType::eBinocularType) : toInt(OclEnum::DeviceType::eMonocularType);
    verdict.kind = Kind::Camera;
    return verdict;
}

// The share flag has to be set before the support flags, since it picks the branch that computes
// them. The signals for those flags follow after both branches, when the values are final.
void DeviceEntryReader::fill(const QJsonObject& entry, DeviceMessage* r)
{
    const QJsonObject morvik = part(entry, "morvik_info");
    const QJsonObject properties = part(morvik, "properties");
    const QJsonObject functions = part(morvik, "function_list");
    const QJsonObject features = part(entry, "deviceFeatures");

    r->mac = text(properties, "device_mac");
    emit r->macChanged();
    r->deviceVersion = formatDeviceVersion(static_cast<quint32>(number(properties, "device_version")));
    emit r->deviceVersionChanged();
    r->ip = text(properties, "device_ip");
    emit r->ipChanged();
    r->currentSsid = text(properties, "current_ssid");
    r->flipmirror = integer(properties, "flipmirror");
    r->floodlight = integer(properties, "floodlight");
    r->mobileDetection = integer(properties, "mdsensitivity");
    r->soundDetection = integer(properties, "audiosensitive");
    r->humanoidDetection = integer(properties, "person_detect");
    r->humanoidDetectionSensitivity = integer(properties, "pdsensitivity");
    r->vehicleDetection = integer(properties, "Vehiclesensitivity");
    r->msgpushEnable = integer(properties, "msgpush_enable");
    r->msgpushSchedule = part(properties, "msgpush_schedule");
    r->newMsgpushSchedule = part(properties, "newmsg_push_schedule");
    r->deviceModel = text(morvik, "device_model");
    emit r->deviceModelChanged();
    r->isOnLine = text(morvik, "is_online") == QLatin1String("Y");
    emit r->isOnLineChanged();
    // Anything but the string "1" makes the camera a shared one, a missing field or the number 1
    // included; such a camera then gets just the rights listed for it.
    r->isShareDevice = text(morvik, "relation_type") != QLatin1String("1");
    emit r->isShareDeviceChanged();
    r->isSupportScreenshot3MillionPixels = yes(features, "support_screenshot_3_million_pixels");
    r->isSupportScreenshot5MillionPixels = yes(features, "support_screenshot_5_million_pixels");
    r->isSupportVolumeSetting = has(features, "support_volume_setting") || has(functions, "support_volume_setting");
    emit r->isSupportVolumeSettingChanged();

    const bool memoryCard = number(properties, "sdcard_total") != 0;
    const bool paidCloud = yes(features, "payment_cloud_storage");
    const bool intercom = has(features, "intercom_model");
    const bool wheel = yes(features, "support_wheel_control_ptz");
    r->isSupportClarity = text(features, "clarity") == QLatin1String("third_order");
    // On a shared camera a feature needs both the owner's permission code and the camera's own
    // support: with codes 201 and 205 and no memory card, messages are on and playback is off.
    // This branch leaves the rollover, night vision and detection flags of the record as they
    // were.
    if (r->isShareDevice) {
        QSet<int> rights;
        for (const QJsonValue& v : morvik.value(QLatin1String("share_permissions")).toArray())
            rights.insert(v.toInt());
        r->isSupportPlayBack = rights.contains(201) && memoryCard;
        r->isSupportCloundStore = rights.contains(204) && paidCloud;
        r->isSupportMsgPush = rights.contains(205);
        r->isSupportIntercom = rights.contains(202) && intercom;
        r->isSupportWheelControlPtz = rights.contains(203) && wheel;
    } else {
        r->isSupportPlayBack = memoryCard;
        r->isSupportCloundStore = paidCloud;
        r->isSupportMsgPush = true;
        r->isSupportIntercom = intercom;
        r->isSupportWheelControlPtz = wheel;
        const qint64 mask = number(features, "record_algorithm_list");
        r->isSupportImageRollovers = yes(features, "image_rollovers");
        r->isSupportNightVisionSwitch = yes(features, "white_light_lamp_light_mode");
        // Either source is enough: the feature's own switch or its bit in the mask. A mask of 258
        // (256 + 2) has bits 8 and 1 set, so it turns on sound and humanoid detection.
        r->isSupportMobileDetection = yes(features, "motion_detection_switch") || maskBit(mask, 6);
        r->isSupportHumanoidDetection = yes(features, "humanoid_detection_switch") || maskBit(mask, 1);
        r->isSupportSoundDetection = maskBit(mask, 8);
        r->isSupportVehicleDetection = maskBit(mask, 2);
    }
    emit r->isSupportPlayBackChanged();
    emit r->isSupportCloundStoreChanged();
    emit r->isSupportMsgPushChanged();
    emit r->isSupportClarityChanged();
    emit r->isSupportIntercomChanged();
    emit r->isSupportWheelControlPtzChanged();

    r->isSupportMultipleDetectEvents = has(features, "record_algorithm_list");
    r->isSupportVideoSignRed = yes(features, "video_standard_red");
    r->deviceType = integer(features, "binocular_lens_type") == 1 ? toInt(OclEnum::DeviceType::eBinocularType)
                                                                  : toInt(OclEnum::DeviceType::eMonocularType);
    emit r->uidChanged();
    // This mark is what lets DeviceManagerModel tell account cameras from LAN ones; it does not
    // say that the camera is reachable, which isOnLine does.
    r->networkMode = toInt(OclEnum::NetWorkModeType::eOnLineType);
    r->pwd = text(properties, "device_pwd").toLatin1();
}

QString DeviceEntryReader::formatDeviceVersion(quint32 version)
{
    QStringList parts;
    for (int shift = 24; shift >= 0; shift -= 8)
        parts.append(QStringLiteral("%1").arg((version >> shift) & 0xFF, 2, 10, QLatin1Char('0')));
    return parts.join(QLatin1Char('.'));
}

// The range test comes first because a shift by 64 or more, or by a negative count, is undefined
// in C++; such a bit reads as not set. The unsigned cast keeps the shift free of sign extension.
bool DeviceEntryReader::maskBit(qint64 mask, int bit)
{
    return bit >= 0 && bit < 64 && ((static_cast<quint64>(mask) >> bit) & 1U) != 0;
}
