#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

#include "cloudsim.h"

// The media side of the cloud: the clips of a cloudclips folder as MP4 files
// with byte ranges, HLS playlists with their segments, and event thumbnails,
// each behind a signature ("sig") the simulator handed out. Every file is
// read once by load(); bodies are cut from those bytes.
// Every member function is thread-safe (one mutex).
class MediaRoutes
{
public:
    enum class Fault {
        None,
        NoRange,      // Range ignored: 200 with the whole file
        Stall,        // the core's stall
        CloseMidBody, // the core's: half the body, then close
        StallAfter,   // the head and arg body bytes, then silence
        NoEndList,    // the playlist without its end marker
        SegmentsAt,   // every segment entry at text (a base URL)
        FileEntry,    // the first segment entry as a file:// URL
    };
    struct PathFault
    {
        Fault fault = Fault::None;
        qint64 arg = 0;
        QString text;
        int times = 0; // 0: every request; n: the next n
    };

    // Reads every clip of dir ("*.mp4", "*.m4a", "hls/<name>/index.m3u8" with its segments, "thumb.jpg").
    // False with errorText when dir cannot be read or holds no clip.
    bool load(const QString& dir, QString* errorText = nullptr);
    QString folder() const;
    // Installs one GET route per file (and per thumbnail) on sim; the routes use this object, which must
    // outlive them or be uninstalled first. One MediaRoutes may serve several simulators.
    void install(CloudSim& sim);
    void uninstall(CloudSim& sim);

    // A fresh signature, valid from now on.
    QString sign();
    // The path of a clip with a fresh signature: "av.mp4" -> "/media/av.mp4?sig=…",
    // "hls/av" -> "/hls/av/index.m3u8?sig=…" (a clip that is not loaded gets that path too, answered 404).
    QString signedPath(const QString& clip);
    // The unsigned path of a clip ("" when not loaded).
    QString pathOf(const QString& clip) const;
    // The thumbnail of an event: "/thumb/<eventId>.jpg" (route added on every installed simulator).
    QString addThumbnail(const QString& eventId);
    // Every path served, thumbnails included.
    QStringList paths() const;

    void setFault(const QString& path, const PathFault& fault);
    void clearFaults();

    // Called on a simulator's thread.
    CloudSimResponse serve(const CloudSimRequest& request);

private:
    struct File
    {
        QByteArray bytes;
        QByteArray contentType;
        QString clip;      // HLS: the clip folder's name ("av"); else empty
        QString localPath; // where the file lies
    };
    // Under m_mutex: the fault for path, counting down a limited one.
    PathFault takeFault(const QString& path);
    QByteArray playlist(const File& file, const QString& sig, const PathFault& fault) const;
    static QString sigOf(const QString& query);

    mutable std::mutex m_mutex;
    QString m_dir;
    QHash<QString, File> m_files; // path -> file
    QByteArray m_thumb;
    QSet<QString> m_sigs;
    QHash<QString, PathFault> m_faults;
    QList<CloudSim*> m_sims;
    QStringList m_thumbs; // thumbnail paths, in order
};
