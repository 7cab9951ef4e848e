/*
 * Builds a frameless window that paints its own title-bar glyphs and logo and lays one content
 * widget below the bar. A button click enters onButtonClicked, which announces it and then
 * minimises, toggles or asks the program to quit. Window state changes come back through
 * changeEvent, which refreshes the maximise button, while eventFilter reports the content's key
 * presses and mouse releases as signals. The full-screen flag is shared by showFullScreenEnter,
 * changeEvent and the mouse handlers. Layout slot 0 holds the title bar and slot 1 the content or
 * a stretch, and setContent relies on that order.
 */
#include "customframelesswidget.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace {

constexpr int kTitleBarHeight = 30;
constexpr int kIconButtonWidth = 40;
constexpr int kTextButtonWidth = 72;
constexpr int kGlyphSize = 10;
constexpr int kLogoSize = 20;

// The floor of 1 keeps a small scale from giving a zero size. At scale 1.25 the bar height 30
// becomes 37.5, which rounds to 38.
int scaled(int px, double scale)
{
    return qMax(1, qRound(px * scale));
}

enum class Glyph { Minimise, Maximise, Restore, Close };

// Title-bar glyphs drawn in code, so they look the same on every style.
QIcon glyphIcon(Glyph glyph, double scale)
{
    const int side = scaled(kGlyphSize, scale);
    const qreal ratio = 2.0;
    // The pixmap has twice the logical size in both directions, yet the painter works in logical
    // units: at scale 1.5 the side is 15 and the pixmap 30 by 30 pixels.
    QPixmap pm(QSize(side, side) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(QStringLiteral("#333333")), qMax(1.0, scale)));
    // The half-unit inset keeps a pen of width 1 inside the pixmap: with side 10 the lines run
    // from 0.5 to 9.5 and cover 0 to 10.
    const QRectF r(0.5, 0.5, side - 1.0, side - 1.0);
    switch (glyph) {
    case Glyph::Minimise:
        p.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        break;
    case Glyph::Maximise:
        p.drawRect(r);
        break;
    case Glyph::Restore: {
        // With side 10, d is 2.5: the front square spans (0.5, 3) to (7, 9.5), and the polyline
        // adds just the edges of the back square that stick out, from (3, 3) up, across to (9.5,
        // 0.5), down and back to (7, 7).
        const qreal d = side / 4.0;
        p.drawRect(QRectF(r.left(), r.top() + d, r.width() - d, r.height() - d));
        p.drawPolyline(QPolygonF({QPointF(r.left() + d, r.top() + d), QPointF(r.left() + d, r.top()),
                                  QPointF(r.right(), r.top()), QPointF(r.right(), r.bottom() - d),
                                  QPointF(r.right() - d, r.bottom() - d)}));
        break;
    }
    case Glyph::Close:
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    }
    return QIcon(pm);
}

QPixmap logoPixmap(double scale)
{
    const int side = scaled(kLogoSize, scale);
    const qreal ratio = 2.0;
    QPixmap pm(QSize(side, side) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(QStringLiteral("#1E6FFF")));
    p.drawEllipse(QRectF(0, 0, side, side));
    p.setPen(QPen(Qt::white, qMax(1.5, 2.0 * scale)));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(side * 0.25, side * 0.25, side * 0.5, side * 0.5);
    // Angles are in sixteenths of a degree, counter-clockwise from three o'clock: the arc runs
    // from 45 to 315 degrees and leaves its gap on the right.
    p.drawArc(ring, 45 * 16, 270 * 16);
    return pm;
}

} // namespace

