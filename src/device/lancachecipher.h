#pragma once

#include <QByteArray>
#include <QString>

// Protects the AuthKeys of the LAN cache file: AES-256-GCM under a random
// 32-byte key of this user, kept in "lan-cache.key" in the application's
// configuration folder (created once, owner-only). A stored value is
// "enc:v1:" + Base64(12-byte nonce, ciphertext, 16-byte tag) with the
// camera's uid as associated data, so a value moved to another camera fails.
// A key file that cannot be read or has the wrong size is left alone: values
// then read empty and protect() gives "", never the clear text.
// The key is never logged. Any thread, one object per thread.
class LanCacheCipher
{
public:
    static constexpr int kKeySize = 32;
    static constexpr int kNonceSize = 12;
    static constexpr int kTagSize = 16;

    // "lan-cache.key" in QStandardPaths::AppConfigLocation.
    static QString defaultKeyPath();
    // A stored value with the protection marker.
    static bool isProtected(const QString& stored);

    // Loads the key file, creating it when there is none; a failure logs one
    // warning naming the file.
    explicit LanCacheCipher(const QString& keyPath = defaultKeyPath());
    ~LanCacheCipher();
    LanCacheCipher(const LanCacheCipher&) = delete;
    LanCacheCipher& operator=(const LanCacheCipher&) = delete;

    // A key of the right size is loaded.
    bool isUsable() const { return m_key.size() == kKeySize; }
    QString keyPath() const { return m_keyPath; }

    // The stored form of secret for the camera uid; "" for an empty secret
    // or without a usable key.
    QString protect(const QByteArray& secret, const QByteArray& uid) const;

    struct Opened
    {
        QByteArray secret;
        bool legacy = false; // clear text of an earlier installation
        bool failed = false; // a protected value that did not authenticate
    };
    // The secret of a stored value: a marked value is decrypted (empty and
    // failed when it does not authenticate or there is no key), an unmarked
    // one is taken as clear Latin-1 text.
    Opened open(const QString& stored, const QByteArray& uid) const;

private:
    void load();

    QString m_keyPath;
    QByteArray m_key;
};
