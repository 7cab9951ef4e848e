#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <functional>

// Drives the modal update dialog from inside its own event loop: every 20 ms
// it looks for a visible "AppUpdate" among the top-level widgets, records
// what the dialog shows, runs the test's rules, and saves pictures of it.
// Its watchdog closes a dialog that stays open too long and fails the test.
// GUI thread only.
class UpdateDialogDriver : public QObject
{
    Q_OBJECT
public:
    // What the dialog showed at one poll.
    struct Seen
    {
        QString title;             // label_title
        QString newVersion;        // m_updateVersionLabel
        QString currentVersion;    // m_currentVersionLabel
        QString log;               // textEdit, as plain text
        QString state;             // label_state
        QString percent;           // m_showPercentLabel
        QString cancelText;        // btn_cancel
        QString updateText;        // btn_update
        int progress = -1;         // progressBar
        bool offerView = false;    // the version labels and the change log are shown
        bool progressView = false; // the progress bar is shown
        bool updateShown = false;  // btn_update is visible
        bool cancelShown = false;  // btn_cancel is visible
        QSize size;
    };

    using Condition = std::function<bool(QWidget* dialog, const Seen& seen)>;
    using Action = std::function<void(QWidget* dialog)>;

    explicit UpdateDialogDriver(int watchdogMs = 30000, QObject* parent = nullptr);
    // Stops; a watchdog that fired has failed the running test already.
    ~UpdateDialogDriver() override;

    // Once, at the first poll where the condition holds, the action runs.
    // Rules are tried in the order they were added; each fires once.
    void when(Condition condition, Action action);
    // Shorthands: click the button named `name` once `state` reads `text`
    // (any state when text is empty), or at the first sight of the dialog.
    void clickWhenShown(const QString& name);
    void clickWhenState(const QString& text, const QString& name);
    // Saves update-<state>.png once the condition holds.
    void shotWhen(const QString& state, Condition condition);

    void start();
    void stop();

    // The open dialog, or null.
    QWidget* dialog() const { return m_dialog.data(); }
    // How many distinct dialogs were seen, and at their first and latest poll.
    int dialogsSeen() const { return m_dialogsSeen; }
    bool seenAny() const { return m_dialogsSeen > 0; }
    const Seen& first() const { return m_first; }
    const Seen& last() const { return m_last; }
    // Every distinct state text, progress value and view the dialog went through.
    QStringList states() const { return m_states; }
    QVector<int> progressValues() const { return m_progress; }
    // Paths of the saved pictures.
    QStringList shots() const { return m_shots; }
    bool watchdogFired() const { return m_watchdogFired; }

    // The visible AppUpdate among the top-level widgets, or null.
    static QWidget* findDialog();
    static Seen read(QWidget* dialog);
    // Clicks the named button of the dialog (a left click on its centre).
    static bool click(QWidget* dialog, const QString& name);
    // Escape to the dialog.
    static void pressEscape(QWidget* dialog);
    // grab() of the dialog as $OCL_BINARY_DIR/qml-shots/update-<state>.png; its path or "".
    static QString saveShot(QWidget* dialog, const QString& state);

private:
    void poll();

    struct Rule
    {
        Condition condition;
        Action action;
        bool done = false;
    };

    QTimer m_timer;
    int m_watchdogMs;
    QVector<Rule> m_rules;
    QPointer<QWidget> m_dialog;
    qint64 m_shownAt = 0;
    int m_dialogsSeen = 0;
    Seen m_first;
    Seen m_last;
    QStringList m_states;
    QVector<int> m_progress;
    QStringList m_shots;
    bool m_watchdogFired = false;
};
