/*
 * Keeps the clips' bytes in memory and answers GET requests for them as whole files, byte ranges
 * or playlists whose entries are signed on the way out. load() fills the map from path to file,
 * install() then registers a handler for each path known at that time, and the handlers all end in
 * serve(). Under the mutex serve() checks the signature, copies the file entry and takes a fault;
 * it builds the answer after releasing it. Signatures come from sign() and are not withdrawn
 * again, so one stays valid as long as the object lives.
 */
#include "mediaroutes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QUrlQuery>

namespace {

// *ok tells a file that cannot be opened from an empty one, since both give an empty array.
QByteArray readFile(const QString& path, bool* ok)
{
    QFile f(path);
    *ok = f.open(QIODevice::ReadOnly);
    return *ok ? f.readAll() : QByteArray();
}

CloudSimResponse plain(int status, const QByteArray& text)
{
    CloudSimResponse r;
    r.status = status;
    r.contentType = QByteArrayLiteral("text/plain");
    r.body = text;
    return r;
}

// "bytes=a-b", "bytes=a-", "bytes=-n" against size: false when the header is not one range of that form.
bool parseRange(const QByteArray& header, qint64 size, qint64* first, qint64* last)
{
    const QByteArray h = header.trimmed();
    if (!h.startsWith("bytes="))
        return false;
    const QByteArray spec = h.mid(6).trimmed();
    const int dash = spec.indexOf('-');
    if (dash < 0 || spec.contains(','))
        return false;
    const QByteArray a = spec.left(dash).trimmed();
    const QByteArray b = spec.mid(dash + 1).trimmed();
    bool okA = true, okB = true;
    // The suffix form asks for the last n bytes. With size 1000, "bytes=-200" gives 800 to 999,
    // and "bytes=-5000" is held at 0 and gives the whole file.
    if (a.isEmpty()) {
        const qint64 n = b.toLongLong(&okB);
        if (!okB || n <= 0)
            return false;
        *first = qMax<qint64>(0, size - n);
        *last = size - 1;
        return true;
    }
    *first = a.toLongLong(&okA);
    *last = b.isEmpty() ? size - 1 : b.toLongLong(&okB);
    // A reversed range such as "bytes=500-100" is refused, while an end past the file is cut: with
    // size 1000, "bytes=900-5000" gives 900 to 999. "bytes=1000-1200" passes here with first 1000
    // and last 999, so the caller must still test first against the size.
    if (!okA || !okB || *first < 0 || *last < *first)
        return false;
    *last = qMin(*last, size - 1);
    return true;
}

} // namespace

// The files are read into a local map without the lock, and the members are replaced only at the
// end, so a failed load leaves the earlier clips in place.
bool MediaRoutes::load(const QString& dir, QString* errorText)
{
    const QDir root(dir);
    QHash<QString, File> files;
    bool ok = false;
    const QStringList names =
        root.entryList({QStringLiteral("*.mp4"), QStringLiteral("*.m4a")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        File f;
        f.localPath = root.absoluteFilePath(name);
        f.bytes = readFile(f.localPath, &ok);
        f.contentType =
            name.endsWith(QLatin1String(".m4a")) ? QByteArrayLiteral("audio/mp4") : QByteArrayLiteral("video/mp4");
        // A file that cannot be opened is left out and loading goes on; only an empty result
        // counts as a failure.
        if (ok)
            files.insert(QStringLiteral("/media/") + name, f);
    }
    const QDir hls(root.filePath(QStringLiteral("hls")));
    for (const QString& clip : hls.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QDir clipDir(hls.filePath(clip));
        // Without its playlist a clip folder is skipped whole, segments included.
        if (!clipDir.exists(QStringLiteral("index.m3u8")))
            continue;
        for (const QString& name : clipDir.entryList(QDir::Files, QDir::Name)) {
            File f;
            f.localPath = clipDir.absoluteFilePath(name);
            f.bytes = readFile(f.localPath, &ok);
            f.clip = clip;
            f.contentType = name.endsWith(QLatin1String(".m3u8")) ? QByteArrayLiteral("application/vnd.apple.mpegurl")
                                                                  : QByteArrayLiteral("video/mp2t");
            if (ok)
                files.insert(QStringLiteral("/hls/%1/%2").arg(clip, name), f);
        }
    }
    if (files.isEmpty()) {
        if (errorText)
            *errorText = QStringLiteral("%1: no clip to serve").arg(dir);
        return false;
    }
    // A missing thumb.jpg is no error; the thumbnails then have an empty body.
    const QByteArray thumb = readFile(root.filePath(QStringLiteral("thumb.jpg")), &ok);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dir = root.absolutePath();
    m_files = files;
    m_thumb = thumb;
    return true;
}

QString MediaRoutes::folder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dir;
}

