/*
 * Implements the set-up, tear-down and log calls of the C API on top of a few globals guarded by
 * g_mutex. Each of these calls first asks takeFailure whether a test has armed a failure under its
 * name and, if so, returns that result without doing its work.
 */
#include "p2papi.h"
#include "p2ptestcontrol.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace {
std::mutex g_mutex;
std::map<std::string, std::pair<int, int>> g_failures; // function -> (result, count)
int g_maxChannels = 0;
bool g_iotcUp = false;

// Uses up one armed failure. After p2ptest_fail_next("avInitialize", -5, 2) two calls return -5,
// the entry is erased and the third call runs normally.
bool takeFailure(const char* function, int* result)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_failures.find(function);
    if (it == g_failures.end() || it->second.second <= 0)
        return false;
    *result = it->second.first;
    if (--it->second.second == 0)
        g_failures.erase(it);
    return true;
}

int writeLogAttr(const char* function, const P2PLogAttr* attr, const char* module)
{
    int failed = 0;
    if (takeFailure(function, &failed))
        return failed;
    // cbSize must equal the size this build knows, so a caller compiled with another struct layout
    // is turned away before the other fields are read.
    if (!attr || attr->cbSize != sizeof(P2PLogAttr) || !attr->path || !*attr->path)
        return P2P_ER_INVALID_ARG;
    // The SDK keeps its own log; the folder must exist.
    std::string path(attr->path);
    // For "logs/av.log" this creates "logs". Only the last folder level is made, and the mkdir
    // result is ignored because the folder may already exist; fopen decides whether the path is
    // usable.
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    FILE* f = std::fopen(attr->path, "a");
    if (!f)
        return P2P_ER_INVALID_ARG;
    std::fprintf(f, "[%s] log started, level %u, max %lld bytes, %d file(s)\n", module, attr->logLevel,
                 static_cast<long long>(attr->maxFileSize), attr->maxFileCount);
    std::fclose(f);
    return 0;
}
}

extern "C" {

void p2ptest_fail_next(const char* function, int result, int count)
{
    if (!function)
        return;
    std::lock_guard<std::mutex> lock(g_mutex);
    // A new call replaces what was armed for that function instead of adding to it. A count of
    // zero or less arms nothing, since takeFailure needs a positive one.
    g_failures[function] = {result, count};
}

void p2ptest_clear_failures(void)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_failures.clear();
}

int avInitialize(int maxChannelNum)
{
    int failed = 0;
    // takeFailure locks g_mutex itself and the mutex isn't recursive, so it has to run before the
    // lock below is taken.
    if (takeFailure("avInitialize", &failed))
        return failed;
    if (maxChannelNum <= 0)
        return AV_ER_INVALID_ARG;
    std::lock_guard<std::mutex> lock(g_mutex);
    // The larger of several calls holds.
    if (maxChannelNum > g_maxChannels)
        g_maxChannels = maxChannelNum;
    // Returns the limit in force, not the argument: after avInitialize(8), avInitialize(4) still
    // returns 8.
    return g_maxChannels;
}

int avDeInitialize(void)
{
    int failed = 0;
    if (takeFailure("avDeInitialize", &failed))
        return failed;
    // Calls aren't counted: one avDeInitialize resets the limit however many times avInitialize
    // ran.
    std::lock_guard<std::mutex> lock(g_mutex);
    g_maxChannels = 0;
    return 0;
}

int IOTC_Initialize2(unsigned short udpPort)
{
    (void)udpPort;
    int failed = 0;
    if (takeFailure("IOTC_Initialize2", &failed))
        return failed;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_iotcUp = true;
    return 0;
}

int IOTC_DeInitialize(void)
{
    int failed = 0;
    if (takeFailure("IOTC_DeInitialize", &failed))
        return failed;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_iotcUp = false;
    return 0;
}

int AV_Set_Log_Attr(const P2PLogAttr* attr) { return writeLogAttr("AV_Set_Log_Attr", attr, "AV"); }
int IOTC_Set_Log_Attr(const P2PLogAttr* attr) { return writeLogAttr("IOTC_Set_Log_Attr", attr, "IOTC"); }
int TUTK_Set_Log_Attr(const P2PLogAttr* attr) { return writeLogAttr("TUTK_Set_Log_Attr", attr, "TUTK"); }

} // extern "C"
