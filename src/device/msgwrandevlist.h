#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QVariant>

#include "oclabstractitemmodel.h"

class DeviceListModel;
class DeviceMessage;
class MsgWranInfo;
class getDeviceWranMessageFromServer;

// The account cameras of the alarm message page's selector. Owns the message
// model and the fetcher, and labels every query with a generation: a first
// page, another camera or day, a rebuild and clearMsgInfoList() start a new
// one, so late answers of an older query never reach the list. GUI thread
// only.
class MsgWranDevList : public OclAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(MsgWranInfo* msgWranInfoModel READ msgWranInfoModel NOTIFY msgWranInfoChanged)
public:
    enum Roles { NameRole = 257, UidRole = 258 };
    static constexpr int kPageSize = 15;

    explicit MsgWranDevList(QObject* parent = nullptr);
    // Deletes the fetcher (no result follows), the message model and the copies.
    ~MsgWranDevList() override;

    int itemCount() const override { return m_devices.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    MsgWranInfo* msgWranInfoModel() const { return m_msgWranInfo; }
    getDeviceWranMessageFromServer* fetcher() const { return m_fetcher; }
    int generation() const { return m_generation; }

    // The device tree the rows are built from (not owned; null is ignored).
    void setDeviceListModel(DeviceListModel* tree);
    DeviceListModel* deviceListModel() const { return m_deviceListModel; }

    // False outside the list, else the camera's isSupportMsgPush.
    Q_INVOKABLE bool isSupportMsgWarnInfo(int index) const;
    // Asks page iCurrentMsgIndex (at least 1) of sDate for the camera at index.
    Q_INVOKABLE void getDevMsgWranFromServer(int index, QString sDate, QString sType, int iCurrentMsgIndex);
    // The camera's uid as bytes; an empty text outside the list.
    Q_INVOKABLE QVariant getDeviceUid(int index) const;
    // Empties the message list; answers of the queries made so far are dropped.
    Q_INVOKABLE void clearMsgInfoList();

signals:
    void devlistCountChanged();
    void msgWranInfoChanged();
    void signal_QueryMsgInfo(QStringList sDeviceId, QString sDate, QString sType, int pageMode, int pageFrom,
                             int pageSize, int pageIndex, int generation);

public slots:
    void slot_QueryMsgInfoResult(int m_pageIndex, QString sUid, QJsonObject msgInfoList, int generation);
    // The device tree changed; 1 (a LAN change) is ignored, anything else
    // rebuilds the cameras from the account branch and empties the messages.
    void slotRefreshDeviceListModel(QVariant data);

private:
    getDeviceWranMessageFromServer* m_fetcher = nullptr;
    QList<DeviceMessage*> m_devices; // owned copies
    DeviceListModel* m_deviceListModel = nullptr;
    MsgWranInfo* m_msgWranInfo = nullptr;
    // The query context of the newest query: its generation, camera and day.
    int m_generation = 0;
    QString m_queryUid;
    QString m_queryDate;
};
