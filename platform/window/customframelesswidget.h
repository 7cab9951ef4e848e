#pragma once

#include <QPoint>
#include <QWidget>

class QLabel;
class QToolButton;
class QHBoxLayout;
class QVBoxLayout;

// Frameless main window with its own title bar: logo, title, login and
// settings buttons, minimise, maximise and close.
class CustomFramelessWidget : public QWidget
{
    Q_OBJECT
public:
    enum ButtonType {
        eLoginButton = 0,
        eSettingButton = 1,
        eMinButton = 2,
        eMaxButton = 3,
        eCloseButton = 4,
    };
    Q_ENUM(ButtonType)

    explicit CustomFramelessWidget(double scale, QWidget* parent = nullptr);
    ~CustomFramelessWidget() override;

    void setWindowTitle(const QString& title);
    // Makes `content` the area below the title bar; the window watches its key
    // presses and mouse releases without taking them.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    void setIsLoginButtonStatus(bool const& isLogin);
    bool isLoginButtonStatus() const { return m_isLogin; }
    // true: hide the title bar and go full screen; false: restore.
    void showFullScreenEnter(bool const& enter);

    // How often the two calls above were made and their last argument
    // (diagnostics; the tests of the callers read them).
    int fullScreenEnterCalls() const { return m_fullScreenEnterCalls; }
    bool lastFullScreenEnter() const { return m_lastFullScreenEnter; }
    int loginButtonStatusCalls() const { return m_loginButtonStatusCalls; }

    QToolButton* button(ButtonType type) const;
    QWidget* titleBar() const { return m_titleBar; }

signals:
    void signalMouseReleaseEvent(QPoint pos);
    void signalButtonClicked(QToolButton* btn, CustomFramelessWidget::ButtonType const& type);
    void signalWindowKeyPress(Qt::Key const& key);
    void signalQuitApp();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void watch(QObject* object);
    QToolButton* makeButton(ButtonType type);
    void onButtonClicked(ButtonType type);
    void updateLoginButton();
    void updateMaxButton();
    void toggleMaximized();

    double m_scale;
    QWidget* m_titleBar = nullptr;
    QLabel* m_logoLabel = nullptr;
    QLabel* m_titleLabel = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_layout = nullptr;
    QToolButton* m_buttons[5] = {};
    bool m_isLogin = false;
    bool m_fullScreen = false;
    bool m_maximizedBeforeFullScreen = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    int m_fullScreenEnterCalls = 0;
    bool m_lastFullScreenEnter = false;
    int m_loginButtonStatusCalls = 0;
};