// A scale of zero, below zero or NaN becomes 1.0.
CustomFramelessWidget::CustomFramelessWidget(double scale, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint
                          | Qt::WindowMinMaxButtonsHint)
    , m_scale(scale > 0 ? scale : 1.0)
{
    // For queued connections and signal spies on our signals.
    qRegisterMetaType<Qt::Key>("Qt::Key");
    qRegisterMetaType<ButtonType>("CustomFramelessWidget::ButtonType");
    qRegisterMetaType<QToolButton*>("QToolButton*");
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_titleBar = new QWidget(this);
    m_titleBar->setObjectName(QStringLiteral("titleBar"));
    m_titleBar->setFixedHeight(scaled(kTitleBarHeight, m_scale));
    m_titleBar->setAutoFillBackground(true);
    QPalette pal = m_titleBar->palette();
    pal.setColor(QPalette::Window, QColor(QStringLiteral("#FFFFFF")));
    m_titleBar->setPalette(pal);

    auto* bar = new QHBoxLayout(m_titleBar);
    bar->setContentsMargins(scaled(8, m_scale), 0, 0, 0);
    bar->setSpacing(scaled(6, m_scale));

    m_logoLabel = new QLabel(m_titleBar);
    m_logoLabel->setObjectName(QStringLiteral("logoLabel"));
    m_logoLabel->setPixmap(logoPixmap(m_scale));
    // A press on the logo or the title falls through to the title bar, which does not handle it,
    // so it climbs to the window's own mouse handlers and can start a drag.
    m_logoLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->addWidget(m_logoLabel);

    m_titleLabel = new QLabel(m_titleBar);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont titleFont = m_titleLabel->font();
    titleFont.setPixelSize(scaled(13, m_scale));
    m_titleLabel->setFont(titleFont);
    bar->addWidget(m_titleLabel);
    bar->addStretch(1);

    // makeButton fills m_buttons, which both update calls below read, so this loop has to run
    // first.
    for (ButtonType type : {eLoginButton, eSettingButton, eMinButton, eMaxButton, eCloseButton})
        bar->addWidget(makeButton(type));
    updateLoginButton();
    updateMaxButton();

    m_layout->addWidget(m_titleBar);
    m_layout->addStretch(1);
}

CustomFramelessWidget::~CustomFramelessWidget()
{
    // The content goes with our children, after this body: stop watching it.
    if (m_content) {
        // Drops the destroyed handler connected in setContent, which would otherwise write
        // m_content while the base destructor deletes the children.
        disconnect(m_content, nullptr, this, nullptr);
        m_content->removeEventFilter(this);
        m_content = nullptr;
    }
}

// The button belongs to the title bar; m_buttons keeps a plain pointer to it. The login text and
// the maximise icon depend on state and are left to updateLoginButton and updateMaxButton.
QToolButton* CustomFramelessWidget::makeButton(ButtonType type)
{
    auto* b = new QToolButton(m_titleBar);
    b->setAutoRaise(true);
    // A click on the bar leaves the key focus with the content, whose key presses eventFilter
    // reports.
    b->setFocusPolicy(Qt::NoFocus);
    const int h = scaled(kTitleBarHeight, m_scale);
    QFont f = b->font();
    f.setPixelSize(scaled(12, m_scale));
    b->setFont(f);
    switch (type) {
    case eLoginButton:
        b->setObjectName(QStringLiteral("loginButton"));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFixedHeight(h);
        b->setMinimumWidth(scaled(kTextButtonWidth, m_scale));
        break;
    case eSettingButton:
        b->setObjectName(QStringLiteral("settingButton"));
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setText(QStringLiteral("设置"));
        b->setToolTip(QStringLiteral("设置"));
        b->setFixedHeight(h);
        b->setMinimumWidth(scaled(kTextButtonWidth, m_scale));
        break;
    case eMinButton:
        b->setObjectName(QStringLiteral("minButton"));
        b->setIcon(glyphIcon(Glyph::Minimise, m_scale));
        b->setToolTip(QStringLiteral("最小化"));
        b->setFixedSize(scaled(kIconButtonWidth, m_scale), h);
        break;
    case eMaxButton:
        b->setObjectName(QStringLiteral("maxButton"));
        b->setFixedSize(scaled(kIconButtonWidth, m_scale), h);
        break;
    case eCloseButton:
        b->setObjectName(QStringLiteral("closeButton"));
        b->setIcon(glyphIcon(Glyph::Close, m_scale));
        b->setToolTip(QStringLiteral("关闭"));
        b->setFixedSize(scaled(kIconButtonWidth, m_scale), h);
        break;
    }
    // Relies on the enum order: the text buttons are 0 and 1, the icon buttons start at
    // eMinButton.
    if (type >= eMinButton)
        b->setIconSize(QSize(scaled(kGlyphSize, m_scale), scaled(kGlyphSize, m_scale)));
    connect(b, &QToolButton::clicked, this, [this, type] { onButtonClicked(type); });
    m_buttons[type] = b;
    return b;
}

