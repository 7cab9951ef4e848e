#pragma once
// Keeps the messages this process logs, from any thread, for tests that check
// what was (or was not) logged. Each message is also passed on to the handler
// that was installed before.

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace ocltest {

class LogCapture
{
public:
    struct Entry
    {
        QtMsgType type = QtDebugMsg;
        QString category;
        QString text;
    };

    // Installs the capture in front of the present handler. Messages whose
    // type is below `passOnFrom` are kept but not passed on.
    static void install(QtMsgType passOnFrom = QtDebugMsg);
    // Puts back the handler install() found.
    static void uninstall();

    // Every message kept since the last take (the store is emptied).
    static QList<Entry> take();
    // The texts of every message kept since the last take.
    static QStringList takeTexts();
    // Takes every message kept; the texts of those of `type` (and of
    // `category`, when given).
    static QStringList takeTexts(QtMsgType type, const char* category = nullptr);
};

} // namespace ocltest
