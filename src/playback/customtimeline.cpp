/*
 * Draws one day of recordings as a time line that can be zoomed and dragged, and turns a click
 * into a seek request. Positions are kept in minutes of the day and shown at minute * scale +
 * offset pixels, so zooming and dragging change just those two numbers. The playback task's lists
 * are placed on the day, then updateDrawData() derives ticks, visible spans and text layouts from
 * them. updatePaintNode() merely reads these results, so a change of scale, offset or size has to
 * be followed by updateDrawData().
 */
#include "playback/customtimeline.h"

#include <QDateTime>
#include <QFont>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QTextLayout>
#include <QWheelEvent>
#include <QtDebug>
#include <QtMath>

#include <algorithm>
#include <cmath>

#include <private/qquicktextnode_p.h>

#include "playback/playbacktask.h"
#include "shell/screentools.h"

namespace {

const QColor kLineColor(QStringLiteral("#E0E0E0"));
const QColor kLabelColor(QStringLiteral("#1A1A1A"));
const QColor kPlayColor(QStringLiteral("#27A9FF"));
constexpr double kSegmentHeight = 100;
constexpr double kLabelY = 10;
constexpr double kHoverTextY = 50;
// Pixels from the top of the hover line's dashes.
constexpr double kHoverDashes[][2] = {{5, 15}, {25, 30}, {35, 40}, {45, 50}};
// Below this a time-line position counts as on its grid step.
constexpr double kGridEpsilon = 1e-6;

// The two ownership flags make the node delete its geometry and material, so callers need to keep
// nothing but the node.
QSGGeometryNode* colourNode(QSGGeometry* geometry, const QColor& colour)
{
    auto* node = new QSGGeometryNode;
    node->setGeometry(geometry);
    node->setFlag(QSGNode::OwnsGeometry);
    auto* material = new QSGFlatColorMaterial;
    material->setColor(colour);
    node->setMaterial(material);
    node->setFlag(QSGNode::OwnsMaterial);
    return node;
}

// DrawLines joins the points two by two, so the list holds a start and an end for each separate
// line and needs an even length.
QSGGeometryNode* linesNode(const QVector<QPointF>& points, float width, const QColor& colour)
{
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), points.size());
    geometry->setDrawingMode(QSGGeometry::DrawLines);
    geometry->setLineWidth(width);
    QSGGeometry::Point2D* v = geometry->vertexDataAsPoint2D();
    for (int i = 0; i < points.size(); ++i)
        v[i].set(float(points[i].x()), float(points[i].y()));
    return colourNode(geometry, colour);
}

// Builds the rectangle from two triangles that share a diagonal, hence six vertices. x1 and x2 are
// item pixels, and the top edge lies at 0.
QSGGeometryNode* rectNode(double x1, double x2, double height, const QColor& colour)
{
    auto* geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 6);
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    QSGGeometry::Point2D* v = geometry->vertexDataAsPoint2D();
    const float l = float(x1), r = float(x2), b = float(height);
    v[0].set(l, 0);
    v[1].set(r, 0);
    v[2].set(l, b);
    v[3].set(r, 0);
    v[4].set(r, b);
    v[5].set(l, b);
    return colourNode(geometry, colour);
}