QToolButton* CustomFramelessWidget::button(ButtonType type) const
{
    // A value outside 0 to 4 gives null instead of an access past the array.
    return type >= eLoginButton && type <= eCloseButton ? m_buttons[type] : nullptr;
}

void CustomFramelessWidget::onButtonClicked(ButtonType type)
{
    // The announcement comes first, so directly connected slots run before the window changes.
    // Login and settings end there; a close click is followed by signalQuitApp.
    emit signalButtonClicked(m_buttons[type], type);
    switch (type) {
    case eMinButton:
        showMinimized();
        break;
    case eMaxButton:
        toggleMaximized();
        break;
    case eCloseButton:
        // The program decides: it runs its quit steps and then closes us.
        emit signalQuitApp();
        break;
    default:
        break;
    }
}

void CustomFramelessWidget::setWindowTitle(const QString& title)
{
    // The base method is not virtual, so a call through a plain QWidget pointer sets the window
    // title without reaching the label.
    QWidget::setWindowTitle(title);
    m_titleLabel->setText(title);
}

void CustomFramelessWidget::setContent(QWidget* content)
{
    if (content == m_content)
        return;
    if (m_content) {
        // The old content must stop reporting events and lose its destroyed handler before
        // m_content moves on to the new one.
        m_content->removeEventFilter(this);
        m_layout->removeWidget(m_content);
        disconnect(m_content, &QObject::destroyed, this, nullptr);
        m_content->hide(); // still our child unless its owner takes it back
    }
    m_content = content;
    // The stretch keeps the title bar on top while there is no content.
    if (QLayoutItem* item = m_layout->itemAt(1); item && item->spacerItem())
        delete m_layout->takeAt(1);
    if (!content) {
        m_layout->addStretch(1);
        return;
    }
    if (content->parentWidget() != this)
        content->setParent(this);
    m_layout->addWidget(content, 1);
    // setParent hides a widget, so it has to be shown again here.
    content->show();
    // Content deleted by its owner clears m_content, so no later call follows a dead pointer. The
    // argument is only compared, as the object is already being destroyed.
    connect(content, &QObject::destroyed, this, [this](QObject* gone) {
        if (gone == m_content)
            m_content = nullptr;
    });
    watch(content);
}

void CustomFramelessWidget::watch(QObject* object)
{
    // The content (the QML host) holds the key focus itself, so its own key
    // and mouse events are the window's; the filter only looks.
    object->installEventFilter(this);
}

void CustomFramelessWidget::setIsLoginButtonStatus(bool const& isLogin)
{
    ++m_loginButtonStatusCalls;
    m_isLogin = isLogin;
    updateLoginButton();
}

void CustomFramelessWidget::updateLoginButton()
{
    QToolButton* b = m_buttons[eLoginButton];
    const QString text = m_isLogin ? QStringLiteral("退出登录") : QStringLiteral("登录");
    b->setText(text);
    b->setToolTip(text);
    b->setProperty("isLogin", m_isLogin);
}

