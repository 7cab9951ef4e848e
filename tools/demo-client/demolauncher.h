#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>

class DeviceObject;
class DeviceTreeItem;
class PreviewObject;
class RenderTask;
class VideoOperateMessage;

// Opens the account's cameras as a user would: once a refresh of the device
// list first fills the account branch, each leaf of the branch (a one-lens
// camera, or a lens row of a two-lens camera) goes, in tree order, into the
// account wall's tiles 1, 2, … by a click on the tile and a double-click on
// the leaf. Then tile 1 is selected with its pan-tilt pad open. Logs
// "demo: tile N streaming" once a tile shows its lens. GUI thread only; it
// lets go of everything when the application is about to quit.
class DemoLauncher : public QObject
{
    Q_OBJECT
public:
    DemoLauncher(DeviceObject* device, PreviewObject* preview, QObject* parent = nullptr);

signals:
    // A tile shows its lens (right after "demo: tile N streaming").
    void tileStreaming(int tile);

private:
    struct Opened
    {
        QPointer<VideoOperateMessage> tile;
        QByteArray uid;
        int lens = 0;
        bool pictureSeen = false;
        bool reported = false;
    };

    void onTreeRefreshed(const QVariant& data);
    void openLeaves(const QList<DeviceTreeItem*>& leaves);
    // Follows the tile's render task, for the first picture it passes on.
    void watchRenderTask(int slot);
    void check(int slot);
    void stop();

    DeviceObject* m_device = nullptr;
    PreviewObject* m_preview = nullptr;
    bool m_opened = false;
    bool m_stopped = false;
    QList<Opened> m_tiles;
    QList<QMetaObject::Connection> m_connections;
};