// Local wall-clock minutes of a moment on the given day: 0 before it, 1440 after it.
double dayMinutes(int64_t secs, const QDate& day)
{
    // Converted in local time, so the result matches the clock: 13:30:30 on the day gives 13 * 60
    // + 30 + 0.5 = 810.5.
    const QDateTime at = QDateTime::fromSecsSinceEpoch(secs);
    const QDate date = at.date();
    if (date < day)
        return CustomTimeLine::kMinUnit;
    if (date > day)
        return CustomTimeLine::kMaxUnit;
    const QTime t = at.time();
    return t.hour() * CustomTimeLine::kUnitsPerHour + t.minute() + t.second() / 60.0;
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

CustomTimeLine::CustomTimeLine(QQuickItem* parent)
    : QQuickItem(parent), m_fontFamily(ScreenTools::instance()->fontFamily())
{
    // Without this flag the scene graph does not call updatePaintNode().
    setFlag(ItemHasContents, true);
    setAntialiasing(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptHoverEvents(true);
    connect(this, &QQuickItem::widthChanged, this, &CustomTimeLine::sizeChanged);
    connect(this, &QQuickItem::heightChanged, this, &CustomTimeLine::sizeChanged);
}

CustomTimeLine::~CustomTimeLine() = default;

void CustomTimeLine::setTask(Task* task)
{
    if (m_task == task)
        return;
    // The old task is disconnected first; otherwise its lists would go on replacing those of the
    // new one, and a click would seek in both. A task of another class is stored but not
    // connected.
    if (auto* old = qobject_cast<PlayBackTask*>(m_task.data())) {
        disconnect(old, &PlayBackTask::signalSendEventList, this, &CustomTimeLine::addEventList);
        disconnect(old, &PlayBackTask::signalSendDeleteEventList, this, &CustomTimeLine::addDetectEventList);
        disconnect(old, &PlayBackTask::userSelecTimeStrChanged, this, &CustomTimeLine::placeLists);
        disconnect(this, &CustomTimeLine::signalSendPlayPositonTimeStr, old,
                   &PlayBackTask::slotsSeekPlayPositonTimeStr);
    }
    m_task = task;
    if (auto* now = qobject_cast<PlayBackTask*>(task)) {
        connect(now, &PlayBackTask::signalSendEventList, this, &CustomTimeLine::addEventList);
        connect(now, &PlayBackTask::signalSendDeleteEventList, this, &CustomTimeLine::addDetectEventList);
        connect(now, &PlayBackTask::userSelecTimeStrChanged, this, &CustomTimeLine::placeLists);
        connect(this, &CustomTimeLine::signalSendPlayPositonTimeStr, now, &PlayBackTask::slotsSeekPlayPositonTimeStr);
    }
    // The day can come from the task, so the lists already held are placed again.
    placeLists();
    emit taskChanged();
}

QString CustomTimeLine::getCurrentPlayPositonTimeStr() const
{
    if (m_draw.dateText.isEmpty() || m_draw.selectedTimeText.isEmpty())
        return QString();
    // dateText already ends with a space. A selected time of 13:05 thus gives the date, a space
    // and 13:05:00.
    return m_draw.dateText + m_draw.selectedTimeText + QStringLiteral(":00");
}

double CustomTimeLine::leftUnit() const
{
    return toUnit(0);
}

double CustomTimeLine::rightUnit() const
{
    return toUnit(width());
}

void CustomTimeLine::addEventList(QList<PlayBackData> eventList)
{
    // Kept as received, so placeLists() can place it again when the selected day changes.
    m_eventSource = eventList;
    // Without events the selected time is dropped, and getCurrentPlayPositonTimeStr() returns an
    // empty string.
    if (eventList.isEmpty())
        m_draw.selectedTimeText.clear();
    placeLists();
}

void CustomTimeLine::addDetectEventList(QList<PlayBackData> eventList)
{
    m_detectSource = eventList;
    placeLists();
}

QDate CustomTimeLine::listDay() const
{
    // The day selected in the task comes first, then the day on which the first event starts, then
    // that of the first detect entry. With none of them the date is invalid, and placeLists()
    // empties both lists.
    if (auto* playBack = qobject_cast<PlayBackTask*>(m_task.data())) {
        const QDate day = QDate::fromString(playBack->userSelecTimeStr(), QStringLiteral("yyyy-MM-dd"));
        if (day.isValid())
            return day;
    }
    if (!m_eventSource.isEmpty())
        return QDateTime::fromSecsSinceEpoch(m_eventSource.first().startSecs).date();
    if (!m_detectSource.isEmpty())
        return QDateTime::fromSecsSinceEpoch(m_detectSource.first().startSecs).date();
    return QDate();
}

void CustomTimeLine::placeLists()
{
    const QDate day = listDay();
    auto place = [&day](const QList<PlayBackData>& from, QList<PlayBackData>& to) {
        to.clear();
        if (!day.isValid())
            return;
        for (const PlayBackData& element : from) {
            PlayBackData placed = element;
            placed.startPos = dayMinutes(element.startSecs, day);
            placed.endPos = dayMinutes(element.endSecs, day);
            // dayMinutes() has cut the times to the day. A span from 23:50 the evening before to
            // 0:10 becomes 0 to 10 and stays; one that lies wholly on another day becomes 0 to 0
            // or 1440 to 1440 and is dropped.
            if (placed.endPos > placed.startPos)
                to.append(placed);
        }
    };
    place(m_eventSource, m_draw.segments);
    place(m_detectSource, m_draw.markers);
    // The date depends on the event segments. With markers alone it stays empty, and no play
    // position string can be formed.
    m_draw.dateText = m_draw.segments.isEmpty() ? QString() : day.toString(QStringLiteral("yyyy-MM-dd "));
    updateDrawData();
}

// Moves a view that reaches past one end of the day back to that end. If it reaches past both,
// nothing is changed and the result is false; the callers that zoom or drag then restore the
// values they saved.
bool CustomTimeLine::boundView()
{
    const double left = leftUnit();
    const double right = rightUnit();
    if (left < kMinUnit && right > kMaxUnit)
        return false;
    if (left < kMinUnit) {
        m_draw.offset = -kMinUnit * m_draw.scale;
    } else if (right > kMaxUnit) {
        // Puts 24:00 on the right edge. With width 720, scale 1 and offset -1000 the view is 1000
        // to 1720; the new offset 720 - 1440 = -720 makes it 720 to 1440.
        m_draw.offset = width() - kMaxUnit * m_draw.scale;
        // Wider than the day: the view still starts at 0:00.
        if (leftUnit() < kMinUnit)
            m_draw.offset = -kMinUnit * m_draw.scale;
    }
    return true;
}

void CustomTimeLine::sizeChanged()
{
    // A wider item can uncover time after 24:00. At a scale of 1 or less the view zooms one step
    // with its left edge held, and the step is taken back if the view then reaches past both ends
    // of the day.
    if (rightUnit() > kMaxUnit && m_draw.scale <= 1) {
        const DrawData saved = m_draw;
        const double left = leftUnit();
        m_draw.scale *= kZoomStep;
        m_draw.offset = -left * m_draw.scale;
        if (!boundView()) {
            m_draw.scale = saved.scale;
            m_draw.offset = saved.offset;
        }
    } else if (leftUnit() < kMinUnit) {
        boundView();
    }
    updateDrawData();
}

void CustomTimeLine::updateDrawData()
{
    // The order matters: clipSegments() reads the base line from the last two tick points and the
    // labels take their x from the others, so the ticks come first, and the hover text precedes
    // its layout. With width 0 and offset 0 the right edge is 0, and the earlier values stay.
    if (rightUnit() > kMinUnit) {
        rebuildTicks();
        m_draw.playX = toPixel(m_draw.playPos);
        clipSegments(m_draw.segments, m_draw.visibleSegments);
        clipSegments(m_draw.markers, m_draw.visibleMarkers);
        if (m_draw.hovering)
            updateHoverText();
        rebuildLabelLayouts();
        rebuildHoverLayout();
    }
    update();
}

void CustomTimeLine::rebuildTicks()
{
    m_draw.tickPoints.clear();
    m_draw.tickLabels.clear();
    const double left = leftUnit();
    const double end = std::min(kMaxUnit, rightUnit());
    // Up to 4 pixels a minute the ticks stand an hour apart, above that ten minutes.
    const bool hours = m_draw.scale <= 4;
    const double step = hours ? kUnitsPerHour : kUnitsPerHour / 6;
    // The first grid step at or after the left edge: in ten-minute steps a left edge of 125 gives
    // ceil(12.5) * 10 = 130. The epsilon keeps a tick that rounding has put just left of the edge.
    double first = std::ceil((left - kGridEpsilon) / step) * step;
    first = std::max(first, kMinUnit);
    double baseEnd = width();
    for (int i = 0;; ++i) {
        // Computed from the index instead of by repeated adding, so rounding errors do not build
        // up.
        const double t = first + i * step;
        if (t > end + kGridEpsilon)
            break;
        const double x = toPixel(t);
        // Rounded, because t can miss the whole minute by a tiny fraction, and the labels and the
        // comparison with the end of the day need it exactly.
        const int minutes = int(std::lround(t));
        const int hour = minutes / 60;
        const int minute = minutes % 60;
        if (hours) {
            m_draw.tickPoints << QPointF(x, 10) << QPointF(x, 0);
        } else {
            m_draw.tickPoints << QPointF(x, 0) << QPointF(x, minute == 0 ? 10 : 5);
        }
        // Minutes other than 0 run from 10 to 50 here, so no leading zero is needed: 130 is
        // written as 2:10.
        m_draw.tickLabels << (minute == 0 ? QStringLiteral("%1:00").arg(hour)
                                          : QStringLiteral("%1:%2").arg(hour).arg(minute));
        // The base line ends at the 24:00 tick when that is in view, otherwise at the right edge
        // of the item.
        if (minutes == int(kMaxUnit))
            baseEnd = x;
    }
    // The base line has to stay the last pair, because clipSegments() looks for it there. It has
    // no label, so tickLabels[i] still belongs to tickPoints[2 * i].
    m_draw.tickPoints << QPointF(0, 0) << QPointF(baseEnd, 0);
}

// The input spans are in minutes, but in the output startPos and endPos hold pixels, cut to the
// base line where a span crosses an edge of the view.
void CustomTimeLine::clipSegments(const QList<PlayBackData>& from, QList<PlayBackData>& to) const
{
    to.clear();
    const double w = width();
    const double l = m_draw.tickPoints.isEmpty() ? 0 : m_draw.tickPoints[m_draw.tickPoints.size() - 2].x();
    const double r = m_draw.tickPoints.isEmpty() ? w : m_draw.tickPoints.last().x();
    for (const PlayBackData& element : from) {
        // With width 720, scale 1 and offset -360, a span from 300 to 500 minutes runs from -60 to
        // 140 pixels and is cut to 0 to 140.
        const double x1 = toPixel(element.startPos);
        const double x2 = toPixel(element.endPos);
        PlayBackData visible = element;
        if (x1 <= 0 && x2 >= w) {
            visible.startPos = l;
            visible.endPos = r;
        } else if (x1 >= 0 && x2 <= w) {
            visible.startPos = x1;
            visible.endPos = x2;
        } else if (x1 <= 0 && x2 >= 0 && x2 <= w) {
            visible.startPos = l;
            visible.endPos = x2;
        } else if (x1 >= 0 && x1 < w && x2 > w) {
            visible.startPos = x1;
            visible.endPos = r;
        } else {
            // The span lies wholly to the left or right of the view.
            continue;
        }
        to.append(visible);
    }
}

void CustomTimeLine::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // A purely horizontal turn is ignored, which leaves it to other items.
    if (delta == 0) {
        event->ignore();
        return;
    }
    event->accept();
    const double factor = delta > 0 ? kZoomStep : 1 / kZoomStep;
    const double scale = m_draw.scale * factor;
    // At a zoom limit the event is already accepted, so the wheel does not scroll an item below
    // instead.
    if (scale < kMinScale || scale > kMaxScale)
        return;
    const DrawData saved = m_draw;
    const double mouseX = event->position().x();
    const double under = toUnit(mouseX);
    m_draw.scale = scale;
    // Keeps the time under the mouse in place. Going from scale 1 to 2 with the mouse at pixel 300
    // over minute 300 gives the offset 300 - 600 = -300, and 300 * 2 - 300 is pixel 300 again.
    // boundView() may still shift the view at an end of the day.
    m_draw.offset = mouseX - under * scale;
    if (!boundView()) {
        m_draw.scale = saved.scale;
        m_draw.offset = saved.offset;
        return;
    }
    updateDrawData();
}

void CustomTimeLine::mousePressEvent(QMouseEvent* event)
{
    // Both positions start equal; mouseReleaseEvent() compares them to tell a click from a drag.
    m_lastMousePos = event->localPos();
    m_pressPos = event->localPos();
    m_draw.hovering = false;
    event->accept();
    update();
}

void CustomTimeLine::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const QPointF pos = event->localPos();
    const double diff = pos.x() - m_lastMousePos.x();
    const double left = leftUnit();
    const double right = rightUnit();
    if (diff < 0 && right > kMaxUnit)
        return;
    if (left < kMinUnit) {
        m_draw.offset = -kMinUnit * m_draw.scale;
    } else if ((std::abs(left - kMinUnit) < kGridEpsilon && diff > 0)
               || (std::abs(right - kMaxUnit) < kGridEpsilon && diff < 0)) {
        // At an end of the day: no movement.
    } else {
        // boundView() may refuse the new offset, so the old one is kept for that case.
        const double saved = m_draw.offset;
        m_draw.offset += diff;
        if (!boundView()) {
            m_draw.offset = saved;
            return;
        }
    }
    updateDrawData();
    // Advanced also when an end of the day blocked the move, so dragging back takes effect at
    // once.
    m_lastMousePos = pos;
}

