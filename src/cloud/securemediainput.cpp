/*
 * Opens one media input at a time and keeps hold of the opens FFmpeg makes by itself during it.
 * open() fills a new context with three hooks before it calls FFmpeg: this object as opaque, the
 * interrupt callback and ioOpen(), which screens each nested URL, adds the security options and
 * then calls the saved default open function. The context keeps raw pointers to this object, so
 * the object must stay at its address and outlive the context; the destructor closes it for that
 * reason.
 */
#include "cloud/securemediainput.h"

#include <QByteArray>
#include <QDebug>
#include <QRegularExpression>
#include <QUrl>

#include <cstring>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace {

// With flags 0, av_dict_set copies key and value and replaces an entry of the same key, so a value
// set here wins over one already in the dictionary.
void addOption(AVDictionary** options, const char* key, const QByteArray& value)
{
    av_dict_set(options, key, value.constData(), 0);
}

// Keeps warnings and errors; a line may come in several calls.
void logFilter(void* avcl, int level, const char* fmt, va_list args)
{
    if (level > AV_LOG_WARNING)
        return;
    // Per thread, so that pieces of lines logged by different threads do not mix; printPrefix
    // carries over whether the next piece starts a new line.
    thread_local int printPrefix = 1;
    thread_local QByteArray pending;
    char line[1024];
    va_list copy;
    // Formatting uses up a va_list, so a copy is formatted and the caller's stays intact.
    va_copy(copy, args);
    av_log_format_line2(avcl, level, fmt, copy, line, int(sizeof line), &printPrefix);
    va_end(copy);
    pending += line;
    // A piece without a newline waits for the rest, but 4096 collected bytes go out anyway, which
    // bounds the buffer.
    if (!pending.endsWith('\n') && pending.size() < 4096)
        return;
    // Cut on the joined line: with "?tok" and "en=1" in two calls, the second piece alone has no
    // question mark and would stay.
    const QString text = SecureMediaInput::cutQueries(QString::fromUtf8(pending).trimmed());
    pending.clear();
    if (text.isEmpty())
        return;
    if (level <= AV_LOG_ERROR)
        qWarning().noquote() << "ffmpeg error:" << text;
    else
        qWarning().noquote() << "ffmpeg:" << text;
}

} // namespace

SecureMediaInput::SecureMediaInput() = default;

SecureMediaInput::~SecureMediaInput()
{
    close();
}

void SecureMediaInput::installLogFilter()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_callback(logFilter); });
}

bool SecureMediaInput::isAllowedUrl(const char* url)
{
    if (!url)
        return false;
    return av_strncasecmp(url, "https://", 8) == 0 || av_strncasecmp(url, "crypto+https://", 15) == 0;
}

QString SecureMediaInput::loggableUrl(const QString& url)
{
    const QUrl parsed(url);
    // Text that does not parse is cut at its first question mark, then at its first hash sign:
    // "a?b#c" gives "a".
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        return cutQueries(url.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0));
    QString text = parsed.scheme() + QStringLiteral("://") + parsed.host();
    if (parsed.port() != -1)
        text += QLatin1Char(':') + QString::number(parsed.port());
    return text + parsed.path();
}

QString SecureMediaInput::cutQueries(const QString& text)
{
    static const QRegularExpression query(QStringLiteral("\\?[^\\s'\"]*"));
    QString cut = text;
    return cut.replace(query, QString());
}

void SecureMediaInput::addSecurityOptions(AVDictionary** options) const
{
    addOption(options, "tls_verify", "1");
    if (!m_settings.caFile.isEmpty())
        addOption(options, "ca_file", m_settings.caFile.toUtf8());
    addOption(options, "protocol_whitelist", "https,tls,tcp,crypto");
    // FFmpeg takes this in microseconds: 10000 ms become 10000000.
    addOption(options, "rw_timeout", QByteArray::number(qint64(m_settings.readTimeoutMs) * 1000));
}

int SecureMediaInput::interruptCallback(void* opaque)
{
    auto* self = static_cast<SecureMediaInput*>(opaque);
    return self && self->m_settings.interrupted && self->m_settings.interrupted() ? 1 : 0;
}

int SecureMediaInput::ioOpen(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
{
    auto* self = static_cast<SecureMediaInput*>(s ? s->opaque : nullptr);
    if (!self || !self->m_defaultIoOpen)
        return AVERROR(EPERM);
    if (!isAllowedUrl(url)) {
        qWarning().noquote() << "SecureMediaInput: refused to open" << loggableUrl(QString::fromUtf8(url));
        self->m_refused = true;
        return AVERROR(EPERM);
    }
    AVDictionary* local = nullptr;
    // Without a dictionary from the caller the options go into a local one, freed below; the
    // caller's own stays the caller's to free.
    AVDictionary** opts = options ? options : &local;
    self->addSecurityOptions(opts);
    const int result = self->m_defaultIoOpen(s, pb, url, flags, opts);
    av_dict_free(&local);
    return result;
}

int SecureMediaInput::open(const QString& url, const Settings& settings)
{
    close();
    installLogFilter();
    m_settings = settings;
    m_refused = false;
    const QByteArray utf8 = url.toUtf8();
    if (!isAllowedUrl(utf8.constData()) || utf8.startsWith("crypto"))
        return AVERROR(EPERM);
    m_context = avformat_alloc_context();
    if (!m_context)
        return AVERROR(ENOMEM);
    m_context->opaque = this;
    m_context->interrupt_callback.callback = &SecureMediaInput::interruptCallback;
    m_context->interrupt_callback.opaque = this;
    // Saved before it is replaced; ioOpen() refuses to work without it.
    m_defaultIoOpen = m_context->io_open;
    m_context->io_open = &SecureMediaInput::ioOpen;

    AVDictionary* options = nullptr;
    addSecurityOptions(&options);
    // HLS: from the first segment of the playlist, and an end after three
    // reloads that bring nothing new.
    addOption(&options, "live_start_index", "0");
    addOption(&options, "m3u8_hold_counters", "3");
    const int result = avformat_open_input(&m_context, utf8.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result < 0)
        m_context = nullptr; // freed by avformat_open_input
    return result;
}

void SecureMediaInput::close()
{
    if (m_context)
        avformat_close_input(&m_context);
    m_context = nullptr;
}
