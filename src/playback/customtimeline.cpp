#include "playback/customtimeline.h"

CustomTimeLine::CustomTimeLine(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void CustomTimeLine::paint(QPainter*) {}