void CustomTimeLine::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool still =
        qFuzzyCompare(m_lastMousePos.x(), m_pressPos.x()) && qFuzzyCompare(m_lastMousePos.y(), m_pressPos.y());
    // The hover line comes back under the mouse, also after a drag; a click
    // takes the time under the release, also without hover events before it.
    if (contains(event->localPos()))
        hoverAt(event->localPos());
    // A release where the hover time does not belong to the day is no click.
    if (still && m_hoverTextValid) {
        // Stored in minutes, so the play line follows later zooming and dragging. The line stands
        // where the click was, while the text names the whole minute: a click at 810.7 sends
        // 13:30:00.
        m_draw.playPos = toUnit(m_draw.hoverPos.x());
        // updateDrawData() does not run on a click, so the pixel position is set here.
        m_draw.playX = toPixel(m_draw.playPos);
        m_draw.selectedTimeText = m_draw.hoverText;
        qInfo() << "==========send play back video time string==";
        emit signalSendPlayPositonTimeStr(getCurrentPlayPositonTimeStr());
    }
    update();
}

void CustomTimeLine::hoverEnterEvent(QHoverEvent* event)
{
    hoverAt(event->posF());
}

void CustomTimeLine::hoverMoveEvent(QHoverEvent* event)
{
    hoverAt(event->posF());
}

