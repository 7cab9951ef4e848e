#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class CloudObj;
class DeviceObject;
class PreviewObject;
class QQuickItem;
class QQuickWidget;
class RenderTask;
class VideoOperateMessage;

// Opens one page of the program as a user would: it clicks, in order, the
// items its page's row of the click table names by objectName, each found
// among the visible items of the program's windows (the main page and its
// dialogs) and clicked by a press and a release at its centre, sent to the
// window it shows in. A window behind a modal dialog takes no click. Then it
// waits until the page shows what it is for and logs the page's mark:
//   devices     "demo: devices shown: …" once the tree lists every account camera;
//   lan-search  "demo: lan search done: …" with the rows (uid ip mac) once the search has ended;
//   settings    "demo: network shown: …" once "DeviceWifiInfo" and "DeviceAPList" answered
//               and the network page shows them;
//   card-playback  "demo: card playing: …" once the card play item's session plays
//               (`isPlayVideo1`) and a picture reached the item after the time line's click;
//   cloud-playback "demo: cloud playing: …" likewise for the cloud play item after the
//               double click on the first thumbnail.
// The time line is hovered and clicked inside a recording of the day once the day's list is
// in; a thumbnail is double-clicked.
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
    // The same at a point in the item's coordinates, after a move there (a hover).
    void click(QQuickItem* item, const QPointF& at) const;
    // A move of the mouse to a point in the item's coordinates, no button held.
    void hover(QQuickItem* item, const QPointF& at) const;
    // Press, release, double click and release at the item's centre.
    void doubleClick(QQuickItem* item) const;
    // The play items the playback pages show (card and cloud); needed by those pages.
    void setPlayBackObjects(PreviewObject* preview, CloudObj* cloud);

private:
    void step();
    // The page's mark once it shows what it is for, else empty.
    QString pageMark();
    QString devicesShown();
    QString lanSearchDone();
    QString networkShown();
    // The play item plays and a picture reached it since the last click.
    QString playing(VideoOperateMessage* item, const QString& what);
    // card-playback: hovers and clicks the time line once the day's list is in; true once a
    // click landed inside a recording (or the bound passed).
    bool clickTimeLine(QQuickItem* timeLine);
    void postMouse(QQuickItem* item, const QPointF& at, QEvent::Type type, Qt::MouseButton button,
                   Qt::MouseButtons buttons) const;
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
    QPointer<PreviewObject> m_preview;
    QPointer<CloudObj> m_cloud;
    QPointer<RenderTask> m_pictureSource; // the play item's render task watched for pictures
    QMetaObject::Connection m_pictureConnection;
    bool m_pictureSeen = false;      // since the last click
    int m_timeLineClicks = 0;        // clicks on the time line so far
    double m_timeLineScale = 0;      // pixels a minute, learnt from the clicks
    double m_lastTimeLineMinute = 0; // the minute of the day the last click aimed at
};
