#pragma once

#include <QDir>

// Draws the device-settings pages' pictures below root; false on a failed write.
bool drawDeviceSettingsPictures(const QDir& root);
