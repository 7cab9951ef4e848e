#pragma once

#include <QDir>

// Draws the pictures of the alarm message page below root; false on a
// failed write.
bool drawMessageInfoPictures(const QDir& root);
