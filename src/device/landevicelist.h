#pragma once

#include <QList>
#include <QStringList>

#include "device/lansearchreply.h"
#include "oclabstractitemmodel.h"

class DeviceMessage;

// The cameras found by the last LAN search, for the user to tick: a flat
// list of owned DeviceMessage entries (role 257 "Obj"), each with the
// sender's address, the reply's UID, name and MAC, and later the reason an
// add failed. GUI thread.
class LanDeviceList : public OclAbstractItemModel
{
    Q_OBJECT
    Q_PROPERTY(bool isHaveItemChecked READ isHaveItemChecked NOTIFY isHaveCheckedChanged)
public:
    enum Roles { eObjRole = Qt::UserRole + 1 };

    explicit LanDeviceList(QObject* parent = nullptr);
    // Schedules the deletion of every entry.
    ~LanDeviceList() override;

    int itemCount() const override { return m_devices.size(); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool isHaveItemChecked() const { return m_isHaveItemChecked; }
    const QList<DeviceMessage*>& devices() const { return m_devices; }

    // Replaces the entries by one per (ips[i], replies[i]) in a model reset,
    // then clears isHaveItemChecked; nothing happens when either list is
    // empty. A reply that is not acceptable gets no entry.
    void setSearchResult(const QStringList& ips, const QList<LanSearchReply>& replies);
    // Empties the list in a model reset; the entries are deleted later.
    void clearDevices();
    // Takes one entry out and schedules its deletion, without model signals:
    // the caller holds a model reset. False when it is not an entry.
    bool takeDevice(DeviceMessage* entry);

public slots:
    // Ticks or unticks every entry.
    void setAllIsSelect(bool isSelect);
    // Whether any entry is ticked; emits isHaveCheckedChanged every time.
    void checkIsHaveChecked();

signals:
    void isHaveCheckedChanged();

private:
    // Takes the entries out (no model signals) and schedules their deletion.
    void releaseDevices();

    QList<DeviceMessage*> m_devices;
    bool m_isHaveItemChecked = false;
};