// The paths are copied under the lock and the handlers set after it, so the simulator is not
// called while m_mutex is held. The simulator is remembered once, however often it is installed,
// so that addThumbnail() can reach it later.
void MediaRoutes::install(CloudSim& sim)
{
    QStringList all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_sims.contains(&sim))
            m_sims.append(&sim);
        all = m_files.keys() + m_thumbs;
    }
    for (const QString& path : all)
        sim.setHandler("GET", path, [this](const CloudSimRequest& r) { return serve(r); });
}

void MediaRoutes::uninstall(CloudSim& sim)
{
    QStringList all;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_sims.removeAll(&sim);
        all = m_files.keys() + m_thumbs;
    }
    for (const QString& path : all)
        sim.removeRoute("GET", path);
}

// Four 32-bit numbers, each padded to 8 hex digits (0x1f becomes "0000001f"), make a signature of
// 32 characters.
QString MediaRoutes::sign()
{
    QString sig;
    for (int i = 0; i < 4; ++i)
        sig += QStringLiteral("%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sigs.insert(sig);
    return sig;
}

QString MediaRoutes::pathOf(const QString& clip) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const QString media = QStringLiteral("/media/") + clip;
    if (m_files.contains(media))
        return media;
    if (clip.startsWith(QLatin1String("hls/"))) {
        const QString playlist = QLatin1Char('/') + clip + QStringLiteral("/index.m3u8");
        if (m_files.contains(playlist))
            return playlist;
    }
    return QString();
}

// Must not hold m_mutex: pathOf() and sign() each lock it, and a std::mutex locked twice by one
// thread deadlocks.
QString MediaRoutes::signedPath(const QString& clip)
{
    QString path = pathOf(clip);
    if (path.isEmpty()) // not loaded: the path it would have, which answers 404
        path = clip.startsWith(QLatin1String("hls/")) ? QLatin1Char('/') + clip + QStringLiteral("/index.m3u8")
                                                      : QStringLiteral("/media/") + clip;
    return path + QStringLiteral("?sig=") + sign();
}

// The returned path carries no signature, so the caller has to add one or serve() answers 403. A
// repeated eventId gives the same path and sets no further routes.
QString MediaRoutes::addThumbnail(const QString& eventId)
{
    const QString path = QStringLiteral("/thumb/%1.jpg").arg(eventId);
    QList<CloudSim*> sims;
    {
        // Adding the path and copying m_sims happen under one lock, as do the matching steps in
        // install(). Whichever runs second sees the other's entry, so a simulator installed at the
        // same moment still gets the route.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_thumbs.contains(path))
            return path;
        m_thumbs.append(path);
        sims = m_sims;
    }
    for (CloudSim* sim : sims)
        sim->setHandler("GET", path, [this](const CloudSimRequest& r) { return serve(r); });
    return path;
}

QStringList MediaRoutes::paths() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A QHash has no stable order, so the file paths are sorted; the thumbnails follow in the
    // order they were added.
    QStringList out = m_files.keys();
    out.sort();
    return out + m_thumbs;
}

void MediaRoutes::setFault(const QString& path, const PathFault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (fault.fault == Fault::None)
        m_faults.remove(path);
    else
        m_faults.insert(path, fault);
}

void MediaRoutes::clearFaults()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_faults.clear();
}

MediaRoutes::PathFault MediaRoutes::takeFault(const QString& path)
{
    auto it = m_faults.find(path);
    if (it == m_faults.end())
        return PathFault();
    // Copied before counting, so the request that uses up the last turn still gets the fault. With
    // times 2, the first request leaves 1, the second erases the entry and the third finds none;
    // times 0 is not counted down at all.
    const PathFault f = it.value();
    if (it->times > 0 && --it->times == 0)
        m_faults.erase(it);
    return f;
}

