/*
 * Runs the self-update as one chain driven by network signals. The update click checks the URL and
 * the folder, creates a new file and starts the request; arriving data is appended to that file;
 * the finished signal leads to the fault checks, the digest comparison and then the install
 * command or the manual-install view. The reply pointer, the file pointer and the downloading flag
 * are the state these steps share. Cancelling clears all three and cuts the signals first, so the
 * dialog can be closed, rejected or destroyed in the middle of a transfer.
 */
#include "shell/appupdate.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaEnum>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QScreen>
#include <QTextCursor>
#include <QUrl>

#include "customframelesswidget.h"
#include "shell/configuremanager.h"
#include "shell/enumnamespace.h"
#include "shell/shellcontext.h"
#include "ui_appupdate.h"

namespace {

// The digest is fed in pieces of this size, so memory use stays bounded for a large installer: a
// 250 MiB file takes three reads of 100, 100 and 50 MiB.
constexpr qint64 kDigestPiece = 104857600; // 100 MiB

// Returns a reference to one process-wide handler, which the setter assigns and quitApplication
// reads. An empty std::function tests as false, and that selects the default way out.
AppUpdate::QuitHandler& quitHandler()
{
    static AppUpdate::QuitHandler handler;
    return handler;
}

// Takes the first way available: the installed handler, the main window's signal, then a direct
// exit. The signal carries no exit code, so exitCode reaches only the first and the last.
void quitApplication(int exitCode)
{
    if (quitHandler()) {
        quitHandler()(exitCode);
        return;
    }
    // The main window's quit signal runs the application's shut-down, which
    // ends every event loop, this dialog's too, with the exit code 0.
    if (CustomFramelessWidget* window = ShellContext::mainWindow()) {
        emit window->signalQuitApp();
        return;
    }
    QCoreApplication::exit(exitCode);
}

// scheme://host:port/path: what a log may show of a download URL (no user
// information, no query, no fragment).
QString loggableUrl(const QUrl& url)
{
    // QUrl::port returns this value when the URL names no port, so an https URL without one is
    // logged with 443.
    const int defaultPort = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80;
    // The path goes in last because arg() replaces the lowest marker still left; percent text
    // inside a path is then not taken for a marker.
    return QStringLiteral("%1://%2:%3%4").arg(url.scheme(), url.host()).arg(url.port(defaultPort)).arg(url.path());
}

bool isFetchable(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && !url.host().isEmpty();
}

} // namespace

AppUpdate::AppUpdate(int force, const QString& md5, const QString& url, const QString& describe,
                     const QString& newVersion, const QString& currentVersion, QWidget* parent)
    : QDialog(parent), m_ui(new Ui::AppUpdateClass), m_url(url), m_md5(md5), m_describe(describe), m_force(force)
{
    // setupUi also connects slots named after the on_object_signal pattern, which is how both
    // buttons reach their handlers. Renaming a button or its slot breaks that link without a
    // compile error.
    m_ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::SubWindow);

    m_ui->label_title->setText(QStringLiteral("软件更新"));
    m_ui->btn_update->setText(QStringLiteral("立即更新"));
    m_ui->btn_cancel->setText(QStringLiteral("跳过此版本"));
    // Whatever the server sends stays text.
    for (QLabel* label : {m_ui->label_title, m_ui->m_updateVersionLabel, m_ui->m_currentVersionLabel, m_ui->label_state,
                          m_ui->m_showPercentLabel})
        label->setTextFormat(Qt::PlainText);
    m_ui->m_updateVersionLabel->setText(QStringLiteral("CorvaneSentra最新版本v%1来了").arg(newVersion));
    m_ui->m_currentVersionLabel->setText(
        QStringLiteral("你目前使用的版本为v%1,新版本更新的日志如下:").arg(currentVersion));
    m_ui->m_imageLabel->setStyleSheet(QStringLiteral("background-image: url(:/images/corvaneWindowIcon.png);"));
    m_ui->textEdit->setReadOnly(true);
    m_ui->textEdit->setAcceptRichText(false);

    m_network = new QNetworkAccessManager(this);
    // Starting from https, this policy follows redirects but refuses a step down to http, so the
    // scheme check made on the first URL also holds for later hops.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);

    showOfferView();
    // The click handler is called directly, so a forced update passes the same checks as a pressed
    // button. With an unusable URL the failure view is already up when the constructor returns.
    if (m_force == 1) {
        m_ui->groupBox_btn->hide();
        on_btn_update_clicked();
    }
    // Inserting through a cursor adds plain characters, so markup in the change log is shown as
    // text. Read-only mode does not stop it, since that guards against user editing only.
    QTextCursor cursor(m_ui->textEdit->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(m_describe);
}

