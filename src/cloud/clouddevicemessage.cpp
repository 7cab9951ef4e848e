/*
 * Stores one row of the cloud list and tells QML about changes through the setters that have a
 * signal. Rows link to each other by plain pointers, the parent in m_parentMessage and the
 * children as variants in m_childList; neither link owns its target, and each side is set
 * separately.
 */
#include "cloud/clouddevicemessage.h"

CloudDeviceMessage::CloudDeviceMessage(QObject* parent) : QObject(parent)
{
    // The static makes the registration run once, on the first row constructed.
    static const int registered = qRegisterMetaType<CloudDeviceMessage*>("CloudDeviceMessage*");
    Q_UNUSED(registered);
}

void CloudDeviceMessage::reset()
{
    m_isSelect = false;
    m_showImageUrl.clear();
    m_childList.clear();
    m_itemIndex = -1;
    uid.clear();
    bucketName.clear();
    endPoint.clear();
    eventId.clear();
    eventDate.clear();
    m_parentMessage = nullptr;
    m_deviceType = 0;
    m_videoIndex = -1;
    m_playUrl.clear();
}

// The links are copied as pointers: the copy refers to the same parent and child rows as the
// original, so it must not use them after those rows are gone. A null or identical source leaves
// this row unchanged.
void CloudDeviceMessage::copyFrom(const CloudDeviceMessage* other)
{
    if (!other || other == this)
        return;
    m_eventTime = other->m_eventTime;
    m_showImageUrl = other->m_showImageUrl;
    m_isSelect = other->m_isSelect;
    m_hourTime = other->m_hourTime;
    m_childList = other->m_childList;
    m_itemIndex = other->m_itemIndex;
    uid = other->uid;
    bucketName = other->bucketName;
    endPoint = other->endPoint;
    eventId = other->eventId;
    eventDate = other->eventDate;
    m_parentMessage = other->m_parentMessage;
    m_deviceType = other->m_deviceType;
    m_videoIndex = other->m_videoIndex;
    m_playUrl = other->m_playUrl;
}

void CloudDeviceMessage::setEventTime(const QDateTime& time)
{
    m_eventTime = time;
    emit dateTimeChanged();
}

QString CloudDeviceMessage::startDateTime() const
{
    return m_eventTime.toString(QStringLiteral("hh:mm:ss"));
}

void CloudDeviceMessage::setShowImageUrl(const QString& url)
{
    m_showImageUrl = url;
    emit showImageChanged();
}

void CloudDeviceMessage::setIsSelect(bool select)
{
    m_isSelect = select;
    emit isSelectChanged();
}

void CloudDeviceMessage::setHourTime(const QDateTime& time)
{
    m_hourTime = time;
    emit parentShowDataTimeChanged();
}

QString CloudDeviceMessage::parentShowDataTime() const
{
    return m_hourTime.isValid() ? m_hourTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

QList<CloudDeviceMessage*> CloudDeviceMessage::children() const
{
    QList<CloudDeviceMessage*> rows;
    rows.reserve(m_childList.size());
    for (const QVariant& v : m_childList)
        rows.append(v.value<CloudDeviceMessage*>());
    return rows;
}

void CloudDeviceMessage::appendChild(CloudDeviceMessage* row)
{
    // Rejecting null and repeated rows here lets children() return usable pointers and removeChild
    // stop at its first match.
    if (!row || children().contains(row))
        return;
    m_childList.append(QVariant::fromValue(row));
}

void CloudDeviceMessage::removeChild(CloudDeviceMessage* row)
{
    if (!row)
        return;
    // Returning right after removeAt also keeps the loop from going on with an index into the
    // shifted list.
    for (int i = 0; i < m_childList.size(); ++i) {
        if (m_childList.at(i).value<CloudDeviceMessage*>() == row) {
            m_childList.removeAt(i);
            return;
        }
    }
}

void CloudDeviceMessage::setItemIndex(int index)
{
    m_itemIndex = index;
    emit itemIndexChanged();
}
