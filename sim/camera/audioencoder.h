#pragma once
// A sine tone at 8 kHz mono, encoded to A-law (320-byte frames) or AAC-LC in ADTS.

#include <cstddef>
#include <cstdint>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

class AudioEncoder
{
public:
    enum Codec { Alaw, Aac };
    AudioEncoder(Codec codec, double toneHz);
    ~AudioEncoder();
    AudioEncoder(const AudioEncoder&) = delete;
    AudioEncoder& operator=(const AudioEncoder&) = delete;
    bool isOpen() const { return m_ctx != nullptr; }
    // Samples per frame at 8 kHz: 320 for A-law (40 ms), 1024 for AAC.
    int samplesPerFrame() const { return m_codec == Alaw ? 320 : 1024; }
    // The next encoded frame(s); AAC starts after its priming delay.
    std::vector<std::vector<uint8_t>> encodeNext();

private:
    Codec m_codec;
    double m_tone;
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
    AVPacket* m_packet = nullptr;
    int64_t m_sample = 0;
};

// ADTS header of an AAC-LC frame, 8 kHz mono.
void writeAdtsHeader(uint8_t* out, size_t payloadSize);
