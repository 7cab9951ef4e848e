#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

// The program's logging wrapper: takes over Qt's message handler and writes
// one flushed line per message (time, level, file:line, function, text) into
// <dir>/<base>.log, rotating to <base>.1.log ... <base>.5.log at the size limit.
// Thread-safe: a call returns once its line is written and flushed (to the
// operating system; no user-space buffering).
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
    void commit(const std::string& line);
    // The file members below belong to the thread that set m_writing, or to
    // whoever holds m_mutex while no one writes.
    bool openFile();
    void closeFile();
    void rotate();
    void writeBatch(const std::string& batch, qint64 maxSize, bool terminal);

    mutable std::mutex m_mutex;
    std::condition_variable m_idle; // a batch was written
    QString m_dir;
    QString m_baseName = QStringLiteral("logFile");
    qint64 m_maxSize = 5 * 1024 * 1024;
    bool m_terminal = false;
    bool m_active = false;
    QtMessageHandler m_previousHandler = nullptr;
    std::string m_pending;   // lines handed in, not yet written
    quint64 m_queued = 0;    // lines handed in so far
    std::atomic<quint64> m_written{0}; // lines written so far
    std::atomic<bool> m_writing{false}; // a thread is writing a batch
    int m_sleepers = 0;      // threads waiting on m_idle
    int m_fd = -1;
    qint64 m_size = 0;
    // Encoded file names: [0] is <base>.log, [i] is <base>.i.log.
    std::string m_paths[kMaxOldFiles + 1];
};