// The download is cancelled while the widgets and the network manager still exist. The manager is
// a child object and goes later, with the QObject base; m_ui has no parent and is deleted here.
AppUpdate::~AppUpdate()
{
    cancelDownload();
    delete m_ui;
}

// The handler applies to all dialogs of the process and stays until it is replaced.
void AppUpdate::setQuitHandlerForTest(QuitHandler handler)
{
    quitHandler() = std::move(handler);
}

QString AppUpdate::installerFileName()
{
    return QStringLiteral("VelmarOclToolsApp.exe");
}

// Escape arrives here without a close event, so the cancel is needed here as well as in
// closeEvent. A close that passes through both finds nothing left to cancel the second time.
void AppUpdate::reject()
{
    cancelDownload();
    QDialog::reject();
}

void AppUpdate::closeEvent(QCloseEvent* event)
{
    cancelDownload();
    QDialog::closeEvent(event);
}

void AppUpdate::on_btn_cancel_clicked()
{
    close();
}

void AppUpdate::showOfferView()
{
    m_ui->progressBar->setValue(0);
    m_ui->progressBar->hide();
    m_ui->label_state->hide();
    m_ui->m_showPercentLabel->hide();
    m_ui->m_imageLabel->show();
    m_ui->m_updateVersionLabel->show();
    m_ui->m_currentVersionLabel->show();
    m_ui->groupBox_Log->show();
    m_ui->groupBox_btn->show();
    m_ui->groupBox_btn->setEnabled(true);
    setFixedSize(500, 400);
    // Centring comes after the resize because the position is computed from the dialog's current
    // width and height.
    centreOnScreen();
}

void AppUpdate::showProgressView()
{
    m_ui->m_imageLabel->hide();
    m_ui->m_updateVersionLabel->hide();
    m_ui->m_currentVersionLabel->hide();
    m_ui->groupBox_Log->hide();
    m_ui->groupBox_btn->hide();
    m_ui->groupBox_btn->setEnabled(false);
    setMinimumSize(348, 161);
    setFixedSize(348, 161);
    centreOnScreen();
    m_ui->progressBar->show();
    m_ui->label_state->show();
    m_ui->m_showPercentLabel->show();
}

// Builds on the progress view, which has already hidden the offer. The update button is not shown
// again afterwards, so another attempt needs a new dialog. The text need not be a fault:
// showManualView uses this layout for a success.
void AppUpdate::showFailureView(const QString& text)
{
    m_ui->label_state->setText(text);
    m_ui->groupBox_btn->setEnabled(true);
    m_ui->groupBox_btn->show();
    m_ui->btn_update->hide();
    m_ui->btn_cancel->setText(QStringLiteral("关闭窗口"));
    m_ui->btn_cancel->setFocus();
    // The buttons need room below the state text.
    setFixedSize(348, qMax(161, sizeHint().height()));
    centreOnScreen();
}

void AppUpdate::showManualView(const QString& path)
{
    // Selectable text lets the user copy the path of the installer.
    m_ui->label_state->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    showFailureView(QStringLiteral("升级文件校验成功,请手动安装:%1").arg(QDir::toNativeSeparators(path)));
    // A long path makes the dialog wider, up to most of the screen, and
    // wraps beyond that.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // On a desktop 1920 pixels wide the limit is 1728. The qMax keeps the upper bound from
    // dropping below 348, because qBound needs its minimum not to exceed its maximum.
    const int maxWidth = screen ? qMax(348, screen->availableGeometry().width() * 9 / 10) : 800;
    const QMargins m = layout()->contentsMargins();
    // The width the text takes on one line, plus the margins and 8 pixels to spare: 900 pixels of
    // text with margins of 9 and 9 give 926.
    const int wanted =
        m_ui->label_state->fontMetrics().horizontalAdvance(m_ui->label_state->text()) + m.left() + m.right() + 8;
    const int width = qBound(348, wanted, maxWidth);
    // showFailureView left the minimum and maximum pinned to its own size; both are released
    // before the new size is worked out and fixed.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    // Wrapped text gets taller as the dialog gets narrower, so the height is asked for once the
    // width is settled.
    const int height = qMax(161, layout()->totalHeightForWidth(width));
    setFixedSize(width, height);
    centreOnScreen();
}