QString MediaRoutes::sigOf(const QString& query)
{
    return QUrlQuery(query).queryItemValue(QStringLiteral("sig"));
}

// Segment entries are signed with the signature the playlist was asked for, so a player that
// follows them passes the check in serve(). Blank lines are dropped and line ends become '\n'.
QByteArray MediaRoutes::playlist(const File& file, const QString& sig, const PathFault& fault) const
{
    QByteArray out;
    bool firstSegment = true;
    for (const QByteArray& raw : file.bytes.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (line == "#EXT-X-ENDLIST" && fault.fault == Fault::NoEndList)
            continue;
        if (line.startsWith('#')) {
            out += line + '\n';
            continue;
        }
        const QString segment = QString::fromUtf8(line);
        QString entry = segment + QStringLiteral("?sig=") + sig;
        // SegmentsAt turns "seg0.ts" of clip "av" into the base text plus "/hls/av/seg0.ts?sig=…".
        // FileEntry replaces the first segment only, with its place on disk and no signature.
        if (fault.fault == Fault::SegmentsAt)
            entry = QStringLiteral("%1/hls/%2/%3").arg(fault.text, file.clip, entry);
        else if (fault.fault == Fault::FileEntry && firstSegment)
            entry = QStringLiteral("file://") + QFileInfo(file.localPath).dir().absoluteFilePath(segment);
        firstSegment = false;
        out += entry.toUtf8() + '\n';
    }
    return out;
}

CloudSimResponse MediaRoutes::serve(const CloudSimRequest& request)
{
    const QString sig = sigOf(request.query);
    File file;
    PathFault fault;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The signature is checked before the path, so an unsigned request for an unknown file
        // gets 403 and not 404.
        if (sig.isEmpty() || !m_sigs.contains(sig))
            return plain(403, QByteArrayLiteral("forbidden"));
        if (request.path.startsWith(QLatin1String("/thumb/"))) {
            file.bytes = m_thumb;
            file.contentType = QByteArrayLiteral("image/jpeg");
        } else {
            auto it = m_files.constFind(request.path);
            if (it == m_files.constEnd())
                return plain(404, QByteArrayLiteral("not found"));
            file = it.value();
        }
        // Taken after the 403 and 404 exits, so those answers do not use up a limited fault. A 416
        // below does.
        fault = takeFault(request.path);
    }

    CloudSimResponse r;
    r.contentType = file.contentType;
    // Playlists are built anew for each request and go out whole, whatever Range says.
    if (request.path.endsWith(QLatin1String(".m3u8"))) {
        r.body = playlist(file, sig, fault);
    } else if (fault.fault == Fault::NoRange || request.header("Range").isEmpty()) {
        r.body = file.bytes;
        if (fault.fault != Fault::NoRange)
            r.headers.append(qMakePair(QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes")));
    } else {
        const qint64 size = file.bytes.size();
        qint64 first = 0, last = 0;
        if (!parseRange(request.header("Range"), size, &first, &last) || first >= size) {
            CloudSimResponse refused = plain(416, QByteArray());
            refused.headers.append(
                qMakePair(QByteArrayLiteral("Content-Range"), "bytes */" + QByteArray::number(size)));
            return refused;
        }
        r.status = 206;
        // Both ends are inclusive, hence the + 1: 900 to 999 is 100 bytes, announced as "bytes
        // 900-999/1000".
        r.body = file.bytes.mid(static_cast<int>(first), static_cast<int>(last - first + 1));
        r.headers.append(qMakePair(QByteArrayLiteral("Accept-Ranges"), QByteArrayLiteral("bytes")));
        r.headers.append(qMakePair(QByteArrayLiteral("Content-Range"), "bytes " + QByteArray::number(first) + '-'
                                                                           + QByteArray::number(last) + '/'
                                                                           + QByteArray::number(size)));
    }
    // Only these three are carried out by the simulator core; the other faults have already shaped
    // the body or headers above.
    switch (fault.fault) {
    case Fault::Stall:
        r.fault = CloudSimResponse::Fault::Stall;
        break;
    case Fault::CloseMidBody:
        r.fault = CloudSimResponse::Fault::CloseMidBody;
        break;
    case Fault::StallAfter:
        r.fault = CloudSimResponse::Fault::StallAfter;
        r.faultArg = fault.arg;
        break;
    default:
        break;
    }
    return r;
}
