#pragma once
// Test controls of the P2P stand-in. Not part of the SDK surface.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The next `count` calls of the named function (e.g. "IOTC_Initialize2")
// return `result` without doing anything.
void p2ptest_fail_next(const char* function, int result, int count);
// Forgets every pending failure.
void p2ptest_clear_failures(void);

typedef struct P2PTestCounters
{
    uint32_t cbSize;            // sizeof(P2PTestCounters)
    int32_t sessions;           // session ids handed out and not closed
    int32_t channels;           // channels reserved by IOTC_Session_Get_Free_Channel
    int32_t avClients;          // AV client indexes not stopped (also starting ones)
    int32_t avServers;          // AV server indexes not stopped (also starting ones)
    int32_t links;              // open TCP links, both sides
    int32_t threads;            // running transport threads, both sides
    int32_t deviceSessions;     // sessions held by device servers
    int32_t deviceServers;      // listening device servers
    int64_t queueDrops;         // items dropped from full queues since the last reset (not a handle)
} P2PTestCounters;

int p2ptest_counters(P2PTestCounters* counters);
// Sum of every open handle of the counters (queue drops excluded).
int p2ptest_open_handles(void);

// Keep-alive of new links: ping interval and silence limit (defaults 1000 / 5000 ms).
void p2ptest_set_keepalive(int pingMs, int limitMs);
// Connect time-out (default 60000 ms).
void p2ptest_set_connect_timeout(int ms);
// Session and AV index limits (defaults 256 / 200; 0 keeps the value).
void p2ptest_set_limits(int maxSessions, int maxIndexes);
// Breaks the session's link as a network fault would.
int p2ptest_break_link(int sessionId);
// Directory file used instead of $P2P_DIRECTORY_FILE (null: the variable again).
void p2ptest_set_directory_file(const char* path);
// Back to every default, failures and drop count cleared.
void p2ptest_reset(void);

#ifdef __cplusplus
}
#endif