// Reads the state the window has now, so it belongs after a change: changeEvent calls it, and
// toggleMaximized need not.
void CustomFramelessWidget::updateMaxButton()
{
    QToolButton* b = m_buttons[eMaxButton];
    const bool maximized = isMaximized();
    b->setIcon(glyphIcon(maximized ? Glyph::Restore : Glyph::Maximise, m_scale));
    b->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

void CustomFramelessWidget::toggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void CustomFramelessWidget::showFullScreenEnter(bool const& enter)
{
    ++m_fullScreenEnterCalls;
    m_lastFullScreenEnter = enter;
    if (enter) {
        // A repeated enter must not overwrite the remembered state, because showFullScreen clears
        // the maximised flag and isMaximized would then say false.
        if (!m_fullScreen)
            m_maximizedBeforeFullScreen = isMaximized();
        m_fullScreen = true;
        m_dragging = false;
        m_titleBar->hide();
        showFullScreen();
    } else {
        const bool wasFullScreen = m_fullScreen;
        // Cleared before the window state changes, so the changeEvent that follows does not take
        // this for an exit made by the window manager.
        m_fullScreen = false;
        m_titleBar->show();
        if (wasFullScreen && m_maximizedBeforeFullScreen)
            showMaximized();
        else
            showNormal();
    }
}

void CustomFramelessWidget::closeEvent(QCloseEvent* event)
{
    // A close() call from the program is not spontaneous and is accepted below. Without this split
    // the program's own close would raise signalQuitApp again.
    if (event->spontaneous()) {
        // The window manager (or the user through it) asks to close: the
        // program runs its quit steps and closes the window itself.
        event->ignore();
        emit signalQuitApp();
        return;
    }
    event->accept();
}

bool CustomFramelessWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (m_content && watched == m_content) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // A held key is reported once, and events without a usable key code are dropped.
            if (!key->isAutoRepeat() && key->key() != 0 && key->key() != Qt::Key_unknown) {
                const Qt::Key code = Qt::Key(key->key());
                // Full screen ends before the signal goes out, so a listener for Escape finds the
                // flag already cleared.
                if (code == Qt::Key_Escape && m_fullScreen)
                    showFullScreenEnter(false);
                emit signalWindowKeyPress(code);
            }
            break;
        }
        case QEvent::MouseButtonRelease:
            // The position is relative to the content: its top-left corner is (0, 0), although the
            // title bar lies above it.
            emit signalMouseReleaseEvent(static_cast<QMouseEvent*>(event)->pos());
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event); // never takes the event
}

void CustomFramelessWidget::mousePressEvent(QMouseEvent* event)
{
    // A maximised window is not dragged. The position and the bar's geometry are both in window
    // coordinates, so they compare directly.
    if (event->button() == Qt::LeftButton && !m_fullScreen && m_titleBar->isVisible()
        && m_titleBar->geometry().contains(event->pos()) && !isMaximized()) {
        event->accept();
        // Let the window manager move us when it can; else follow the mouse.
        if (windowHandle() && windowHandle()->startSystemMove())
            return;
        m_dragging = true;
        // Keeps the grabbed point under the cursor: a window at (100, 50) pressed at (140, 60)
        // gives (40, 10), and moving the cursor to (200, 90) puts the window at (160, 80).
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
        return;
    }
    QWidget::mousePressEvent(event);
}

void CustomFramelessWidget::mouseMoveEvent(QMouseEvent* event)
{
    // Testing the held button as well stops the window from following the mouse after a release
    // that did not arrive here.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPos() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void CustomFramelessWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragging && event->button() == Qt::LeftButton) {
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CustomFramelessWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Unlike the press handler this has no test for a maximised window, since a double click must
    // also restore one.
    if (event->button() == Qt::LeftButton && !m_fullScreen && m_titleBar->isVisible()
        && m_titleBar->geometry().contains(event->pos())) {
        m_dragging = false;
        toggleMaximized();
        event->accept();
        return;
    }
    QWidget::mouseDoubleClickEvent(event);
}

void CustomFramelessWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange) {
        updateMaxButton();
        // Left full screen some other way (window manager): bring the bar back.
        if (m_fullScreen && !isFullScreen() && !(windowState() & Qt::WindowMinimized)) {
            // A minimised window is left out above because it may still be full screen underneath.
            // Clearing the flag lets the next enter record the maximised state afresh.
            m_fullScreen = false;
            m_titleBar->show();
        }
    }
    QWidget::changeEvent(event);
}
