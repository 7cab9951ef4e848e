/*
 * Collects log messages in a process-wide list through a Qt message handler and hands them out by
 * emptying that list. A mutex guards the list, as messages may come from several threads.
 */
#include "logcapture.h"

#include <mutex>

namespace ocltest {

namespace {

std::mutex g_mutex;
QList<LogCapture::Entry> g_entries;
QtMessageHandler g_previous = nullptr;
QtMsgType g_passOnFrom = QtDebugMsg;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        // The lock ends before the previous handler runs; if that handler logged while it was
        // held, capture() would deadlock.
        std::lock_guard<std::mutex> lock(g_mutex);
        g_entries.append({type, QString::fromLatin1(context.category ? context.category : ""), text});
    }
    if (g_previous && type >= g_passOnFrom)
        g_previous(type, context, text);
}

} // namespace

void LogCapture::install(QtMsgType passOnFrom)
{
    g_passOnFrom = passOnFrom;
    const QtMessageHandler previous = qInstallMessageHandler(capture);
    // On a repeated install() the present handler is capture itself; storing it would make
    // capture() call itself endlessly.
    if (previous != capture)
        g_previous = previous;
}

void LogCapture::uninstall()
{
    qInstallMessageHandler(g_previous);
    g_previous = nullptr;
}

QList<LogCapture::Entry> LogCapture::take()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    QList<Entry> out;
    out.swap(g_entries);
    return out;
}

QStringList LogCapture::takeTexts()
{
    QStringList out;
    for (const Entry& e : take())
        out.append(e.text);
    return out;
}

QStringList LogCapture::takeTexts(QtMsgType type, const char* category)
{
    QStringList out;
    // Messages that do not match are removed from the store as well.
    for (const Entry& e : take()) {
        if (e.type == type && (!category || e.category == QLatin1String(category)))
            out.append(e.text);
    }
    return out;
}

} // namespace ocltest
