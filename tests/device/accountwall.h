#pragma once
// The account wall of the device hub tests: a camera's node in the tree, a
// lens played in a tile as the device list does it, and whether a tile
// streams a camera.

#include <QString>

class DeviceObject;
class DeviceTreeItem;
class PreviewObject;

namespace devicetest {

// The account branch's node of uid, or null.
DeviceTreeItem* accountNode(DeviceObject* hub, const QString& uid);
// Selects tile number (from 1) of the account wall and plays lensNode there.
void playInAccountWall(PreviewObject* preview, DeviceObject* hub, int number, DeviceTreeItem* lensNode);
// Tile number (from 1) holds a connected session of uid.
bool playsInAccountWall(PreviewObject* preview, int number, const QString& uid);

} // namespace devicetest
