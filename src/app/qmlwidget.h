#pragma once

#include <QQuickWidget>

// The QML host inside the main window.
class QmlWidget : public QQuickWidget
{
    Q_OBJECT
public:
    explicit QmlWidget(QWidget* parent = nullptr);

signals:
    void signalMouseReleaseEvent();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
