#pragma once

#include <QString>
#include <QtGlobal>

// The program's logging wrapper: takes over Qt's message handler and writes
// one flushed line per message (time, level, file:line, function, text) into
// <dir>/<base>.log, rotating to <base>.1.log ... <base>.5.log at the size limit.
// Thread-safe.
class ZRLogManger
{
public:
    static ZRLogManger* instance();

    void setLogDirPath(const QString& dir, const QString& baseName);
    void setMaxLogFileSize(qint64 bytes);
    void setEnableShowInTerminal(bool show);
    // Installs the message handler with the options set so far.
    void activateAllOptions();
    // Restores Qt's default handler and closes the file.
    void deactivate();

    QString currentLogFilePath() const;

private:
    ZRLogManger();
};
