// Test controls: counters, settings, failure injection.
#include "p2pclient.h"
#include "p2ptestcontrol.h"

using p2pcore::counters;
using p2pcore::settings;
using namespace p2pclient;

extern "C" {

// A null name is ignored. Otherwise the name must match the text that the function passes to
// P2P_FAIL_NEXT.
void p2ptest_fail_next(const char* function, int result, int count)
{
    if (function)
        p2pcore::addFailure(function, result, count);
}

void p2ptest_clear_failures(void)
{
    p2pcore::resetFailures();
}

// Each counter is loaded on its own, so while other threads work the values need not belong to the
// same moment.
int p2ptest_counters(P2PTestCounters* c)
{
    if (!c || c->cbSize != sizeof(P2PTestCounters))
        return P2P_ER_INVALID_ARG;
    auto& k = counters();
    c->sessions = k.sessions.load();
    c->channels = k.channels.load();
    c->avClients = k.avClients.load();
    c->avServers = k.avServers.load();
    c->links = k.links.load();
    c->threads = k.threads.load();
    c->deviceSessions = k.deviceSessions.load();
    c->deviceServers = k.deviceServers.load();
    c->queueDrops = k.queueDrops.load();
    return 0;
}

// Returns 0 when nothing is left open, which makes it a quick leak check after a test.
int p2ptest_open_handles(void)
{
    auto& k = counters();
    return k.sessions + k.channels + k.avClients + k.avServers + k.links + k.threads + k.deviceSessions +
           k.deviceServers;
}

void p2ptest_set_keepalive(int pingMs, int limitMs)
{
    settings().pingMs.store(pingMs);
    settings().limitMs.store(limitMs);
}

// Read when a dial begins, so a connect already under way keeps its old deadline.
void p2ptest_set_connect_timeout(int ms)
{
    settings().connectTimeoutMs.store(ms);
}

void p2ptest_set_limits(int maxSessions, int maxIndexes)
{
    // Values below 1 leave the limit as it is, so one limit can be changed alone.
    if (maxSessions > 0)
        settings().maxSessions.store(maxSessions);
    if (maxIndexes > 0)
        settings().maxIndexes.store(maxIndexes);
}

int p2ptest_break_link(int sessionId)
{
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mutex);
    auto it = st.sessions.find(sessionId);
    // A session that has not connected yet has no link and gives the same error as an unknown id.
    if (it == st.sessions.end() || !it->second->link)
        return P2P_ER_INVALID_HANDLE;
    it->second->link->breakLink();
    return 0;
}

void p2ptest_set_directory_file(const char* path)
{
    p2pcore::setDirectoryFile(path);
}

// Leaves open sessions, links and their counters alone, so handles left over from a test still
// show.
void p2ptest_reset(void)
{
    p2pcore::resetFailures();
    p2ptest_set_keepalive(1000, 5000);
    p2ptest_set_connect_timeout(60000);
    settings().maxSessions.store(256);
    settings().maxIndexes.store(200);
    p2pcore::setDirectoryFile(nullptr);
    counters().queueDrops.store(0);
}

} // extern "C"
