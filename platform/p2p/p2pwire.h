#pragma once
// Messages of the loopback link (see PROTOCOL.md) and the password proof.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace p2pwire {

constexpr uint16_t kVersion = 2;
constexpr uint32_t kMaxMessage = 2u * 1024u * 1024u;
constexpr size_t kNonceSize = 32;
constexpr size_t kProofSize = 32;
constexpr uint32_t kDeviceStreamBit = 0x80000000u;
// Flags byte of a camera's StartRequest (version 2).
constexpr uint8_t kStartAnsweredByClient = 1; // no call of the computer waits: its stand-in answers with an index

// The values travel as the kind byte, so changing one breaks the exchange with a peer built with
// the old number.
enum Kind : uint8_t {
    Hello = 1,
    HelloOk = 2,
    HelloRefused = 3,
    Ping = 4,
    Close = 6,
    StartRequest = 10,
    StartChallenge = 11,
    StartProof = 12,
    StartResult = 13,
    StreamStop = 14,
    ChannelOff = 15,
    Frame = 20,
    Audio = 21,
    IoCtrl = 22,
};

// Single bits, tested with &, so a frame can carry both.
enum FrameMark : uint8_t {
    MarkLost = 1,
    MarkIncomplete = 2,
};

using Nonce = std::array<uint8_t, kNonceSize>;
using Proof = std::array<uint8_t, kProofSize>;

// Collects one message in a buffer. Numbers are copied in the byte order of the machine, so both
// ends must share it.
class Writer
{
public:
    // Leaves 4 bytes for the length, which finish() fills in, and puts the kind behind them.
    explicit Writer(uint8_t kind) { m_data.resize(5); m_data[4] = kind; }
    Writer& u8(uint8_t v) { m_data.push_back(v); return *this; }
    Writer& u16(uint16_t v) { return raw(&v, 2); }
    Writer& u32(uint32_t v) { return raw(&v, 4); }
    Writer& i32(int32_t v) { return raw(&v, 4); }
    // The length prefix has 16 bits, so a text may have at most 65535 bytes.
    Writer& str(const std::string& s) { u16(static_cast<uint16_t>(s.size())); return raw(s.data(), s.size()); }
    Writer& raw(const void* p, size_t n)
    {
        const auto* b = static_cast<const uint8_t*>(p);
        m_data.insert(m_data.end(), b, b + n);
        return *this;
    }
    template <size_t N> Writer& arr(const std::array<uint8_t, N>& a) { return raw(a.data(), N); }
    // The framed message: u32 length of kind and body, then kind and body.
    const std::vector<uint8_t>& finish()
    {
        // Kind plus one u32 gives 9 bytes in the buffer and a length of 5. The returned reference
        // is valid as long as the Writer lives.
        const uint32_t len = static_cast<uint32_t>(m_data.size() - 4);
        std::memcpy(m_data.data(), &len, 4);
        return m_data;
    }

private:
    std::vector<uint8_t> m_data;
};

// Reads a message body; any read past the end marks it malformed.
class Reader
{
public:
    // Does not copy the data, so the buffer must outlive the Reader.
    Reader(const uint8_t* data, size_t size) : m_p(data), m_left(size) {}
    uint8_t u8() { uint8_t v = 0; raw(&v, 1); return v; }
    uint16_t u16() { uint16_t v = 0; raw(&v, 2); return v; }
    uint32_t u32() { uint32_t v = 0; raw(&v, 4); return v; }
    int32_t i32() { int32_t v = 0; raw(&v, 4); return v; }
    std::string str(size_t maxLen)
    {
        const uint16_t n = u16();
        // The length comes from the peer and is checked against the caller's limit and the bytes
        // left before anything is read.
        if (n > maxLen || n > m_left) { m_ok = false; return {}; }
        std::string s(reinterpret_cast<const char*>(m_p), n);
        m_p += n; m_left -= n;
        return s;
    }
    template <size_t N> std::array<uint8_t, N> arr() { std::array<uint8_t, N> a{}; raw(a.data(), N); return a; }
    void raw(void* out, size_t n)
    {
        // The output is zeroed on failure, so callers do not see uninitialised values; later reads
        // fail too, even if they would fit.
        if (!m_ok || n > m_left) { m_ok = false; std::memset(out, 0, n); return; }
        std::memcpy(out, m_p, n);
        m_p += n; m_left -= n;
    }
    const uint8_t* rest() const { return m_p; }
    size_t left() const { return m_left; }
    bool ok() const { return m_ok; }

private:
    const uint8_t* m_p;
    size_t m_left;
    bool m_ok = true;
};

Nonce freshNonce();
// HMAC-SHA-256(password, label ‖ initiator nonce ‖ responder nonce ‖ uid ‖ channel ‖ account).
// The AV client proves with label "client", the AV server with "device".
Proof proof(const std::string& password, const char* label, const Nonce& initiator, const Nonce& responder,
            const std::string& uid, uint8_t channel, const std::string& account);
bool sameProof(const Proof& a, const Proof& b);
void wipe(std::string& secret);

} // namespace p2pwire
