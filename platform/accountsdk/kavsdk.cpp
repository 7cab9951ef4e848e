#include "kavsdk.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "kavsdkcore.h"

namespace kavsdkcore {

namespace {
// Lets the callback thread of one generation end: joins it once it has
// ended, within the limit, or leaves it running when a callback takes longer.
void finishWorker(State& s, std::thread thread, const std::shared_ptr<bool>& finished)
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id()) {
        thread.detach(); // Close from inside a callback: the thread ends after it
        return;
    }
    bool ended = false;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        ended = s.workerEnded.wait_for(lock, std::chrono::seconds(2), [&] { return *finished; });
    }
    if (ended) {
        thread.join();
    } else {
        qWarning("KavSdk: a login callback still runs after 2 s; its thread is left to end on its own");
        thread.detach();
    }
}
} // namespace

State::~State()
{
    std::thread stale;
    std::shared_ptr<bool> finished;
    {
        std::lock_guard<std::mutex> lock(mutex);
        ++workerGeneration;
        pending = PendingCallback();
        stale = std::move(worker);
        finished = std::move(workerFinished);
    }
    wake.notify_all();
    finishWorker(*this, std::move(stale), finished);
}

State& state()
{
    static State s;
    return s;
}

namespace {

// Upper bound of an account file; anything larger is refused.
constexpr qint64 kMaxAccountFileBytes = 64 * 1024;

std::string textOf(const char* text)
{
    return text ? std::string(text) : std::string();
}

// Called with the mutex held.
void noteRealm(State& s, const char* realm)
{
    s.lastRealm = textOf(realm);
}

// Called with the mutex held.
bool isOurRealm(const State& s, const char* realm)
{
    return s.initialised && realm && s.realm == realm;
}

// The account of $KAVSDK_ACCOUNT_FILE; not configured when the variable is
// unset or the file unusable (with a warning). Reads no secret into a log.
KavSdkTestControl::Account readAccountFile()
{
    KavSdkTestControl::Account account;
    account.configured = false;
    const QByteArray path = qgetenv("KAVSDK_ACCOUNT_FILE");
    if (path.isEmpty())
        return account;
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxAccountFileBytes) {
        qWarning().noquote() << "KavSdk: account file unreadable:" << file.fileName();
        return account;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject o = doc.object();
    const QString userName = o.value(QStringLiteral("user_name")).toString();
    const QString ticket = o.value(QStringLiteral("ticket")).toString();
    if (error.error != QJsonParseError::NoError || !doc.isObject() || userName.isEmpty() || ticket.isEmpty()) {
        qWarning().noquote() << "KavSdk: account file needs a JSON object with \"user_name\" and \"ticket\":"
                             << file.fileName();
        return account;
    }
    account.configured = true;
    account.userName = userName.toStdString();
    account.ticket = ticket.toStdString();
    account.online = o.value(QStringLiteral("online")).toBool(false);
    account.callbackDelayMs = qMax(0, o.value(QStringLiteral("callback_delay_ms")).toInt(0));
    return account;
}

// The callback thread: waits for the scheduled callback or the stop.
void runWorker(std::uint64_t generation, std::shared_ptr<bool> finished)
{
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        if (generation != s.workerGeneration) {
            *finished = true;
            s.workerEnded.notify_all();
            return;
        }
        if (!s.pending.active) {
            s.wake.wait(lock);
            continue;
        }
        if (Clock::now() < s.pending.due) {
            s.wake.wait_until(lock, s.pending.due);
            continue;
        }
        PendingCallback job = s.pending;
        s.pending = PendingCallback();
        if (job.status == 1) {
            s.online = true;
            s.sessionTicket = job.data;
            s.sessionUserName = s.account.userName;
        } else {
            s.lastError = job.errorText;
        }
        const KavSdk::RegisterCallbackFn info = s.registerCallback;
        lock.unlock();
        if (info && !job.registerText.empty())
            info(job.registerText.c_str());
        if (job.callback)
            job.callback(job.data.c_str(), job.status);
        lock.lock();
        ++s.counters.callbacks;
    }
}

// Called with the mutex held.
void startWorker(State& s)
{
    if (s.worker.joinable())
        return;
    s.workerFinished = std::make_shared<bool>(false);
    s.worker = std::thread(runWorker, s.workerGeneration, s.workerFinished);
}

// Runs the caller's event loop for ms (the SDK's sign-in window would be up
// that long). No lock held.
void block(int ms)
{
    if (ms <= 0)
        return;
    if (!QCoreApplication::instance()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

thread_local std::string t_ticket;
thread_local std::string t_userName;
thread_local std::string t_lastError;

} // namespace

void closeSdk()
{
    State& s = state();
    std::thread worker;
    std::shared_ptr<bool> finished;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.pending = PendingCallback();
        ++s.workerGeneration;
        s.initialised = false;
        s.initCallback = nullptr;
        ++s.closeCount;
        worker = std::move(s.worker);
        finished = std::move(s.workerFinished);
    }
    s.wake.notify_all();
    finishWorker(s, std::move(worker), finished);
}

} // namespace kavsdkcore