void CustomTimeLine::hoverLeaveEvent(QHoverEvent* event)
{
    // The text and its layout are kept; clearing the flag is enough to leave them out of the next
    // painting.
    m_draw.hovering = false;
    m_draw.hoverPos = event->posF();
    update();
}

void CustomTimeLine::hoverAt(const QPointF& pos)
{
    m_draw.hovering = true;
    m_draw.hoverPos = pos;
    updateHoverText();
    rebuildHoverLayout();
    update();
}

void CustomTimeLine::updateHoverText()
{
    const double x = toUnit(m_draw.hoverPos.x());
    // At or beyond an edge of the view or the day the earlier text stays but no longer counts,
    // which hides the hover line and makes mouseReleaseEvent() ignore a click.
    m_hoverTextValid = x > leftUnit() && x < std::min(kMaxUnit, rightUnit());
    if (!m_hoverTextValid)
        return;
    // A position on a whole minute belongs to it, also after rounding of the view.
    const double at = x + kGridEpsilon;
    // An x of 809.9999995 becomes 810.0000005, which gives hour 13 and minute 30; without the
    // epsilon it would read 13:29.
    const int hour = int(std::floor(at / kUnitsPerHour));
    const int minute = int(std::floor(at - hour * kUnitsPerHour));
    m_draw.hoverText = twoDigits(hour) + QLatin1Char(':') + twoDigits(minute);
}

