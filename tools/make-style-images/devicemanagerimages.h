#pragma once

#include <QDir>

// Draws the pictures of the device panel and the management window below
// root; false on a failed write.
bool drawDeviceManagerPictures(const QDir& root);
