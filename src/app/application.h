#pragma once

#include <QApplication>
#include <QPoint>
#include <QTimer>

#include "customframelesswidget.h"
#include "shell/dispatchobj.h"

class QmlWidget;
class QToolButton;

// The application object: sets up the P2P SDK, the main window with its QML
// host and the object hub, and tears them down in order at the end.
class Application : public QApplication
{
    Q_OBJECT
public:
    Application(int& argc, char** argv);
    ~Application() override;

    static Application* current();

    // Makers of the hub's objects; an empty one makes the program's own class.
    void setDispatchFactory(const DispatchObj::Factory& factory) { m_factory = factory; }

    // False when the P2P SDK could not be initialised.
    bool beforeInit();
    void registerQmlTypes();
    void initMainWindow();
    // Ends the run: page, hub, pool, window, SDK, in this order. Runs once.
    void shutDown();

    static void loadFontsFromDirectory(const QString& dir);
    void onDpiTimerTimeout();

    CustomFramelessWidget* mainWindow() const { return m_mainWindow; }
    QmlWidget* qmlWidget() const { return m_qmlWidget; }
    DispatchObj* dispatchObj() const { return m_dispatchObj; }
    QTimer* dpiTimer() { return &m_dpiTimer; }

public slots:
    void slotHandleAppAboutQuit();
    void slotButtonClicked(QToolButton* btn, CustomFramelessWidget::ButtonType const& btnType);
    void slotKeyPress(Qt::Key const& key);
    void slotHandleMouseReleaseEvent(QPoint pos);

private:
    void resizeMainWindow();

    CustomFramelessWidget* m_mainWindow = nullptr;
    QmlWidget* m_qmlWidget = nullptr;
    DispatchObj* m_dispatchObj = nullptr;
    QTimer m_dpiTimer;
    DispatchObj::Factory m_factory;
    bool m_quitFanOutDone = false;
    bool m_shutDown = false;
    bool m_sdkInitialised = false;
};
