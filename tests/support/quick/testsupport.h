#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// What the QML tests need beyond TestCase: pictures of windows, the
// windows that exist, deferred deletes and the QML warnings.
class TestSupport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Saves a picture of the window into the build folder; returns its path.
    Q_INVOKABLE QString saveWindowImage(QObject* window, const QString& name);
    // Waits until the window of an item (or the window itself) has shown a
    // new frame. TestCase's waitForRendering spies on the render thread's
    // signal from the test thread and may write into a spy already gone.
    Q_INVOKABLE bool waitForFrame(QObject* itemOrWindow, int timeoutMs = 5000);
    // Sends the keys of text, then Return, straight to an item (a text
    // field), whichever window has the focus of the shared X screen.
    Q_INVOKABLE void typeInto(QObject* item, const QString& text);
    // Sends one key (with its text, if any) straight to an item, as typeInto.
    Q_INVOKABLE void keyInto(QObject* item, int key, const QString& text = QString());
    // Waits until the window is shown and exposed, so it takes input.
    Q_INVOKABLE bool waitExposed(QObject* window);
    // Top-level windows that exist now (visible or not) with this title.
    Q_INVOKABLE int windowCount(const QString& title) const;
    Q_INVOKABLE int visibleWindowCount(const QString& title) const;
    // Runs the deletes that destroy() and the garbage collector queued.
    Q_INVOKABLE void flushDeletes();
    // Starts collecting warnings and critical messages (the test logger's
    // handler still gets them).
    Q_INVOKABLE void captureWarnings();
    // The QML warnings since the last call.
    Q_INVOKABLE QStringList takeWarnings();
    Q_INVOKABLE void collectGarbage();

    // Called from any thread.
    static void addWarning(const QString& text);
};