void AppUpdate::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect desk = screen->geometry();
    // A 500 x 400 dialog on a 1920 x 1080 screen lands 710 to the right and 340 down. Adding the
    // screen's own origin matters when the primary screen does not start at 0, 0.
    move(desk.x() + (desk.width() - width()) / 2, desk.y() + (desk.height() - height()) / 2);
}

// Goes on after a failed removal, so one stuck file does not keep the others; the result is true
// when nothing that should go was left.
bool AppUpdate::clearUpdateFolder(const QString& dir)
{
    // Only what lies directly in the folder: files and links (the links
    // themselves, never what they point to); subfolders stay.
    const QFileInfoList entries =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    bool ok = true;
    for (const QFileInfo& entry : entries) {
        // isDir() follows links, so a link to a folder would count as a folder. Testing
        // isSymLink() first gets the link itself removed while a real subfolder is skipped.
        if (!entry.isSymLink() && entry.isDir())
            continue;
        if (!QFile::remove(entry.absoluteFilePath())) {
            qWarning() << "AppUpdate"
                       << "cannot remove an old update file" << entry.fileName();
            ok = false;
        }
    }
    return ok;
}

// The checks run before m_downloading is set, and a failed one ends in the failure view, so an
// early return leaves no transfer and no open file behind.
void AppUpdate::on_btn_update_clicked()
{
    if (m_downloading)
        return;
    showProgressView();
    m_ui->progressBar->setValue(0);
    m_ui->m_showPercentLabel->setText(QStringLiteral("0%"));
    m_ui->label_state->setText(QStringLiteral("正在下载升级文件..."));

    // Strict parsing marks malformed text as invalid where the tolerant mode would repair it;
    // isFetchable then turns it down.
    const QUrl url(m_url, QUrl::StrictMode);
    if (!isFetchable(url)) {
        qWarning() << "AppUpdate"
                   << "the download URL is not an https URL with a host; nothing is fetched";
        showFailureView(QStringLiteral("升级文件下载失败!"));
        return;
    }
    const QString dir = ConfigureManager::instance()->getAppDir(toInt(OclEnum::AppDir::eGetAppUpdateDir));
    // The files directly in this folder are about to be deleted, so the path has to be absolute
    // and end in the expected subfolders before anything is touched.
    if (!QDir::isAbsolutePath(dir) || !dir.endsWith(QLatin1String("update/app/"))) {
        qWarning() << "AppUpdate"
                   << "the update folder is not usable:" << dir;
        showFailureView(QStringLiteral("升级文件下载失败!"));
        return;
    }
    // Neither result is needed here: a folder that could not be made, or an old installer that
    // could not be removed, makes the open below fail.
    QDir().mkpath(dir);
    clearUpdateFolder(dir);

    // A new file only: whatever could not be removed is not written through.
    m_downloadFile = new QFile(QDir(dir).filePath(installerFileName()));
    if (!m_downloadFile->open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        qWarning() << "AppUpdate"
                   << "cannot create the download file" << m_downloadFile->fileName() << m_downloadFile->errorString();
        delete m_downloadFile;
        m_downloadFile = nullptr;
        showFailureView(QStringLiteral("升级文件下载失败!"));
        return;
    }

    const int stallMs = ConfigureManager::instance()->updateStallTimeoutMs();
    QNetworkRequest request(url);
    // This limits the time without any bytes and not the whole duration, so a slow but steady
    // download of any size runs to its end.
    request.setTransferTimeout(stallMs);
    qInfo().noquote() << "AppUpdate"
                      << "download from" << loggableUrl(url) << "stall time-out" << stallMs << "ms";
    m_received = 0;
    m_writeFailed = false;
    m_downloading = true;
    // The signals are connected right after get(), before control returns to the event loop that
    // delivers them.
    m_reply = m_network->get(request);
    connect(m_reply, &QNetworkReply::readyRead, this, &AppUpdate::onReadyRead);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &AppUpdate::onProgress);
    connect(m_reply, &QNetworkReply::redirected, this, [](const QUrl& target) {
        qInfo().noquote() << "AppUpdate"
                          << "redirected to" << loggableUrl(target);
    });
    connect(m_network, &QNetworkAccessManager::finished, this, &AppUpdate::onFinished);
}

