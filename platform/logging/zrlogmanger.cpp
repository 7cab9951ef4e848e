#include "zrlogmanger.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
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

// Local time with milliseconds, "2026-01-31 12:34:56.789". The date and
// time of day are formatted once per second per thread (localtime_r takes a
// process-wide lock).
void appendTime(std::string& out)
{
    thread_local time_t t_second = -1;
    thread_local char t_prefix[24];
    thread_local int t_prefixLen = 0;
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    if (ts.tv_sec != t_second) {
        tm local;
        localtime_r(&ts.tv_sec, &local);
        t_prefixLen = std::snprintf(t_prefix, sizeof t_prefix, "%04d-%02d-%02d %02d:%02d:%02d.",
                                    local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                    local.tm_hour, local.tm_min, local.tm_sec);
        if (t_prefixLen < 0 || t_prefixLen >= int(sizeof t_prefix))
            t_prefixLen = 0;
        t_second = ts.tv_sec;
    }
    out.append(t_prefix, std::size_t(t_prefixLen));
    const int ms = int(ts.tv_nsec / 1000000);
    out.push_back(char('0' + ms / 100));
    out.push_back(char('0' + ms / 10 % 10));
    out.push_back(char('0' + ms % 10));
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
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_sleepers;
        m_idle.wait(lock, [this] { return !m_writing.load(); });
        --m_sleepers;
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
        closeFile();
        ok = openFile();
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
    std::unique_lock<std::mutex> lock(m_mutex);
    // Lines already handed in are written first.
    ++m_sleepers;
    m_idle.wait(lock, [this] { return !m_writing.load() && m_pending.empty(); });
    --m_sleepers;
    m_active = false;
    closeFile();
}

QString ZRLogManger::currentLogFilePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return QFile::decodeName(QByteArray(m_paths[0].c_str()));
}

bool ZRLogManger::openFile()
{
    m_fd = ::open(m_paths[0].c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_size = 0;
        return false;
    }
    struct stat st;
    m_size = ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
    return true;
}

void ZRLogManger::closeFile()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void ZRLogManger::rotate()
{
    closeFile();
    ::unlink(m_paths[kMaxOldFiles].c_str());
    for (int i = kMaxOldFiles - 1; i >= 0; --i)
        ::rename(m_paths[i].c_str(), m_paths[i + 1].c_str());
    openFile();
}

namespace {

void writeAll(int fd, const char* data, std::size_t len)
{
    while (len > 0) {
        const ssize_t n = ::write(fd, data, len);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        data += n;
        len -= std::size_t(n);
    }
}

} // namespace

void ZRLogManger::writeBatch(const std::string& batch, qint64 maxSize, bool terminal)
{
    if (terminal) {
        writeAll(STDERR_FILENO, batch.data(), batch.size());
    }
    if (m_fd < 0 && m_size == 0)
        return;
    // Whole lines only; a new file starts before the line that would pass
    // the limit.
    std::size_t pos = 0;
    while (pos < batch.size()) {
        std::size_t end = pos;
        qint64 size = m_size;
        while (end < batch.size()) {
            std::size_t next = batch.find('\n', end);
            next = next == std::string::npos ? batch.size() : next + 1;
            const qint64 len = qint64(next - end);
            if (maxSize > 0 && size > 0 && size + len > maxSize)
                break;
            size += len;
            end = next;
        }
        if (end == pos) {
            rotate();
            continue; // the file is empty now, so the next line fits or goes alone
        }
        if (m_fd >= 0)
            writeAll(m_fd, batch.data() + pos, end - pos);
        m_size = size;
        pos = end;
    }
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
        writeAll(STDERR_FILENO, line.data(), line.size());
        return;
    }
    t_inHandler = true;
    commit(line);
    t_inHandler = false;
}

void ZRLogManger::commit(const std::string& line)
{
    // Group commit: the caller's line joins the pending ones; whoever finds no
    // writer at work writes everything pending in one go, outside the lock.
    // Each caller returns once its own line is in the file, so a line is never
    // lost by a crash after its call, and no caller writes more than one batch
    // for others. The pending text is bounded by one line per waiting thread.
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_active) {
        lock.unlock();
        writeAll(STDERR_FILENO, line.data(), line.size());
        return;
    }
    m_pending += line;
    const quint64 mine = ++m_queued;
    while (m_written.load(std::memory_order_relaxed) < mine) {
        if (m_writing.load(std::memory_order_relaxed)) {
            // A batch takes microseconds: watch for it before going to sleep.
            lock.unlock();
            for (int i = 0; i < 4000; ++i) {
                if (m_written.load(std::memory_order_acquire) >= mine
                    || !m_writing.load(std::memory_order_acquire))
                    break;
                if (i % 64 == 63)
                    std::this_thread::yield();
            }
            lock.lock();
            if (m_written.load(std::memory_order_relaxed) < mine && m_writing.load(std::memory_order_relaxed)) {
                ++m_sleepers;
                m_idle.wait(lock);
                --m_sleepers;
            }
            continue;
        }
        m_writing.store(true, std::memory_order_relaxed);
        std::string batch;
        batch.swap(m_pending);
        const quint64 upTo = m_queued;
        const qint64 maxSize = m_maxSize;
        const bool terminal = m_terminal;
        lock.unlock();
        writeBatch(batch, maxSize, terminal);
        lock.lock();
        m_written.store(upTo, std::memory_order_release);
        m_writing.store(false, std::memory_order_release);
        if (m_sleepers > 0)
            m_idle.notify_all();
        // Keep the buffer's capacity for the next batch.
        if (m_pending.empty()) {
            batch.clear();
            m_pending.swap(batch);
        }
    }
}
