#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <mutex>

#include "cloudsim.h"

class CloudSimAccounts;

// The client update of the cloud API: the query for a newer client
// ("/v3/am/queryClientUpgradationPackage"), answered with the offer set
// now, and the installer files ("/download/<name>", one exact route per
// file) with faults per file. Wrong queries are flagged. Every member
// function is thread-safe (one mutex).
class UpdateRoutes
{
public:
    // What "clientUpgradationInfo" is in the answer.
    enum class Info {
        Object,  // the offer's fields
        Missing, // no "clientUpgradationInfo"
        Array,   // [ the offer's fields ]
    };

    struct Offer
    {
        QString version;                        // "version", as is ("01.00.00.09", "1.0.9", "", "abc", …)
        QString file;                           // the file the offer points at; "" when none is served
        QString url;                            // "url"; "": <base>/download/<file> of the simulator asked
        QJsonValue md5 = QJsonValue::Undefined; // "md5"; Undefined: the file's digest (case: md5UpperCase)
        bool md5UpperCase = false;
        QString describe = QStringLiteral("修复了若干问题。");
        QJsonValue force = 0; // "force": 1 forced, 0, a text, …; Undefined leaves it out
        QString packageName = QStringLiteral("Corvane.oclToolsApp");
        Info info = Info::Object;
        CloudSimRouteAnswer route; // "error_code" (text, number, Undefined: none), fault, delay
        QString errorMsg;          // "error_msg": "" gives "success" on a success and none beside a failing code
    };

    // One fault of a download file.
    struct FileFault
    {
        enum Kind {
            None,
            Redirect,     // 302 with "Location: <text>", no body
            Status,       // status arg with a short text body
            CloseMidBody, // the core's: the head, half the body, then close
            StallAfter,   // the core's: the head and arg body bytes, then silence
        };
        Kind kind = None;
        qint64 arg = 0;
        QString text;
    };

    static const QString kQueryPath;    // "/v3/am/queryClientUpgradationPackage"
    static const QString kDownloadPath; // "/download/" (the file's name follows)

    // accounts decides which tokens and user ids are valid; it must outlive this object.
    explicit UpdateRoutes(CloudSimAccounts* accounts);

    // Installs the query route and the routes of the files added so far on sim; this object must outlive
    // the routes.
    void install(CloudSim& sim);
    // Installs only the routes of the files added so far (after addFile(), or on a peer simulator that
    // serves the same files).
    void installDownloads(CloudSim& sim);

    // The query's answer from now on. Without an offer (the default, or clearOffer()) the answer is
    // {"error_code": "0", "error_msg": "success"} with no "clientUpgradationInfo".
    void setOffer(const Offer& offer);
    void clearOffer();
    bool hasOffer() const;

    // Keeps bytes to serve as "/download/<name>" once installed (name: [A-Za-z0-9._-] only; false
    // otherwise); a file of the same name is replaced and its fault cleared.
    bool addFile(const QString& name, const QByteArray& bytes);
    void setFileFault(const QString& name, const FileFault& fault);
    void clearFileFaults();
    // The file's MD5 digest in lower-case hexadecimal ("" for an unknown file).
    QString md5Of(const QString& name) const;
    static QString downloadPath(const QString& name) { return kDownloadPath + name; }

    // The small installer file that cloudsim --update-version serves: bytes that tell the version.
    static QByteArray demoFile(const QString& version);

    // No offer, no files, no faults (installed routes of removed files answer 404).
    void reset();

    // Called on the simulator's thread.
    CloudSimResponse query(const CloudSimRequest& request);
    CloudSimResponse download(const QString& name, const CloudSimRequest& request);

private:
    CloudSimAccounts* const m_accounts;
    mutable std::mutex m_mutex;
    bool m_hasOffer = false;
    Offer m_offer;
    QHash<QString, QByteArray> m_files;
    QHash<QString, FileFault> m_faults;
};
