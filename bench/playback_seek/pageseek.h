#pragma once
// The seeks made on the pages: the program's hub with PlayBackPage in an X
// window (xcb, Mesa), its card page's time line hovered and clicked, its
// cloud page's slider pressed, moved and released, with QTest's mouse.

#include "cardseek.h"
#include "cloudseek.h"

class CloudFixture;

namespace playbackseek {

// The program folder and QML registration of the page tests; after the application object exists.
void preparePageProcess();
// Lets go of the page and its hub (before the P2P layer goes).
void stopPages();

bool pageCardSeeks(const CardSettings& settings, Row* start, Row* seeks, QString* error);
bool pageCloudSeeks(CloudFixture& cloud, const CloudClip& clip, int seeks, Row* row, QString* error);

} // namespace playbackseek
