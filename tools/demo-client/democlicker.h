#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class DeviceObject;
class QQuickItem;
class QQuickWidget;

// Opens one page of the program as a user would: it clicks, in order, the
// items its page's row of the click table names by objectName, each found
// among the visible items of the program's windows (the main page and its
// dialogs) and clicked by a press and a release at its centre, sent to the
// window it shows in. A window behind a modal dialog takes no click. Then it
// waits until the page shows what it is for and logs the page's mark:
//   devices     "demo: devices shown: …" once the tree lists every account camera;
//   lan-search  "demo: lan search done: …" with the rows (uid ip mac) once the search has ended;
//   settings    "demo: network shown: …" once "DeviceWifiInfo" and "DeviceAPList" answered
//               and the network page shows them.
// An item that does not come within its bound is logged as "demo: item <name> not found"
// and the next one is tried. GUI thread only; it stops when the application is about to quit.
class DemoClicker : public QObject
{
    Q_OBJECT
public:
    // The pages of the click table.
    static QStringList pages();
    // The objectNames clicked for page, in order (empty for an unknown page).
    static QStringList clicksOf(const QString& page);

    DemoClicker(const QString& page, QQuickWidget* mainPage, DeviceObject* device, QObject* parent = nullptr);

    // Starts the clicks (once); the page's mark follows.
    void start();

    // The visible, enabled item called name that takes a click now (not behind
    // a modal window), or null. Searches the main page and every shown window.
    QQuickItem* clickableItem(const QString& name) const;
    // Sends a press and a release at the item's centre through its window.
    void click(QQuickItem* item) const;

private:
    void step();
    // The page's mark once it shows what it is for, else empty.
    QString pageMark();
    QString devicesShown();
    QString lanSearchDone();
    QString networkShown();
    void stop();

    const QString m_page;
    const QStringList m_clicks;
    QPointer<QQuickWidget> m_mainPage;
    QPointer<DeviceObject> m_device;
    QTimer m_poll;
    QElapsedTimer m_waited;    // since the current click or the mark began to be awaited
    QElapsedTimer m_markReady; // since the page's mark holds
    int m_next = 0;            // the next click of m_clicks
    QElapsedTimer m_itemSeen;  // since the next click's item has been shown and clickable
    bool m_started = false;
    bool m_stopped = false;
    bool m_searchSeen = false; // lan-search: the search ran after the click
    QSet<QString> m_answers;   // settings: the network answers since the page's click
    QMetaObject::Connection m_answerConnection;
};
