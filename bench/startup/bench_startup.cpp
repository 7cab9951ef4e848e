// Start-up time as a window manager sees it: from exec to the MapNotify of the
// program's main window on the root window of a private Xvfb, for the client
// and for a bare QQuickWidget program showing a trivial page. Runs alternate
// between the two; the medians and their ratio are printed.
//   bench_startup [runs]      (default 7)
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr double kTarget = 1.3;
constexpr int kMapTimeoutMs = 60000;

// The monotonic clock does not jump when the system time is set. One value means nothing alone,
// only differences count; 2 s and 500000000 ns give 2500.0 ms.
double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// Waits for a child to end; kills it after `ms`.
void reap(pid_t pid, int ms)
{
    // waitpid() has no time-out of its own, so it is polled every 5 ms. SIGKILL cannot be caught,
    // so the blocking wait after it ends and leaves no zombie.
    const double end = nowMs() + ms;
    while (nowMs() < end) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(5000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// True once the child has ended; it stays a zombie for reap().
bool hasEnded(pid_t pid)
{
    // With WNOHANG, waitid() also returns 0 for a child that still runs; the zeroed si_pid tells
    // the two cases apart. WNOWAIT keeps the zombie, so the pid cannot go to another process
    // before runOnce() signals and reaps it.
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// A private X server at 96 dpi; the display number comes back through -displayfd.
class XServer
{
public:
    // False when the pipe fails, when Xvfb ends or cannot be executed, or when no complete line
    // has come within 15 s. The destructor also stops a server that started but gave no number in
    // time.
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1040x24", "-dpi", "96",
                     "-nolisten", "tcp", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        std::string text;
        // The parent has closed its copy of the write end, so a server that dies shows as end of
        // file at once instead of after the full 15 s.
        pollfd p{fds[0], POLLIN, 0};
        const double end = nowMs() + 15000;
        // The number may come in pieces: "9" and then "9\n" are joined and give ":99". A piece
        // without its newline is refused below, since ":9" would name another server.
        while (text.find('\n') == std::string::npos && nowMs() < end) {
            if (::poll(&p, 1, 100) <= 0)
                continue;
            char buf[32];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        if (text.find('\n') == std::string::npos)
            return false;
        m_display = ":" + text.substr(0, text.find('\n'));
        return true;
    }
    ~XServer()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            reap(m_pid, 5000);
        }
    }
    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// Listens on the root window for maps of its direct children, then asks each mapped window for its
// pid and title. No window manager runs in the fresh server, so a program's top-level windows stay
// direct children of the root.
class MapWatch
{
public:
    explicit MapWatch(const std::string& display)
    {
        // xcb_connect() returns an object even when it fails, so the error has to be queried, and
        // the destructor has to disconnect in that case too.
        m_conn = xcb_connect(display.c_str(), &m_screenNumber);
        if (xcb_connection_has_error(m_conn))
            return;
        const xcb_setup_t* setup = xcb_get_setup(m_conn);
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
        for (int i = 0; i < m_screenNumber; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        // Each atom() waits for a reply and the server handles requests in order, so the event
        // mask is in force before the constructor ends.
        m_pidAtom = atom("_NET_WM_PID");
        m_nameAtom = atom("_NET_WM_NAME");
        xcb_flush(m_conn);
        m_ok = true;
    }
    ~MapWatch()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
    }
    bool ok() const { return m_ok; }

    // Drops what arrived before a run starts.
    void drain()
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn))
            std::free(e);
    }

    // Milliseconds from `t0` to the map of a top-level window of `pid` titled
    // `title`; -1 on time-out. `firstMapMs` gets the first map of any window of
    // the pid (a splash screen, for example).
    double waitForMap(pid_t pid, const std::string& title, double t0, double* firstMapMs)
    {
        *firstMapMs = -1;
        pollfd p{xcb_get_file_descriptor(m_conn), POLLIN, 0};
        const double end = t0 + kMapTimeoutMs;
        while (nowMs() < end) {
            xcb_generic_event_t* e = xcb_poll_for_event(m_conn);
            // poll() is reached with xcb's own queue empty, because events already read into that
            // queue do not make the socket readable. The 50 ms limit lets the loop notice a
            // program that ended.
            if (!e) {
                if (xcb_connection_has_error(m_conn) || hasEnded(pid))
                    return -1;
                ::poll(&p, 1, 50);
                continue;
            }
            // Taken before the property queries, so their round trips do not count.
            const double at = nowMs();
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> hold(e, &std::free);
            // The top bit marks events sent by another client; 0x93 & 0x7f is 0x13, a map notify.
            if ((e->response_type & 0x7f) != XCB_MAP_NOTIFY)
                continue;
            const xcb_window_t w = reinterpret_cast<xcb_map_notify_event_t*>(e)->window;
            if (windowPid(w) != pid)
                continue;
            if (*firstMapMs < 0)
                *firstMapMs = at - t0;
            // The title is read once, at the map, so it has to be set by then and match exactly.
            // Another window of the program, such as a splash screen, can only set *firstMapMs.
            if (windowTitle(w) == title)
                return at - t0;
        }
        return -1;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_conn, xcb_intern_atom(m_conn, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }
    std::string property(xcb_window_t w, xcb_atom_t prop, xcb_atom_t type)
    {
        // The length is in 4-byte units, so up to 4096 bytes are fetched. A window that is already
        // gone yields no reply and hence an empty string.
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(m_conn, xcb_get_property(m_conn, 0, w, prop, type, 0, 1024), nullptr);
        std::string value;
        if (r && r->type != XCB_ATOM_NONE)
            value.assign(static_cast<const char*>(xcb_get_property_value(r)),
                         static_cast<size_t>(xcb_get_property_value_length(r)));
        std::free(r);
        return value;
    }
    long windowPid(xcb_window_t w)
    {
        const std::string v = property(w, m_pidAtom, XCB_ATOM_CARDINAL);
        if (v.size() < 4)
            return -1;
        uint32_t pid = 0;
        std::memcpy(&pid, v.data(), 4);
        return static_cast<long>(pid);
    }
    std::string windowTitle(xcb_window_t w)
    {
        const std::string name = property(w, m_nameAtom, XCB_GET_PROPERTY_TYPE_ANY);
        return name.empty() ? property(w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY) : name;
    }

    xcb_connection_t* m_conn = nullptr;
    int m_screenNumber = 0;
    xcb_window_t m_root = 0;
    xcb_atom_t m_pidAtom = XCB_ATOM_NONE;
    xcb_atom_t m_nameAtom = XCB_ATOM_NONE;
    bool m_ok = false;
};

