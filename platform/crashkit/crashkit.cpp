#include "crashkit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Everything the handler needs is prepared here at install time; the
// handler itself only uses async-signal-safe calls.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kPathMax = 4096;
constexpr int kMaxFrames = 64;

char g_dir[kPathMax];          // dump folder with a trailing '/'
std::size_t g_dirLen = 0;
char g_logPath[kPathMax + 16]; // <dir>/crash.log
unsigned char g_entropy[16];   // fallback when /dev/urandom cannot be read
// Why std::terminate ran, filled by the terminate handler before abort().
// The exception's type only: its message may carry anything.
char g_reason[256];
std::terminate_handler g_previousTerminate = nullptr;
bool g_terminateInstalled = false;
QString g_dirName;             // for dumpDirectory(); GUI side only

std::atomic<long> g_crashingThread{0};
void* g_altStack = nullptr;

// Fixed-size text buffer with its own number formatting (no printf).
struct Text
{
    char data[1024];
    std::size_t len = 0;

    void put(const char* s)
    {
        while (*s && len < sizeof data)
            data[len++] = *s++;
    }
    void put(const char* s, std::size_t n)
    {
        for (std::size_t i = 0; i < n && len < sizeof data; ++i)
            data[len++] = s[i];
    }
    void putDec(unsigned long long v, int minDigits = 1)
    {
        char tmp[24];
        int n = 0;
        do {
            tmp[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 24);
        while (n < minDigits && n < 24)
            tmp[n++] = '0';
        while (n > 0 && len < sizeof data)
            data[len++] = tmp[--n];
    }
    void putHex(unsigned long long v, int digits)
    {
        static const char hex[] = "0123456789abcdef";
        for (int i = digits - 1; i >= 0 && len < sizeof data; --i)
            data[len++] = hex[(v >> (4 * i)) & 0xf];
    }
};

const char* signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    }
    return "signal";
}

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

// UTC "YYYY-MM-DDThh:mm:ssZ" from the epoch seconds, integer arithmetic only.
void putUtcTime(Text& t, long long secs)
{
    long long days = secs / 86400;
    long long rem = secs % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    // Civil date from a day count (proleptic Gregorian calendar).
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long year = yoe + era * 400;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    if (month <= 2)
        ++year;
    t.putDec((unsigned long long)year, 4);
    t.put("-");
    t.putDec((unsigned long long)month, 2);
    t.put("-");
    t.putDec((unsigned long long)day, 2);
    t.put("T");
    t.putDec((unsigned long long)(rem / 3600), 2);
    t.put(":");
    t.putDec((unsigned long long)(rem / 60 % 60), 2);
    t.put(":");
    t.putDec((unsigned long long)(rem % 60), 2);
    t.put("Z");
}

// A fresh version-4 GUID, "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".
void makeGuid(char out[37])
{
    unsigned char b[16];
    bool ok = false;
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        std::size_t got = 0;
        while (got < sizeof b) {
            const ssize_t n = ::read(fd, b + got, sizeof b - got);
            if (n <= 0) {
                if (n < 0 && errno == EINTR)
                    continue;
                break;
            }
            got += std::size_t(n);
        }
        ok = got == sizeof b;
        ::close(fd);
    }
    if (!ok) {
        timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        const unsigned long long mix = (unsigned long long)ts.tv_nsec * 0x9e3779b97f4a7c15ull
            ^ (unsigned long long)ts.tv_sec ^ ((unsigned long long)::getpid() << 32);
        for (int i = 0; i < 16; ++i)
            b[i] = (unsigned char)(g_entropy[i] ^ (mix >> (8 * (i % 8))));
    }
    b[6] = (unsigned char)((b[6] & 0x0f) | 0x40);
    b[8] = (unsigned char)((b[8] & 0x3f) | 0x80);
    static const char hex[] = "0123456789abcdef";
    int o = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out[o++] = '-';
        out[o++] = hex[b[i] >> 4];
        out[o++] = hex[b[i] & 0xf];
    }
    out[o] = '\0';
}

void restoreDefaultAndRaise(int sig)
{
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    // Delivered with the default action once the handler returns (a fault
    // would also repeat at the faulting instruction).
    ::raise(sig);
}

void copyText(char* out, std::size_t size, const char* a, const char* b = "")
{
    std::size_t n = 0;
    for (; *a && n + 1 < size; ++a)
        out[n++] = *a;
    for (; *b && n + 1 < size; ++b)
        out[n++] = *b;
    out[n] = '\0';
}

// Runs in normal context (not in a signal): notes the reason, then lets the
// previous handler report and abort.
[[noreturn]] void terminateHandler()
{
    if (std::type_info* type = abi::__cxa_current_exception_type()) {
        int status = -1;
        char* name = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
        copyText(g_reason, sizeof g_reason, "uncaught exception of type ",
                 status == 0 && name ? name : type->name());
        std::free(name);
    } else {
        copyText(g_reason, sizeof g_reason, "std::terminate without an exception (e.g. a pure virtual call)");
    }
    if (g_previousTerminate && g_previousTerminate != &terminateHandler)
        g_previousTerminate();
    std::abort();
}

