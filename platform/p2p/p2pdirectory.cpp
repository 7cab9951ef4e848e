/*
 * Keeps a text file that maps device UIDs to a loopback host and port, one entry per line.
 * lookupDirectory reads it without taking the lock and relies on rewrite swapping the file by
 * rename, so a reader sees either the old content or the new. addDirectoryEntries and
 * removeDirectoryEntries differ in the line filter they pass to rewrite, which holds the lock from
 * reading to renaming so that concurrent updates don't lose each other's lines.
 */
#include "p2pcore.h"
#include "p2papi.h"
#include "p2pdevice.h"

#include <arpa/inet.h>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace p2pcore {

// Accepts 1 to 64 printable ASCII bytes, 0x21 to 0x7e. Spaces are excluded because directory lines
// are split on whitespace, so a UID with a space could not be found again.
bool validUid(const char* uid)
{
    if (!uid)
        return false;
    const size_t n = std::strlen(uid);
    if (n < 1 || n > 64)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(uid[i]);
        if (c <= 0x20 || c >= 0x7f)
            return false;
    }
    return true;
}

int lookupDirectory(const std::string& uid, std::string* host, int* port)
{
    const std::string path = directoryFile();
    if (path.empty())
        return P2P_ER_UNKNOWN_UID;
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return P2P_ER_UNKNOWN_UID;
    // A file that group or others may write is refused as a whole, before any line is read.
    // rewrite sets mode 0644, which passes this test.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return P2P_ER_DIRECTORY_REFUSED;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string u, h;
        long p = -1;
        if (!(ls >> u) || u.empty() || u[0] == '#')
            continue;
        if (u != uid)
            continue;
        // The first line with the UID decides. If it is malformed the lookup fails here and later
        // lines for the same UID aren't tried; port 65535 passes, 65536 is refused.
        if (!(ls >> h >> p) || p <= 0 || p > 65535)
            return P2P_ER_DIRECTORY_REFUSED;
        in_addr a{};
        // inet_pton takes numeric IPv4 only, so no name is ever resolved. The top octet in host
        // order must be 127; host and port are written only after this check.
        if (::inet_pton(AF_INET, h.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127)
            return P2P_ER_DIRECTORY_REFUSED;
        *host = h;
        *port = static_cast<int>(p);
        return 0;
    }
    return P2P_ER_UNKNOWN_UID;
}

} // namespace p2pcore

namespace p2pdevice {

namespace {
// Runs `change` on the lines of the file under its lock file, then writes a
// temporary file and renames it over the old one.
bool rewrite(const std::string& path, const std::function<void(std::vector<std::string>&)>& change,
             std::string* error)
{
    // The lock sits on a separate file because the rename below replaces the data file itself, and
    // a lock held on the old one would not stop the next writer.
    const std::string lockPath = path + ".lock";
    const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0 || ::flock(lockFd, LOCK_EX) != 0) {
        if (error)
            *error = "cannot lock " + lockPath;
        if (lockFd >= 0)
            ::close(lockFd);
        return false;
    }
    // A missing file simply gives no lines, so the first addition creates it. Blank lines are
    // dropped on the way.
    std::vector<std::string> lines;
    {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty())
                lines.push_back(line);
    }
    change(lines);
    const std::string tmp = path + ".tmp" + std::to_string(::getpid());
    bool ok = false;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        ::fchmod(fd, 0644);
        std::string text;
        for (const auto& l : lines)
            text += l + "\n";
        // A short write counts as a failure, so a truncated list never replaces the old file.
        ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // The data is flushed before the rename, so the new name does not point at content that is
        // still unwritten.
        ok = ::fsync(fd) == 0 && ok;
        ::close(fd);
        ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
        if (!ok)
            ::unlink(tmp.c_str());
    }
    if (!ok && error)
        *error = "cannot write " + path;
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return ok;
}

std::string firstWord(const std::string& line)
{
    std::istringstream ls(line);
    std::string w;
    ls >> w;
    return w;
}
} // namespace

// Drops the old lines of the given UIDs, then appends one new line for each, so a UID that moves
// from port 5000 to 6000 ends up with just the 6000 entry. Comments and other UIDs keep their
// order.
bool addDirectoryEntries(const std::string& path, const std::vector<std::string>& uids, const std::string& host,
                         int port, std::string* error)
{
    return rewrite(path,
                   [&](std::vector<std::string>& lines) {
                       std::vector<std::string> kept;
                       for (const auto& l : lines) {
                           const std::string w = firstWord(l);
                           bool replaced = false;
                           for (const auto& u : uids)
                               replaced = replaced || u == w;
                           if (!replaced)
                               kept.push_back(l);
                       }
                       for (const auto& u : uids)
                           kept.push_back(u + " " + host + " " + std::to_string(port));
                       lines.swap(kept);
                   },
                   error);
}

bool removeDirectoryEntries(const std::string& path, const std::vector<std::string>& uids, int port,
                            std::string* error)
{
    return rewrite(path,
                   [&](std::vector<std::string>& lines) {
                       std::vector<std::string> kept;
                       for (const auto& l : lines) {
                           std::istringstream ls(l);
                           std::string u, h;
                           int p = 0;
                           ls >> u >> h >> p;
                           // UID and port must both match. If a UID was registered again on port
                           // 6000, removing it with port 5000 leaves the newer line in place; the
                           // host isn't compared.
                           bool ours = false;
                           for (const auto& x : uids)
                               ours = ours || (x == u && p == port);
                           if (!ours)
                               kept.push_back(l);
                       }
                       lines.swap(kept);
                   },
                   error);
}

} // namespace p2pdevice
