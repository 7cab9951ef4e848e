#include "device/lancachecipher.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {
const QString kMarker = QStringLiteral("enc:v1:");

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext()
{
    return CipherContext(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
}

const unsigned char* bytes(const QByteArray& a)
{
    return reinterpret_cast<const unsigned char*>(a.constData());
}

unsigned char* bytes(QByteArray& a)
{
    return reinterpret_cast<unsigned char*>(a.data());
}

// Writes a fresh random key into a file that must not exist yet, owner-only
// from its creation on. False with errno-style text in why.
bool createKeyFile(const QString& path, QByteArray* key, QString* why)
{
    QByteArray fresh(LanCacheCipher::kKeySize, '\0');
    if (RAND_bytes(bytes(fresh), fresh.size()) != 1) {
        *why = QStringLiteral("no random bytes");
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        *why = QString::fromUtf8(std::strerror(errno));
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return false;
    }
    qint64 done = 0;
    while (done < fresh.size()) {
        const ssize_t n = ::write(fd, fresh.constData() + done, static_cast<size_t>(fresh.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    const bool ok = done == fresh.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        *why = QStringLiteral("write failed");
        ::unlink(name.constData());
        OPENSSL_cleanse(fresh.data(), fresh.size());
        return false;
    }
    *key = fresh;
    OPENSSL_cleanse(fresh.data(), fresh.size());
    return true;
}
} // namespace

QString LanCacheCipher::defaultKeyPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
        .filePath(QStringLiteral("lan-cache.key"));
}

bool LanCacheCipher::isProtected(const QString& stored)
{
    return stored.startsWith(kMarker);
}

LanCacheCipher::LanCacheCipher(const QString& keyPath) : m_keyPath(keyPath)
{
    load();
}

LanCacheCipher::~LanCacheCipher()
{
    if (!m_key.isEmpty())
        OPENSSL_cleanse(m_key.data(), m_key.size());
}

void LanCacheCipher::load()
{
    if (m_keyPath.isEmpty()) {
        qWarning() << "LanCacheCipher::load"
                   << "no place for the LAN cache key; AuthKeys are not stored";
        return;
    }
    // Two tries: another instance may create the file between the look and the create.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QFileInfo info(m_keyPath);
        if (info.exists() || info.isSymLink()) {
            QFile file(m_keyPath);
            if (!file.open(QIODevice::ReadOnly)) {
                qWarning().noquote() << QStringLiteral("LAN cache key %1 cannot be read (%2); kept as it is, "
                                                       "AuthKeys read empty and are not stored")
                                            .arg(m_keyPath, file.errorString());
                return;
            }
            QByteArray key = file.read(kKeySize + 1);
            if (key.size() != kKeySize) {
                qWarning().noquote() << QStringLiteral("LAN cache key %1 is not %2 bytes long; kept as it is, "
                                                       "AuthKeys read empty and are not stored")
                                            .arg(m_keyPath)
                                            .arg(kKeySize);
                OPENSSL_cleanse(key.data(), key.size());
                return;
            }
            m_key = key;
            OPENSSL_cleanse(key.data(), key.size());
            return;
        }
        QDir().mkpath(info.absolutePath());
        QString why;
        if (createKeyFile(m_keyPath, &m_key, &why)) {
            qInfo().noquote() << QStringLiteral("LAN cache key created in %1").arg(m_keyPath);
            return;
        }
        if (!QFileInfo::exists(m_keyPath)) {
            qWarning().noquote() << QStringLiteral("LAN cache key %1 cannot be created (%2); AuthKeys are not stored")
                                        .arg(m_keyPath, why);
            return;
        }
    }
}

QString LanCacheCipher::protect(const QByteArray& secret, const QByteArray& uid) const
{
    if (secret.isEmpty() || !isUsable())
        return QString();
    QByteArray out(kNonceSize + secret.size() + kTagSize, '\0');
    unsigned char* nonce = bytes(out);
    unsigned char* cipherText = nonce + kNonceSize;
    unsigned char* tag = cipherText + secret.size();
    if (RAND_bytes(nonce, kNonceSize) != 1)
        return QString();
    CipherContext ctx = newContext();
    int len = 0;
    int tail = 0;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) != 1
        || EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, bytes(m_key), nonce) != 1
        || (!uid.isEmpty() && EVP_EncryptUpdate(ctx.get(), nullptr, &len, bytes(uid), uid.size()) != 1)
        || EVP_EncryptUpdate(ctx.get(), cipherText, &len, bytes(secret), secret.size()) != 1 || len != secret.size()
        || EVP_EncryptFinal_ex(ctx.get(), cipherText + len, &tail) != 1 || tail != 0
        || EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) != 1) {
        qWarning() << "LanCacheCipher::protect"
                   << "encryption failed; the AuthKey is not stored";
        return QString();
    }
    return kMarker + QString::fromLatin1(out.toBase64());
}

LanCacheCipher::Opened LanCacheCipher::open(const QString& stored, const QByteArray& uid) const
{
    Opened result;
    if (!isProtected(stored)) {
        result.secret = stored.toLatin1();
        result.legacy = !stored.isEmpty();
        return result;
    }
    result.failed = true;
    if (!isUsable())
        return result;
    const auto decoded =
        QByteArray::fromBase64Encoding(stored.mid(kMarker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < kNonceSize + kTagSize)
        return result;
    const QByteArray& in = decoded.decoded;
    const int textSize = in.size() - kNonceSize - kTagSize;
    const unsigned char* nonce = bytes(in);
    const unsigned char* cipherText = nonce + kNonceSize;
    QByteArray tag = in.right(kTagSize);
    QByteArray plain(textSize, '\0');
    CipherContext ctx = newContext();
    int len = 0;
    int tail = 0;
    const bool ok = ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
                    && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1
                    && EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, bytes(m_key), nonce) == 1
                    && (uid.isEmpty() || EVP_DecryptUpdate(ctx.get(), nullptr, &len, bytes(uid), uid.size()) == 1)
                    && EVP_DecryptUpdate(ctx.get(), bytes(plain), &len, cipherText, textSize) == 1 && len == textSize
                    && EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag.data()) == 1
                    && EVP_DecryptFinal_ex(ctx.get(), bytes(plain) + len, &tail) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return result;
    }
    result.secret = plain;
    result.failed = false;
    return result;
}
