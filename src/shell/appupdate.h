#pragma once

#include <QDialog>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QString>

#include <functional>

class QCloseEvent;
class QFile;
class QNetworkReply;

namespace Ui {
class AppUpdateClass;
}

// The modal self-update dialog: shows the new version and its change log,
// downloads the installer over https into the update folder, checks its MD5
// digest and then starts the configured install command and quits, or, with
// none configured, names the verified file for a manual install. Every fault
// ends in a state text with only the close button. GUI thread only.
class AppUpdate : public QDialog
{
    Q_OBJECT
public:
    // force 1: no offer, the download starts at once. md5 is the announced
    // digest as hexadecimal text; currentVersion the running version in the
    // form the update check shows it.
    AppUpdate(int force, const QString& md5, const QString& url, const QString& describe, const QString& newVersion,
              const QString& currentVersion, QWidget* parent = nullptr);
    ~AppUpdate() override;

    // What the dialog calls, with the exit code 0, once the install command
    // has started. By default the main window's quit signal is emitted (the
    // application's quit path), or the event loop is left when there is no
    // main window. An empty handler restores the default.
    using QuitHandler = std::function<void(int exitCode)>;
    static void setQuitHandlerForTest(QuitHandler handler);

    // The name of the downloaded installer in the update folder.
    static QString installerFileName();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_btn_update_clicked();
    void on_btn_cancel_clicked();

private:
    void showOfferView();
    void showProgressView();
    void showFailureView(const QString& text);
    void showManualView(const QString& path);
    void centreOnScreen();
    bool clearUpdateFolder(const QString& dir);
    void onReadyRead();
    void onProgress(qint64 received, qint64 total);
    void onFinished(QNetworkReply* reply);
    // Why a finished transfer is not a whole file ("" when it is).
    QString transferFault(QNetworkReply* reply) const;
    void completeDownload(QNetworkReply* reply);
    bool startInstallCommand(const QString& command, const QString& path);
    // Stops a running download without its completion: the reply and the
    // manager no longer reach the dialog, the reply is aborted and deleted,
    // the partial file closed and removed. Safe to call in any state.
    void cancelDownload();
    void removeDownloadFile();

    Ui::AppUpdateClass* m_ui = nullptr;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QFile* m_downloadFile = nullptr; // owned
    QString m_url;
    QString m_md5;
    QString m_describe;
    int m_force = 0;
    qint64 m_received = 0;
    bool m_downloading = false;
    bool m_writeFailed = false;
};
