#pragma once

#include <QDate>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

#include "playback/playbackdata.h"
#include "task.h"

class QTextLayout;

// The time line under the memory-card playback video: the 24 hours of the
// task's day with hour or ten-minute ticks, the recorded segments and alarm
// markers its PlayBackTask sends, the selected play position and, under the
// mouse, a dashed line with the time. The wheel zooms at the mouse, dragging
// pans, and a click sends the time under the mouse to the task as a seek.
//
// Time-line units are minutes of the day (0 to 1440); a view of scale and
// offset maps them to pixels (pixel = unit x scale + offset), the scale
// between 0.8 and 16. The view never starts before 0:00 and nothing is drawn
// or clickable after 24:00.
//
// GUI thread only. updatePaintNode runs in the scene graph's synchronisation
// step, while the GUI thread waits, and reads the draw data and the text
// layouts the GUI thread built.
class CustomTimeLine : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(Task* task READ task WRITE setTask NOTIFY taskChanged)
public:
    static constexpr double kUnitsPerHour = 60;
    static constexpr double kMinUnit = 0;
    static constexpr double kMaxUnit = 1440;
    static constexpr double kMinScale = 0.8;
    static constexpr double kMaxScale = 16;
    static constexpr double kZoomStep = 1.2;

    // What the next paint shows; positions of the visible lists and of the
    // tick points are pixels, those of the lists time-line units.
    struct DrawData
    {
        // Two points per tick, then the base line's start and end.
        QVector<QPointF> tickPoints;
        // One label per tick, centred under it.
        QStringList tickLabels;
        QList<PlayBackData> segments;
        QList<PlayBackData> visibleSegments;
        QList<PlayBackData> markers;
        QList<PlayBackData> visibleMarkers;
        double playPos = 0; // time-line units
        double playX = 0;   // pixels
        bool hovering = false;
        QPointF hoverPos;
        // "HH:mm" of the hover position, kept while the mouse is outside the day.
        QString hoverText;
        // The list's day as "yyyy-MM-dd " (trailing blank), empty without a recording.
        QString dateText;
        // "HH:mm" of the last click.
        QString selectedTimeText;
        double scale = 1;
        double offset = 0;
    };

    explicit CustomTimeLine(QQuickItem* parent = nullptr);
    ~CustomTimeLine() override;

    Task* task() const { return m_task; }
    // Takes the task's lists and seeks when it is a PlayBackTask; the
    // previous task's signals no longer reach this item.
    void setTask(Task* task);

    // The date text + the selected time + ":00" after a click, else empty.
    Q_INVOKABLE QString getCurrentPlayPositonTimeStr() const;

    const DrawData& drawData() const { return m_draw; }
    // The time-line x of pixel 0 and of the item's right edge.
    double leftUnit() const;
    double rightUnit() const;

public slots:
    void sizeChanged();
    void addEventList(QList<PlayBackData> eventList);
    void addDetectEventList(QList<PlayBackData> eventList);

signals:
    void taskChanged();
    // "yyyy-MM-dd HH:mm:00", or empty when the day or the hover time is missing.
    void signalSendPlayPositonTimeStr(QString timeStr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hoverEnterEvent(QHoverEvent* event) override;
    void hoverMoveEvent(QHoverEvent* event) override;
    void hoverLeaveEvent(QHoverEvent* event) override;
    QSGNode* updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData* data) override;
    // Appends the nodes of visible recordings or markers (pixels), one
    // filled rectangle node each, from the top to y 100.
    virtual void appendSpanNodes(QSGNode* parent, const QList<PlayBackData>& spans);

private:
    struct Label
    {
        std::unique_ptr<QTextLayout> layout;
        QPointF pos;
    };

    double toPixel(double unit) const { return unit * m_draw.scale + m_draw.offset; }
    double toUnit(double pixel) const { return (pixel - m_draw.offset) / m_draw.scale; }
    // Moves the view into the day: false (view unchanged) when it would
    // start before 0 and end after 1440 at once.
    bool boundView();
    void updateDrawData();
    void rebuildTicks();
    void clipSegments(const QList<PlayBackData>& from, QList<PlayBackData>& to) const;
    // Recomputes the positions of both lists on the day they belong to.
    void placeLists();
    QDate listDay() const;
    void hoverAt(const QPointF& pos);
    void updateHoverText();
    void rebuildLabelLayouts();
    void rebuildHoverLayout();
    std::unique_ptr<QTextLayout> makeLayout(const QString& text, int pixelSize) const;

    // --- GUI thread (read by updatePaintNode while the GUI thread waits) ---
    QPointer<Task> m_task;
    QList<PlayBackData> m_eventSource;
    QList<PlayBackData> m_detectSource;
    DrawData m_draw;
    QPointF m_lastMousePos;
    QPointF m_pressPos;
    // A hover position exists, and the hover text belongs to it.
    bool m_hoverTextValid = false;
    QString m_fontFamily;
    std::vector<Label> m_labels;
    Label m_hoverLabel;
};