// Moves what has arrived into the file. onFinished calls it once more for the remainder, and after
// a cancel or a write failure it does nothing.
void AppUpdate::onReadyRead()
{
    if (!m_reply || !m_downloadFile || m_writeFailed || !m_reply->isOpen())
        return;
    const QByteArray data = m_reply->readAll();
    if (data.isEmpty())
        return;
    // A short write, on a full disk for example, counts as a failure like an error does.
    if (m_downloadFile->write(data) != data.size()) {
        qWarning() << "AppUpdate"
                   << "cannot write the download file" << m_downloadFile->errorString();
        // Set before abort(), because onFinished and transferFault run inside that call and read
        // the flag; the nested onReadyRead also returns on it. Nothing may use m_reply afterwards,
        // since it is null by then.
        m_writeFailed = true;
        // The abort reports the reply finished at once.
        m_reply->abort();
        return;
    }
    m_received += data.size();
    // The network's own progress reports are spaced out; a transfer that
    // stops early would not show what it got.
    bool known = false;
    // Without a length header, as in a chunked transfer, known stays false and the bar is left as
    // it is.
    const qint64 total = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (known)
        onProgress(m_received, total);
}

void AppUpdate::onProgress(qint64 received, qint64 total)
{
    if (total <= 0)
        return;
    // The percentage is cut and not rounded: 999 of 1000 bytes give 99, so 100 appears once the
    // last byte is there. The value is read back from the bar so that the label and the bar agree.
    const int value = int(double(received) * 100.0 / double(total));
    m_ui->progressBar->setValue(value);
    m_ui->m_showPercentLabel->setText(QStringLiteral("%1%").arg(m_ui->progressBar->value()));
}

// A reply other than the current one is ignored. The remainder has to be read before m_reply is
// cleared, because onReadyRead works through that pointer.
void AppUpdate::onFinished(QNetworkReply* reply)
{
    if (reply != m_reply)
        return;
    onReadyRead(); // whatever came with the end
    disconnect(m_network, nullptr, this, nullptr);
    disconnect(reply, nullptr, this, nullptr);
    m_reply = nullptr;
    m_downloading = false;
    // Deletion is deferred because this runs inside a signal of the reply, and completeDownload
    // still reads its headers and status.
    reply->deleteLater();
    completeDownload(reply);
}

// The write failure is tested first; otherwise the abort it caused would be reported as a
// cancelled network operation.
QString AppUpdate::transferFault(QNetworkReply* reply) const
{
    if (m_writeFailed)
        return QStringLiteral("the file could not be written");
    if (reply->error() != QNetworkReply::NoError)
        // The error text would name the whole URL, query included.
        return QStringLiteral("network error %1 (%2)")
            .arg(int(reply->error()))
            .arg(QString::fromLatin1(
                QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(int(reply->error()))));
    // A reply without a status converts to 0 and so falls outside 200 to 299.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 200 || status > 299)
        return QStringLiteral("HTTP status %1").arg(status);
    bool known = false;
    const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    // Only a shortfall is a fault here; the digest decides about surplus bytes.
    if (known && m_received < length)
        return QStringLiteral("%1 of %2 bytes").arg(m_received).arg(length);
    return QString();
}

