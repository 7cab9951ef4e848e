/*
 * Supplies the cryptographic parts of the password handshake: nonces, the keyed proof and its
 * comparison, and the erasing of secrets. A proof covers the nonces of both sides, so one recorded
 * in an earlier exchange does not fit a new one.
 */
#include "p2pwire.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <atomic>
#include <chrono>

namespace p2pwire {

Nonce freshNonce()
{
    Nonce n{};
    if (RAND_bytes(n.data(), static_cast<int>(n.size())) != 1) {
        // Never run without a fresh nonce: fall back to a counter mixed with the clock
        // through SHA-256, unique per process.
        static std::atomic<uint64_t> counter{0};
        uint64_t seed[2] = {counter.fetch_add(1),
                            static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
        unsigned int len = 0;
        EVP_Digest(seed, sizeof seed, n.data(), &len, EVP_sha256(), nullptr);
    }
    return n;
}

Proof proof(const std::string& password, const char* label, const Nonce& initiator, const Nonce& responder,
            const std::string& uid, uint8_t channel, const std::string& account)
{
    std::vector<uint8_t> msg;
    // The label goes in without its closing zero. Both sides must join the fields in exactly this
    // order, or their proofs differ.
    msg.insert(msg.end(), label, label + std::strlen(label));
    msg.insert(msg.end(), initiator.begin(), initiator.end());
    msg.insert(msg.end(), responder.begin(), responder.end());
    msg.insert(msg.end(), uid.begin(), uid.end());
    msg.push_back(channel);
    msg.insert(msg.end(), account.begin(), account.end());
    Proof out{};
    unsigned int len = 0;
    HMAC(EVP_sha256(), password.data(), static_cast<int>(password.size()), msg.data(), msg.size(), out.data(), &len);
    return out;
}

bool sameProof(const Proof& a, const Proof& b)
{
    // CRYPTO_memcmp takes the same time wherever the first difference lies, unlike memcmp.
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void wipe(std::string& secret)
{
    // Must come before clear(), which sets the size to 0 but need not overwrite the characters.
    if (!secret.empty())
        OPENSSL_cleanse(&secret[0], secret.size());
    secret.clear();
}

} // namespace p2pwire
