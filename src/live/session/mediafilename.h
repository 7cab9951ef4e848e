#pragma once

#include <QString>

// Names of the media files the process writes (snapshots, recordings).
//
// A file goes into its folder through a QDir join; a relative folder sits
// under the program folder. A name taken on disk or held by another writer of
// the process gets "-1", "-2", ... before its suffix. The holder releases the
// name when its file is complete (or was never written).
class MediaFileName
{
public:
    // The absolute folder for a configured folder text. Called from any thread.
    static QString folderPath(const QString& folder);
    // Reserves a free "<base>[-n].<suffix>" in the folder and returns its full
    // path; empty when no name is free. Called from any thread.
    static QString reserve(const QString& folder, const QString& base, const QString& suffix);
    // Gives a reserved path back. Called from any thread.
    static void release(const QString& path);
};
