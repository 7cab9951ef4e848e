#pragma once

#include <QString>

#include <atomic>
#include <functional>

struct AVFormatContext;

// Opens FFmpeg network input for the cloud player, and only over verified
// HTTPS: every open, the nested ones of an HLS playlist included, checks the
// peer's certificate and host name (against caFile when one is given,
// otherwise against the system's CAs), may use only https, tls, tcp and
// crypto, gives up after the read time-out and ends as soon as interrupted()
// returns true. Nested URLs other than https or crypto+https are refused.
//
// The only place in the program that opens FFmpeg input from a URL. Owned
// and used by one job thread.
class SecureMediaInput
{
public:
    struct Settings
    {
        QString caFile; // PEM of the trusted CAs; empty: the system's
        int readTimeoutMs = 10000;
        std::function<bool()> interrupted; // called from FFmpeg's blocking calls
    };

    SecureMediaInput();
    ~SecureMediaInput();
    SecureMediaInput(const SecureMediaInput&) = delete;
    SecureMediaInput& operator=(const SecureMediaInput&) = delete;

    // Opens the URL (UTF-8); 0, or a negative FFmpeg error code (a URL other
    // than https gives AVERROR(EPERM) without any connection).
    int open(const QString& url, const Settings& settings);
    // A nested open (an HLS entry) was refused: the playlist points
    // elsewhere than https, and the input is not to be trusted.
    bool refusedNestedOpen() const { return m_refused.load(); }
    // The opened input, null before a successful open.
    AVFormatContext* context() const { return m_context; }
    void close();

    // What may be logged of a URL: scheme://host:port/path, without user,
    // query or fragment.
    static QString loggableUrl(const QString& url);
    // The text with every URL query ("?…" up to a blank or a quote) cut out.
    static QString cutQueries(const QString& text);
    // True for https:// and crypto+https:// (case-insensitive).
    static bool isAllowedUrl(const char* url);
    // Routes FFmpeg's log to the program's log: warnings and errors only,
    // queries cut. Installed once for the process by the first open.
    static void installLogFilter();

private:
    static int ioOpen(AVFormatContext* s, struct AVIOContext** pb, const char* url, int flags,
                      struct AVDictionary** options);
    static int interruptCallback(void* opaque);
    void addSecurityOptions(struct AVDictionary** options) const;

    AVFormatContext* m_context = nullptr;
    std::atomic<bool> m_refused{false};
    Settings m_settings;
    int (*m_defaultIoOpen)(AVFormatContext*, struct AVIOContext**, const char*, int, struct AVDictionary**) = nullptr;
};
