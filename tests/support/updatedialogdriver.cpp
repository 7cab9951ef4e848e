/*
 * Operates the update dialog from a timer, so a test can go on while the dialog runs its own event
 * loop. Every 20 ms poll() looks for the dialog, reads its widgets into a Seen, records changes of
 * state and progress, and runs the rules whose condition holds. The click and shot helpers all add
 * their rules through when(), and nothing happens until start(). A dialog open longer than the
 * watchdog time is closed and fails the test.
 */
#include "updatedialogdriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QTextEdit>
#include <QtTest>

namespace {

template <typename T>
T* child(QWidget* dialog, const QString& name)
{
    // Null for a null dialog, a missing name or a widget of another type, so callers have one case
    // to check.
    return dialog ? dialog->findChild<T*>(name) : nullptr;
}

QString labelText(QWidget* dialog, const char* name)
{
    const QLabel* label = child<QLabel>(dialog, QLatin1String(name));
    return label ? label->text() : QString();
}

bool shown(QWidget* dialog, const char* name)
{
    const QWidget* w = child<QWidget>(dialog, QLatin1String(name));
    // isVisibleTo asks whether the widget would show along with the dialog, so only hiding it or a
    // parent below the dialog counts. A missing widget counts as not shown.
    return w && w->isVisibleTo(dialog);
}

} // namespace

UpdateDialogDriver::UpdateDialogDriver(int watchdogMs, QObject* parent) : QObject(parent), m_watchdogMs(watchdogMs)
{
    m_timer.setInterval(20);
    connect(&m_timer, &QTimer::timeout, this, &UpdateDialogDriver::poll);
}

UpdateDialogDriver::~UpdateDialogDriver()
{
    stop();
}

void UpdateDialogDriver::when(Condition condition, Action action)
{
    m_rules.append(Rule{std::move(condition), std::move(action), false});
}

void UpdateDialogDriver::clickWhenShown(const QString& name)
{
    when([](QWidget*, const Seen&) { return true; }, [name](QWidget* d) { click(d, name); });
}

void UpdateDialogDriver::clickWhenState(const QString& text, const QString& name)
{
    // An empty text matches any state.
    when([text](QWidget*, const Seen& s) { return text.isEmpty() || s.state == text; },
         [name](QWidget* d) { click(d, name); });
}

void UpdateDialogDriver::shotWhen(const QString& state, Condition condition)
{
    when(std::move(condition), [this, state](QWidget* d) {
        const QString path = saveShot(d, state);
        if (!path.isEmpty())
            m_shots.append(path);
    });
}

void UpdateDialogDriver::start()
{
    m_timer.start();
}

void UpdateDialogDriver::stop()
{
    m_timer.stop();
}

QWidget* UpdateDialogDriver::findDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // inherits() compares the class name at run time, so the dialog's header is not needed
        // here. Hidden dialogs are passed over.
        if (w->inherits("AppUpdate") && w->isVisible())
            return w;
    }
    return nullptr;
}

UpdateDialogDriver::Seen UpdateDialogDriver::read(QWidget* dialog)
{
    // Fields whose widget is missing keep their default or become empty.
    Seen s;
    if (!dialog)
        return s;
    s.title = labelText(dialog, "label_title");
    s.newVersion = labelText(dialog, "m_updateVersionLabel");
    s.currentVersion = labelText(dialog, "m_currentVersionLabel");
    s.state = labelText(dialog, "label_state");
    s.percent = labelText(dialog, "m_showPercentLabel");
    if (const QTextEdit* edit = child<QTextEdit>(dialog, QStringLiteral("textEdit")))
        s.log = edit->toPlainText();
    if (const QAbstractButton* b = child<QAbstractButton>(dialog, QStringLiteral("btn_cancel")))
        s.cancelText = b->text();
    if (const QAbstractButton* b = child<QAbstractButton>(dialog, QStringLiteral("btn_update")))
        s.updateText = b->text();
    if (const QProgressBar* bar = child<QProgressBar>(dialog, QStringLiteral("progressBar")))
        s.progress = bar->value();
    s.offerView = shown(dialog, "m_updateVersionLabel") && shown(dialog, "groupBox_Log");
    s.progressView = shown(dialog, "progressBar");
    s.updateShown = shown(dialog, "btn_update");
    s.cancelShown = shown(dialog, "btn_cancel");
    s.size = dialog->size();
    return s;
}

bool UpdateDialogDriver::click(QWidget* dialog, const QString& name)
{
    QAbstractButton* button = child<QAbstractButton>(dialog, name);
    // A button the user could not press gets no click.
    if (!button || !button->isVisibleTo(dialog) || !button->isEnabled())
        return false;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, button->rect().center());
    return true;
}

void UpdateDialogDriver::pressEscape(QWidget* dialog)
{
    if (dialog)
        QTest::keyClick(dialog, Qt::Key_Escape);
}

QString UpdateDialogDriver::saveShot(QWidget* dialog, const QString& state)
{
    if (!dialog)
        return QString();
    const QImage image = dialog->grab().toImage();
    QDir dir(QString::fromUtf8(qgetenv("OCL_BINARY_DIR")));
    dir.mkpath(QStringLiteral("qml-shots"));
    const QString path = dir.filePath(QStringLiteral("qml-shots/update-%1.png").arg(state));
    return !image.isNull() && image.save(path, "PNG") ? path : QString();
}

void UpdateDialogDriver::poll()
{
    QWidget* dialog = findDialog();
    if (!dialog) {
        // Forgotten as soon as it is gone, so a later dialog counts as new even if it is allocated
        // at the same address.
        m_dialog = nullptr;
        return;
    }
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // A new dialog restarts the watchdog's clock and m_first. The lists of states and progress
    // values are not cleared, so they run on over all dialogs.
    if (dialog != m_dialog) {
        m_dialog = dialog;
        m_shownAt = now;
        ++m_dialogsSeen;
        m_first = read(dialog);
        m_last = m_first;
    } else {
        m_last = read(dialog);
    }
    // Only changes are recorded: polls that see progress 10, 10, 25, 10 leave 10, 25, 10. A state
    // that comes and goes between two polls is not seen.
    if (!m_last.state.isEmpty() && (m_states.isEmpty() || m_states.last() != m_last.state))
        m_states.append(m_last.state);
    if (m_last.progressView && (m_progress.isEmpty() || m_progress.last() != m_last.progress))
        m_progress.append(m_last.progress);

    for (Rule& rule : m_rules) {
        if (rule.done || !m_dialog)
            continue;
        if (rule.condition(dialog, m_last)) {
            // A rule is spent once its condition has held, whatever the action achieves, and stays
            // spent for later dialogs. Pressing the same button twice takes two rules.
            rule.done = true;
            // The action may delete the dialog; the guard then turns null, where the plain pointer
            // would dangle.
            QPointer<QWidget> guard(dialog);
            rule.action(dialog);
            if (!guard || !guard->isVisible())
                break; // the action closed the dialog
            // Read again so the next rule in this pass judges what the action left behind, not the
            // state before it.
            m_last = read(dialog);
        }
    }

    // now dates from the start of this poll, so time spent in the actions above counts from the
    // next one.
    if (m_dialog && now - m_shownAt > m_watchdogMs) {
        m_watchdogFired = true;
        const QString state = m_last.state;
        m_dialog->close();
        // An earlier failure of the test stays the one reported.
        if (!QTest::currentTestFailed())
            QTest::qFail(qPrintable(QStringLiteral("the update dialog was still open after %1 ms (state \"%2\")")
                                        .arg(m_watchdogMs)
                                        .arg(state)),
                         __FILE__, __LINE__);
    }
}