struct Program
{
    const char* label;
    std::string exe;
    std::string title;
    std::string workDir;
    std::vector<double> mapped;
    std::vector<double> firstMap;
};

// One run: exec, wait for the main window's map, then SIGTERM and reap.
bool runOnce(Program& prog, MapWatch& watch, const std::string& display, const std::string& runtimeDir,
             bool record)
{
    watch.drain();
    const double t0 = nowMs();
    const pid_t pid = ::fork();
    // The child leaves through _exit(), which neither flushes the parent's copied stdio buffers
    // nor runs its exit handlers. The parent does not read the exit code; an ended child shows as
    // "no main window".
    if (pid == 0) {
        if (::chdir(prog.workDir.c_str()) != 0)
            ::_exit(126);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, 1);
        ::dup2(devnull, 2);
        ::setenv("DISPLAY", display.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
        ::execl(prog.exe.c_str(), prog.exe.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0)
        return false;
    double first = -1;
    const double ms = watch.waitForMap(pid, prog.title, t0, &first);
    ::kill(pid, SIGTERM);
    // Waits until the program is gone, by force after 15 s, so the next run has the server to
    // itself.
    reap(pid, 15000);
    if (ms < 0) {
        std::fprintf(stderr, "bench_startup: %s: no main window (ended, or not within %d ms)\n", prog.label,
                     kMapTimeoutMs);
        return false;
    }
    if (record) {
        prog.mapped.push_back(ms);
        prog.firstMap.push_back(first);
    }
    return true;
}

// Taken by value because it gets sorted: {3, 1, 2} gives 2, {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> v)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void printRow(const Program& p)
{
    const auto [lo, hi] = std::minmax_element(p.mapped.begin(), p.mapped.end());
    std::printf("%-24s %8.0f ms   (min %4.0f, max %4.0f; first window mapped %4.0f ms)\n", p.label, median(p.mapped),
                *lo, *hi, median(p.firstMap));
}

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}
}

