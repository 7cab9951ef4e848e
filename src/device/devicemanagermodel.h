#pragma once

#include <QString>
#include <QVariant>

#include "oclabstractitemmodel.h"

class DeviceListModel;
class VideoListModel;

// Cameras of the device settings list. Holds no rows yet; the members the
// device hub wires are in place. GUI thread only.
class DeviceManagerModel : public OclAbstractItemModel
{
    Q_OBJECT
public:
    // What signalDeviceOperation asks the device hub to do with a camera.
    enum eDevOperation { eDeleteDevice = 0, eRenameDevice = 1 };
    Q_ENUM(eDevOperation)

    explicit DeviceManagerModel(QObject* parent = nullptr);

    int itemCount() const override { return 0; }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The device tree the rows are built from (not owned).
    void setDeviceListModel(DeviceListModel* tree) { m_deviceListModel = tree; }
    DeviceListModel* deviceListModel() const { return m_deviceListModel; }
    // The account video wall whose live sessions carry the volume commands (not owned).
    void setPreviewTaskHolder(VideoListModel* wall) { m_previewTaskHolder = wall; }
    VideoListModel* previewTaskHolder() const { return m_previewTaskHolder; }

public slots:
    // The device tree changed; the value is not read.
    void slotRefreshDeviceListModel(QVariant data);
    // A camera's volume: uid, microphone, speaker ("" after a set).
    void slotDeviceVolumeResult(QVariant uid, QVariant microphone, QVariant speaker);

signals:
    // data: the new name for a rename.
    void signalDeviceOperation(DeviceManagerModel::eDevOperation type, QString uid, QVariant data);

private:
    DeviceListModel* m_deviceListModel = nullptr;
    VideoListModel* m_previewTaskHolder = nullptr;
};