void AppUpdate::completeDownload(QNetworkReply* reply)
{
    m_ui->groupBox_btn->setEnabled(true);
    if (!m_downloadFile) {
        showFailureView(QStringLiteral("升级文件下载失败!"));
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString fault = transferFault(reply);
    qInfo().noquote() << "AppUpdate"
                      << "download finished: status" << status << "size" << m_received
                      << (fault.isEmpty() ? QStringLiteral("complete") : QStringLiteral("failed, ") + fault);
    if (!fault.isEmpty()) {
        removeDownloadFile();
        showFailureView(QStringLiteral("升级文件下载失败!"));
        return;
    }

    // Writes are buffered, so a full disk may show only at the flush. The file is then reopened
    // for reading, so that the digest covers what is stored and not what was received.
    const bool flushed = m_downloadFile->flush();
    m_downloadFile->close();
    if (!flushed || m_downloadFile->error() != QFileDevice::NoError || !m_downloadFile->open(QIODevice::ReadOnly)) {
        qWarning() << "AppUpdate"
                   << "cannot read back the download file" << m_downloadFile->errorString();
        removeDownloadFile();
        showFailureView(QStringLiteral("升级文件下载失败!"));
        return;
    }
    m_ui->label_state->setText(QStringLiteral("升级文件下载成功!"));
    QCryptographicHash hash(QCryptographicHash::Md5);
    bool readOk = true;
    while (!m_downloadFile->atEnd()) {
        const QByteArray piece = m_downloadFile->read(kDigestPiece);
        // An empty piece before the end means a read error; without the break the loop would not
        // finish.
        if (piece.isEmpty()) {
            readOk = false;
            break;
        }
        hash.addData(piece);
    }
    m_downloadFile->close();
    if (!readOk) {
        qWarning() << "AppUpdate"
                   << "cannot read back the download file" << m_downloadFile->errorString();
        removeDownloadFile();
        showFailureView(QStringLiteral("升级文件下载失败!"));
        return;
    }
    const QByteArray digest = hash.result().toHex();
    // toHex gives lower-case digits. An announced digest matches when it is all lower or all upper
    // case; a mixture of both does not.
    const bool match = QString::fromLatin1(digest) == m_md5 || QString::fromLatin1(digest.toUpper()) == m_md5;
    qInfo() << "AppUpdate"
            << "digest" << (match ? "matches" : "does not match") << "the announced MD5";
    if (!match) {
        removeDownloadFile();
        showFailureView(QStringLiteral("升级文件MD5校验失败!"));
        return;
    }

    // The verified file stays; the dialog lets go of it.
    const QString path = QFileInfo(m_downloadFile->fileName()).absoluteFilePath();
    // Deleting the QFile object leaves the file on disk. With the pointer null, the cancel that
    // runs when the dialog closes has nothing to remove; otherwise it would delete the installer
    // just handed to the command.
    delete m_downloadFile;
    m_downloadFile = nullptr;

    const QString command = ConfigureManager::instance()->updateInstallCommand().trimmed();
    if (command.isEmpty()) {
        qInfo() << "AppUpdate"
                << "no install command is configured; the file waits for a manual install";
        showManualView(path);
        return;
    }
    if (!startInstallCommand(command, path)) {
        showFailureView(QStringLiteral("升级失败!"));
        return;
    }
    m_ui->label_state->setText(QStringLiteral("正在升级软件，稍后软件将自动重启!"));
    quitApplication(0);
}

// The configured text is taken whole as a program path, so it cannot carry arguments of its own.
// An absolute path passes through absoluteFilePath unchanged.
bool AppUpdate::startInstallCommand(const QString& command, const QString& path)
{
    // The program itself, no shell: a relative command lies in the program
    // folder; it runs in the update folder with the file as its one argument.
    const QString program = QDir(ConfigureManager::programDir()).absoluteFilePath(command);
    const QString workDir = QFileInfo(path).absolutePath();
    qint64 pid = 0;
    // Detached, so the installer outlives this process. The result says only that it started; its
    // exit code is not seen.
    const bool started = QProcess::startDetached(program, {path}, workDir, &pid);
    if (started)
        qInfo() << "AppUpdate"
                << "install command started" << program << "pid" << pid;
    else
        qWarning() << "AppUpdate"
                   << "cannot start the install command" << program;
    return started;
}

void AppUpdate::cancelDownload()
{
    if (m_reply) {
        QNetworkReply* reply = m_reply;
        // The pointer is cleared and the signals are cut before abort(), which reports the end at
        // once; onFinished would otherwise show a failure view in a dialog that is going away.
        m_reply = nullptr;
        disconnect(reply, nullptr, this, nullptr);
        disconnect(m_network, nullptr, this, nullptr);
        reply->abort();
        delete reply;
        qInfo() << "AppUpdate"
                << "download cancelled after" << m_received << "bytes";
    }
    m_downloading = false;
    removeDownloadFile();
}

// Shared by the cancel and the fault paths. The pointer is null afterwards, so a second call
// returns at once.
void AppUpdate::removeDownloadFile()
{
    if (!m_downloadFile)
        return;
    m_downloadFile->close();
    m_downloadFile->remove();
    delete m_downloadFile;
    m_downloadFile = nullptr;
}
