/*
 * Passes mouse events to QQuickWidget and announces each release after the QML scene has handled
 * it.
 */
#include "app/qmlwidget.h"

QmlWidget::QmlWidget(QWidget* parent) : QQuickWidget(parent) {}

void QmlWidget::mousePressEvent(QMouseEvent* event)
{
    QQuickWidget::mousePressEvent(event);
}

void QmlWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QQuickWidget::mouseReleaseEvent(event);
    emit signalMouseReleaseEvent();
}