int main(int argc, char* argv[])
{
    // atoi() gives 0 for text that is no number, which becomes one run. At least one run is
    // needed, because printRow() dereferences the smallest and largest value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    // The client runs as a user installs it: its own program folder with the
    // executable and a settings file; the bare program runs where it was built.
    QTemporaryDir tmp;
    const QDir root(tmp.path());
    root.mkpath(QStringLiteral("prog"));
    root.mkpath(QStringLiteral("work"));
    root.mkpath(QStringLiteral("run"));
    const QString runtimeDir = root.filePath(QStringLiteral("run"));
    ::chmod(runtimeDir.toUtf8().constData(), 0700);
    const QString clientExe = root.filePath(QStringLiteral("prog/") + QFileInfo(QStringLiteral(OCL_CLIENT_EXE)).fileName());
    if (!QFile::copy(QStringLiteral(OCL_CLIENT_EXE), clientExe) ||
        !writeFile(root.filePath(QStringLiteral("prog/oclTools.ini")), "[UserSettings]\nRemberPasswd=false\n")) {
        std::fprintf(stderr, "bench_startup: cannot build the program folder in %s\n", qPrintable(tmp.path()));
        return 1;
    }

    XServer x;
    if (!x.start()) {
        std::fprintf(stderr, "bench_startup: Xvfb did not start\n");
        return 1;
    }
    // Declared after the server, so it disconnects before the server is stopped.
    MapWatch watch(x.display());
    if (!watch.ok()) {
        std::fprintf(stderr, "bench_startup: cannot connect to %s\n", x.display().c_str());
        return 1;
    }

    const std::string work = root.filePath(QStringLiteral("work")).toStdString();
    Program client{"client CorvaneOCLTools", clientExe.toStdString(), "CorvaneSentra", work, {}, {}};
    Program bare{"bare QQuickWidget", OCL_BARE_EXE, "startupbench_bare", work, {}, {}};

    // One untimed run of each fills the page cache and the folders.
    const std::string rt = runtimeDir.toStdString();
    if (!runOnce(client, watch, x.display(), rt, false) || !runOnce(bare, watch, x.display(), rt, false))
        return 1;
    // Alternating lets a slow drift of the machine hit both programs alike. A failed run ends the
    // bench without a table.
    for (int i = 0; i < runs; ++i) {
        if (!runOnce(client, watch, x.display(), rt, true) || !runOnce(bare, watch, x.display(), rt, true))
            return 1;
    }

    std::printf("start-up: exec to main window mapped (X MapNotify), median of %d runs, Xvfb 1920x1040 96 dpi\n",
                runs);
    printRow(client);
    printRow(bare);
    // 260 ms against 200 ms gives 1.30, which still meets the target. A missed target changes the
    // printed text, not the exit code.
    const double ratio = median(client.mapped) / median(bare.mapped);
    std::printf("%-24s %8.2f      (target <= %.1f%s)\n", "ratio client / bare", ratio, kTarget,
                ratio <= kTarget ? "" : ", missed");
    return 0;
}
