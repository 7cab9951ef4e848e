/*
 * Hands the parent to QQuickItem and adds no drawing itself.
 */
#include "videoitem.h"

VideoItem::VideoItem(QQuickItem* parent) : QQuickItem(parent) {}