void crashHandler(int sig, siginfo_t* info, void*)
{
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    if (!g_crashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // Crashed while writing the dump: end now.
            restoreDefaultAndRaise(sig);
            return;
        }
        // Another thread is writing its dump and will end the process.
        for (;;)
            ::pause();
    }

    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    char guid[37];
    makeGuid(guid);
    // Only a fault raised by the kernel has an address; a signal sent by a
    // process (abort(), kill) carries the sender there instead.
    const int code = info ? info->si_code : 0;
    const std::uintptr_t address = code > 0 ? std::uintptr_t(info->si_addr) : 0;

    char dumpPath[kPathMax + 48];
    std::memcpy(dumpPath, g_dir, g_dirLen);
    std::memcpy(dumpPath + g_dirLen, guid, 36);
    std::memcpy(dumpPath + g_dirLen + 36, ".dmp", 5);

    // The dump: what happened and where, never memory contents.
    const int fd = ::open(dumpPath, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        Text t;
        t.put("crash dump ");
        t.put(guid);
        t.put("\nsignal: ");
        t.putDec((unsigned long long)sig);
        t.put(" ");
        t.put(signalName(sig));
        t.put("\ncode: ");
        if (code < 0)
            t.put("-");
        t.putDec(code < 0 ? (unsigned long long)(-(long long)code) : (unsigned long long)code);
        if (code <= 0)
            t.put(" (sent)");
        t.put("\naddress: 0x");
        t.putHex(address, int(2 * sizeof address));
        t.put("\npid: ");
        t.putDec((unsigned long long)::getpid());
        t.put("\nthread: ");
        t.putDec((unsigned long long)self);
        t.put("\ntime: ");
        putUtcTime(t, now.tv_sec);
        if (g_reason[0]) {
            t.put("\nreason: ");
            t.put(g_reason);
        }
        t.put("\nbacktrace:\n");
        writeAll(fd, t.data, t.len);
        void* frames[kMaxFrames];
        const int n = ::backtrace(frames, kMaxFrames);
        ::backtrace_symbols_fd(frames, n, fd);
        ::fsync(fd);
        ::close(fd);
    }

    const int logFd = ::open(g_logPath, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (logFd >= 0) {
        Text t;
        putUtcTime(t, now.tv_sec);
        t.put(" crash signal=");
        t.putDec((unsigned long long)sig);
        t.put(" ");
        t.put(signalName(sig));
        t.put(" address=0x");
        t.putHex(address, int(2 * sizeof address));
        t.put(" pid=");
        t.putDec((unsigned long long)::getpid());
        t.put(" dump=");
        t.put(guid);
        t.put(fd >= 0 ? ".dmp\n" : ".dmp (not written)\n");
        writeAll(logFd, t.data, t.len); // one write: a whole line per crash
        ::close(logFd);
        writeAll(STDERR_FILENO, t.data, t.len);
    }

    restoreDefaultAndRaise(sig);
}

} // namespace

namespace crashkit {

bool install(const QString& dumpDir)
{
    if (dumpDir.isEmpty())
        return false;
    QString dir = dumpDir;
    if (QDir::isRelativePath(dir)) {
        const QString base = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                          : QDir::currentPath();
        dir = QDir(base).filePath(dir);
    }
    dir = QDir::cleanPath(QDir(dir).absolutePath());
    if (!QDir().mkpath(dir))
        return false;
    const QByteArray encoded = QFile::encodeName(dir);
    if (std::size_t(encoded.size()) + 64 > kPathMax)
        return false;

    // Handlers stay off while the paths change.
    struct sigaction dfl;
    std::memset(&dfl, 0, sizeof dfl);
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &dfl, nullptr);

    std::memcpy(g_dir, encoded.constData(), std::size_t(encoded.size()));
    g_dirLen = std::size_t(encoded.size());
    if (g_dirLen == 0 || g_dir[g_dirLen - 1] != '/')
        g_dir[g_dirLen++] = '/';
    g_dir[g_dirLen] = '\0';
    std::memcpy(g_logPath, g_dir, g_dirLen);
    std::memcpy(g_logPath + g_dirLen, "crash.log", 10);
    g_dirName = dir;

    if (!g_terminateInstalled) {
        g_previousTerminate = std::set_terminate(terminateHandler);
        g_terminateInstalled = true;
    }

    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(g_entropy), sizeof g_entropy / 4);

    // The first backtrace() loads the unwinder; do it now, not in the handler.
    void* warm[2];
    ::backtrace(warm, 2);

    // A stack overflow leaves no stack for the handler: give it its own.
    const std::size_t altSize = std::max<std::size_t>(SIGSTKSZ, 256 * 1024);
    if (!g_altStack)
        g_altStack = std::malloc(altSize);
    if (g_altStack) {
        stack_t ss;
        std::memset(&ss, 0, sizeof ss);
        ss.ss_sp = g_altStack;
        ss.ss_size = altSize;
        ss.ss_flags = 0;
        ::sigaltstack(&ss, nullptr);
    }

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = crashHandler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        sigaddset(&sa.sa_mask, sig);
    bool ok = true;
    for (int sig : kSignals)
        ok = ::sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}

QString dumpDirectory()
{
    return g_dirName;
}

} // namespace crashkit
