#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QVariantList>

#include "basedatastruct.h"

// One row of the cloud list: an event row (one clip of a detection event) or
// an hour row (the events of one clock hour of a day). An event row has a
// valid eventTime and its hour row as parentMessage; an hour row has a valid
// hourTime and its event rows in childList. The list model owns both kinds.
// GUI thread only; the player gets a copy.
class CloudDeviceMessage : public QObject, public BaseDataStruct
{
    Q_OBJECT
    Q_PROPERTY(QString startDateTime READ startDateTime NOTIFY dateTimeChanged)
    Q_PROPERTY(QString showImageUrl READ showImageUrl NOTIFY showImageChanged)
    Q_PROPERTY(bool isSelect READ isSelect WRITE setIsSelect NOTIFY isSelectChanged)
    Q_PROPERTY(QString parentShowDataTime READ parentShowDataTime NOTIFY parentShowDataTimeChanged)
    Q_PROPERTY(QVariantList childList READ childList NOTIFY childListChanged)
    Q_PROPERTY(int itemIndex READ itemIndex NOTIFY itemIndexChanged)
public:
    explicit CloudDeviceMessage(QObject* parent = nullptr);

    int type() const override { return 9; }
    // Back to the defaults, the two date-times excepted; emits nothing.
    void reset() override;
    // Copies every member, the date-times and the child list included; emits nothing.
    virtual void copyFrom(const CloudDeviceMessage* other);

    // The setters that have a signal store and always emit it.
    QDateTime eventTime() const { return m_eventTime; }
    void setEventTime(const QDateTime& time);
    // eventTime as "hh:mm:ss".
    QString startDateTime() const;
    QString showImageUrl() const { return m_showImageUrl; }
    void setShowImageUrl(const QString& url);
    bool isSelect() const { return m_isSelect; }
    void setIsSelect(bool select);
    QDateTime hourTime() const { return m_hourTime; }
    void setHourTime(const QDateTime& time);
    // hourTime as "yyyy-MM-dd hh:mm:ss"; empty on event rows.
    QString parentShowDataTime() const;
    QVariantList childList() const { return m_childList; }
    // The event rows of an hour row, in arrival order.
    QList<CloudDeviceMessage*> children() const;
    // Appends the row unless it is there already; a null row is ignored. No signal.
    void appendChild(CloudDeviceMessage* row);
    // Removes the entry holding the row; a null row is ignored. No signal.
    void removeChild(CloudDeviceMessage* row);
    int itemIndex() const { return m_itemIndex; }
    void setItemIndex(int index);

    // Without signals.
    CloudDeviceMessage* parentMessage() const { return m_parentMessage; }
    void setParentMessage(CloudDeviceMessage* parent) { m_parentMessage = parent; }
    int deviceType() const { return m_deviceType; }
    void setDeviceType(int type) { m_deviceType = type; }
    int videoIndex() const { return m_videoIndex; }
    void setVideoIndex(int index) { m_videoIndex = index; }
    QString playUrl() const { return m_playUrl; }
    void setPlayUrl(const QString& url) { m_playUrl = url; }

    // The clip's storage keys, as the cloud sent them.
    QString uid;
    QString bucketName; // "bucket_name"
    QString endPoint;   // "end_point"
    QString eventId;    // "event_id"
    QString eventDate;  // "date"

signals:
    void isSelectChanged();
    void dateTimeChanged();
    void showImageChanged();
    void childListChanged();
    void parentShowDataTimeChanged();
    void itemIndexChanged();

private:
    QDateTime m_eventTime;
    QString m_showImageUrl;
    bool m_isSelect = false;
    QDateTime m_hourTime;
    QVariantList m_childList;
    int m_itemIndex = -1;
    CloudDeviceMessage* m_parentMessage = nullptr;
    int m_deviceType = 0;
    int m_videoIndex = -1;
    QString m_playUrl;
};
