#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <mutex>
#include <string>

// The program's logging wrapper: takes over Qt's message handler and writes
// one flushed line per message (time, level, file:line, function, text) into
// <dir>/<base>.log, rotating to <base>.1.log ... <base>.5.log at the size limit.
// Thread-safe.
class ZRLogManger
{
public:
    // Number of rotated files kept beside the current one.
    static constexpr int kMaxOldFiles = 5;

    static ZRLogManger* instance();

    void setLogDirPath(const QString& dir, const QString& baseName);
    // A limit of 0 or less switches rotation off.
    void setMaxLogFileSize(qint64 bytes);
    void setEnableShowInTerminal(bool show);
    // Installs the message handler with the options set so far. The folder is
    // created when missing. Returns false when the file cannot be opened
    // (messages then still reach the terminal when that is enabled).
    bool activateAllOptions();
    // Puts back the handler that was installed before and closes the file.
    void deactivate();

    QString currentLogFilePath() const;

    // Writes one message as one line. Called from any thread.
    void write(QtMsgType type, const QMessageLogContext& context, const QString& text);

private:
    ZRLogManger();
    ZRLogManger(const ZRLogManger&) = delete;
    ZRLogManger& operator=(const ZRLogManger&) = delete;

    static void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
    // Both expect m_mutex held.
    bool openFileLocked();
    void rotateLocked();

    mutable std::mutex m_mutex;
    QString m_dir;
    QString m_baseName = QStringLiteral("logFile");
    qint64 m_maxSize = 5 * 1024 * 1024;
    bool m_terminal = false;
    bool m_active = false;
    QtMessageHandler m_previousHandler = nullptr;
    std::FILE* m_file = nullptr;
    qint64 m_size = 0;
    // Encoded file names: [0] is <base>.log, [i] is <base>.i.log.
    std::string m_paths[kMaxOldFiles + 1];
};