std::unique_ptr<QTextLayout> CustomTimeLine::makeLayout(const QString& text, int pixelSize) const
{
    QFont font(m_fontFamily);
    font.setPixelSize(pixelSize);
    auto layout = std::make_unique<QTextLayout>(text, font);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // A very wide line keeps the text in one piece while its natural width is measured. The line
    // is then narrowed to that width plus 20 pixels.
    line.setLineWidth(1e6);
    const qreal textWidth = line.naturalTextWidth();
    line.setLineWidth(textWidth + 20);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

void CustomTimeLine::rebuildLabelLayouts()
{
    m_labels.clear();
    m_labels.reserve(size_t(m_draw.tickLabels.size()));
    for (int i = 0; i < m_draw.tickLabels.size(); ++i) {
        Label label;
        label.layout = makeLayout(m_draw.tickLabels[i], 10);
        const double textWidth = label.layout->lineAt(0).naturalTextWidth();
        // Centres the label on its tick. Each tick has two points, so the one of label i is at 2 *
        // i.
        label.pos = QPointF(m_draw.tickPoints[2 * i].x() - textWidth / 2, kLabelY);
        m_labels.push_back(std::move(label));
    }
}

void CustomTimeLine::rebuildHoverLayout()
{
    // Before the first hover there is no text; the empty pointer tells updatePaintNode() to add no
    // text node.
    if (m_draw.hoverText.isEmpty()) {
        m_hoverLabel.layout.reset();
        return;
    }
    m_hoverLabel.layout = makeLayout(m_draw.hoverText, 14);
    const double textWidth = m_hoverLabel.layout->lineAt(0).naturalTextWidth();
    m_hoverLabel.pos = QPointF(m_draw.hoverPos.x() - textWidth / 2, kHoverTextY);
}

// Expects the lists made by clipSegments(), because startPos and endPos are used as pixels.
void CustomTimeLine::appendSpanNodes(QSGNode* parent, const QList<PlayBackData>& spans)
{
    for (const PlayBackData& s : spans)
        parent->appendChildNode(rectNode(s.startPos, s.endPos, kSegmentHeight, s.color));
}

QSGNode* CustomTimeLine::updatePaintNode(QSGNode* oldNode, UpdatePaintNodeData*)
{
    // The tree is built anew for each painting. Deleting the old root also deletes the child nodes
    // below it.
    delete oldNode;
    QSGGeometryNode* root = linesNode(m_draw.tickPoints, 2, kLineColor);
    // Later nodes are drawn over earlier ones: markers cover segments, labels lie on both, and the
    // play line and the hover line come on top.
    appendSpanNodes(root, m_draw.visibleSegments);
    appendSpanNodes(root, m_draw.visibleMarkers);
    for (const Label& label : m_labels) {
        auto* text = new QQuickTextNode(this);
        text->addTextLayout(label.pos, label.layout.get(), kLabelColor);
        root->appendChildNode(text);
    }
    root->appendChildNode(linesNode({QPointF(m_draw.playX, 0), QPointF(m_draw.playX, height())}, 4, kPlayColor));
    // Both conditions are needed: the mouse can be over the item at a place that has no time of
    // the day, such as after 24:00.
    if (m_draw.hovering && m_hoverTextValid) {
        QVector<QPointF> dashes;
        for (const auto& dash : kHoverDashes)
            dashes << QPointF(m_draw.hoverPos.x(), dash[0]) << QPointF(m_draw.hoverPos.x(), dash[1]);
        root->appendChildNode(linesNode(dashes, 2, kPlayColor));
        if (m_hoverLabel.layout) {
            auto* text = new QQuickTextNode(this);
            text->addTextLayout(m_hoverLabel.pos, m_hoverLabel.layout.get(), kPlayColor);
            root->appendChildNode(text);
        }
    }
    return root;
}