using namespace kavsdkcore;

int KavSdk::RegisterCallback(RegisterCallbackFn callback)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.counters.registerCallback;
    s.registerCallback = callback;
    return eOk;
}

int KavSdk::Init(const char* realm, LoginCallback callback, int, int)
{
    State& s = state();
    bool fromFile = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.counters.init;
        noteRealm(s, realm);
        if (!realm || !*realm)
            return eInvalidArgument;
        if (s.script.initResult != 0)
            return s.script.initResult;
        fromFile = !s.accountOverride;
    }
    // The file is read without the lock.
    const KavSdkTestControl::Account fileAccount = fromFile ? readAccountFile() : KavSdkTestControl::Account();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.account = fromFile ? fileAccount : s.overrideAccount;
    if (!s.account.configured || s.account.userName.empty() || s.account.ticket.empty())
        s.account.configured = false;
    s.realm = realm;
    s.initCallback = callback;
    s.initialised = true;
    s.online = s.account.configured && s.account.online;
    s.sessionTicket = s.online ? s.account.ticket : std::string();
    s.sessionUserName = s.online ? s.account.userName : std::string();
    s.lastError.clear();
    startWorker(s);
    return eOk;
}

int KavSdk::GetLoginStatus(const char* realm)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.counters.getLoginStatus;
    noteRealm(s, realm);
    return isOurRealm(s, realm) && s.online ? 1 : 0;
}

const char* KavSdk::GetST(const char* realm, int)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.counters.getST;
    noteRealm(s, realm);
    t_ticket = isOurRealm(s, realm) && s.online ? s.sessionTicket : std::string();
    return t_ticket.c_str();
}

const char* KavSdk::GetKavUserName(const char* realm)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.counters.getKavUserName;
    noteRealm(s, realm);
    t_userName = isOurRealm(s, realm) && s.online ? s.sessionUserName : std::string();
    return t_userName.c_str();
}

int KavSdk::Login(const char* realm, int, LoginCallback callback, int)
{
    State& s = state();
    int blockMs = 0;
    std::uint64_t closeCount = 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.counters.login;
        noteRealm(s, realm);
        if (!realm || !*realm) {
            s.lastError = "realm错误";
            return eInvalidArgument;
        }
        if (!isOurRealm(s, realm)) {
            s.lastError = "SDK未初始化";
            return eNotInitialised;
        }
        if (s.loginRunning || s.pending.active) {
            s.lastError = "登录进行中";
            return eLoginPending;
        }
        if (!s.account.configured) {
            s.lastError = "登录失败";
            return eNoAccount;
        }
        if (s.script.loginResult != 0) {
            s.lastError = s.script.loginErrorText;
            return s.script.loginResult;
        }
        s.loginRunning = true;
        blockMs = s.script.loginBlockMs;
        closeCount = s.closeCount;
    }
    block(blockMs);
    bool scheduled = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.loginRunning = false;
        if (s.closeCount != closeCount || !s.initialised) {
            s.lastError = "SDK已关闭";
            return eClosed;
        }
        const KavSdkTestControl::Script& script = s.script;
        PendingCallback job;
        job.active = true;
        job.callback = callback ? callback : s.initCallback;
        job.status = script.scriptedCallback ? script.callbackStatus : 1;
        job.data = script.scriptedCallback ? script.callbackData : s.account.ticket;
        job.errorText = script.callbackErrorText;
        job.registerText = script.registerText;
        const int delay = script.callbackDelayMs >= 0 ? script.callbackDelayMs : s.account.callbackDelayMs;
        job.due = Clock::now() + std::chrono::milliseconds(delay);
        s.pending = job;
        scheduled = true;
    }
    if (scheduled)
        s.wake.notify_all();
    return eOk;
}

const char* KavSdk::GetKavLastError()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.counters.getKavLastError;
    t_lastError = s.lastError;
    return t_lastError.c_str();
}

int KavSdk::Logout(const char* realm, int)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    ++s.counters.logout;
    noteRealm(s, realm);
    if (!isOurRealm(s, realm))
        return eNotInitialised;
    if (s.script.logoutResult != 0)
        return s.script.logoutResult;
    s.online = false;
    s.sessionTicket.clear();
    s.sessionUserName.clear();
    return eOk;
}

int KavSdk::Close(const char* realm)
{
    State& s = state();
    bool known = false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        ++s.counters.close;
        noteRealm(s, realm);
        known = isOurRealm(s, realm);
    }
    if (!known)
        return eNotInitialised;
    closeSdk();
    return eOk;
}
