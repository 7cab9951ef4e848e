#include "zrlogmanger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set while this thread is inside the handler, so a message raised while
// writing cannot recurse into the lock.
thread_local bool t_inHandler = false;

const char* levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "Debug";
    case QtInfoMsg: return "Info";
    case QtWarningMsg: return "Warning";
    case QtCriticalMsg: return "Critical";
    case QtFatalMsg: return "Fatal";
    }
    return "Debug";
}

// "void Foo::bar(int) const" -> "Foo::bar". Keeps the text as it is when it
// does not look like a signature.
std::string shortFunctionName(const char* function)
{
    if (!function || !*function)
        return std::string();
    std::string f(function);
    // Find the parameter list: the '(' matching the last ')'.
    std::size_t close = f.rfind(')');
    if (close == std::string::npos)
        return f;
    int depth = 0;
    std::size_t open = std::string::npos;
    for (std::size_t i = close + 1; i-- > 0;) {
        if (f[i] == ')')
            ++depth;
        else if (f[i] == '(' && --depth == 0) {
            open = i;
            break;
        }
    }
    if (open == std::string::npos || open == 0)
        return f;
    const std::size_t end = open;
    // Walk back over the qualified name, skipping template arguments.
    std::size_t start = end;
    int angle = 0;
    while (start > 0) {
        char c = f[start - 1];
        if (c == '>')
            ++angle;
        else if (c == '<')
            --angle;
        else if (c == ' ' && angle <= 0)
            break;
        --start;
    }
    std::string name = f.substr(start, end - start);
    while (!name.empty() && (name[0] == '*' || name[0] == '&'))
        name.erase(0, 1);
    return name.empty() ? f : name;
}

// Local time with milliseconds, "2026-01-31 12:34:56.789".
void appendTime(std::string& out)
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local;
    localtime_r(&ts.tv_sec, &local);
    char buf[40];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                                local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                local.tm_hour, local.tm_min, local.tm_sec,
                                int(ts.tv_nsec / 1000000));
    if (n > 0)
        out.append(buf, std::size_t(n));
}

// One message is one line: line breaks inside the text are written escaped,
// trailing ones are dropped.
void appendText(std::string& out, const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    int len = utf8.size();
    while (len > 0 && (utf8[len - 1] == '\n' || utf8[len - 1] == '\r'))
        --len;
    out.reserve(out.size() + std::size_t(len));
    for (int i = 0; i < len; ++i) {
        const char c = utf8[i];
        if (c == '\n')
            out.append("\\n");
        else if (c == '\r')
            out.append("\\r");
        else
            out.push_back(c);
    }
}

} // namespace

ZRLogManger::ZRLogManger() = default;

ZRLogManger* ZRLogManger::instance()
{
    // Never destroyed: threads may still log while static objects go away.
    static ZRLogManger* const s_instance = new ZRLogManger;
    return s_instance;
}

void ZRLogManger::setLogDirPath(const QString& dir, const QString& baseName)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dir = dir;
    if (!baseName.isEmpty())
        m_baseName = baseName;
}

void ZRLogManger::setMaxLogFileSize(qint64 bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_maxSize = bytes;
}

void ZRLogManger::setEnableShowInTerminal(bool show)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_terminal = show;
}

bool ZRLogManger::activateAllOptions()
{
    bool ok;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QString dir = m_dir;
        if (dir.isEmpty()) {
            dir = QCoreApplication::instance()
                ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("log"))
                : QDir::current().filePath(QStringLiteral("log"));
        }
        QDir().mkpath(dir);
        const QDir d(dir);
        m_paths[0] = QFile::encodeName(d.absoluteFilePath(m_baseName + QStringLiteral(".log"))).toStdString();
        for (int i = 1; i <= kMaxOldFiles; ++i) {
            m_paths[i] = QFile::encodeName(
                d.absoluteFilePath(m_baseName + QLatin1Char('.') + QString::number(i) + QStringLiteral(".log")))
                .toStdString();
        }
        if (m_file) {
            std::fclose(m_file);
            m_file = nullptr;
        }
        ok = openFileLocked();
        m_active = true;
    }
    const QtMessageHandler previous = qInstallMessageHandler(&ZRLogManger::messageHandler);
    if (previous != &ZRLogManger::messageHandler) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_previousHandler = previous;
    }
    return ok;
}

void ZRLogManger::deactivate()
{
    QtMessageHandler previous;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        previous = m_previousHandler;
        m_previousHandler = nullptr;
    }
    qInstallMessageHandler(previous);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_active = false;
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
}

QString ZRLogManger::currentLogFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QFile::decodeName(QByteArray(m_paths[0].c_str()));
}

bool ZRLogManger::openFileLocked()
{
    m_file = std::fopen(m_paths[0].c_str(), "ae");
    if (!m_file) {
        m_size = 0;
        return false;
    }
    struct stat st;
    m_size = ::fstat(fileno(m_file), &st) == 0 ? qint64(st.st_size) : 0;
    return true;
}

void ZRLogManger::rotateLocked()
{
    if (m_file) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    ::unlink(m_paths[kMaxOldFiles].c_str());
    for (int i = kMaxOldFiles - 1; i >= 0; --i)
        ::rename(m_paths[i].c_str(), m_paths[i + 1].c_str());
    openFileLocked();
}

void ZRLogManger::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    instance()->write(type, context, text);
}

void ZRLogManger::write(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The line is built before taking the lock, so threads only queue for the
    // write itself.
    std::string line;
    line.reserve(std::size_t(text.size()) + 128);
    appendTime(line);
    line.append(" [");
    line.append(levelName(type));
    line.append("] ");
    if (context.file) {
        const char* file = context.file;
        if (const char* slash = std::strrchr(file, '/'))
            file = slash + 1;
        line.append(file);
        line.push_back(':');
        line.append(std::to_string(context.line));
        line.push_back(' ');
    }
    if (context.function) {
        line.append(shortFunctionName(context.function));
        line.push_back(' ');
    }
    appendText(line, text);
    line.push_back('\n');

    if (t_inHandler) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        return;
    }
    t_inHandler = true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_active) {
            if (m_maxSize > 0 && m_size > 0 && m_size + qint64(line.size()) > m_maxSize)
                rotateLocked();
            if (m_file) {
                const std::size_t written = std::fwrite(line.data(), 1, line.size(), m_file);
                std::fflush(m_file);
                m_size += qint64(written);
            }
        }
        if (m_terminal || !m_active) {
            std::fwrite(line.data(), 1, line.size(), stderr);
            std::fflush(stderr);
        }
    }
    t_inHandler = false;
}
