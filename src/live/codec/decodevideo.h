#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>

struct AVCodec;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct SwsContext;

// FFmpeg wrapper of one job: an H.264/HEVC video decoder with an optional
// BGRA conversion, one audio decoder (AAC or G.711 A-law) that delivers 16-bit
// mono PCM, and an MP4 recorder (H.264 + AAC).
//
// An object has no locking: it is created, used and destroyed by one job
// thread. Frames returned by a decoder belong to this object and stay valid
// until the next call of the same decoder; callers copy or clone what they keep.
//
// Input padding: the video decoder reads the caller's bytes in place, without a
// copy, and FFmpeg's bitstream readers look up to AV_INPUT_BUFFER_PADDING_SIZE
// bytes past `size`. Callers of decodeVideo() therefore supply that many zeroed
// bytes after the data (the receive loops keep their buffers padded and clear the
// padding after each frame). Audio packets are small and copied by FFmpeg, so
// the audio decoders need no padding.
class DecodeVideo : public QObject
{
    Q_OBJECT
public:
    explicit DecodeVideo(QObject* parent = nullptr);
    ~DecodeVideo() override;

    // Video decoder. threadCount is accepted for the callers' sake; decoding
    // runs on the calling thread.
    bool initVideoCodec(const bool& isH265, const int& threadCount);
    // One encoded frame in (padded, see above), the decoded YUV picture out, or
    // the BGRA picture when toRgb is set. Null while the decoder has no picture.
    AVFrame* decodeVideo(const char* data, const int& size, const bool& toRgb);
    // BGRA (one plane) of a decoded picture, normally the one decodeVideo just
    // returned. The scaler and buffer follow the picture's size and format.
    AVFrame* convertFrameToRgb(const AVFrame* frame);
    void closeVideoCodec();
    bool isVideoCodecOpen() const { return m_videoOpened; }
    // Size of the last decoded picture, -1 before the first one.
    int decodedWidth() const { return m_lastWidth; }
    int decodedHeight() const { return m_lastHeight; }

    // Audio decoder, one at a time. The output frame carries 16-bit mono PCM;
    // its byte count is the first line size.
    bool initAacAudioCodec(const int& sampleFormat, const int& channels, const int& sampleRate);
    bool initG711aAudioCodec(const int& sampleFormat, const int& channels, const int& sampleRate);
    AVFrame* decodeAacAudio(const char* data, const int& size);
    AVFrame* decodeG711aAudio(const char* data, const int& size);
    void closeAacAudioCodec();
    void closeG711aAudioCodec();
    bool isAudioCodecOpen() const { return m_aacOpened || m_g711Opened; }

    // MP4 recorder: always H.264 + AAC, whatever isH265 says.
    bool initMp4Encoder(const bool& isH265, const QString& path, const int& width, const int& height);
    // Stream 0: a decoded YUV 4:2:0 picture (scaled when its size differs from
    // the recording's; its buffers are released afterwards). Stream 1: 16-bit
    // mono PCM, byte count in the first line size; flush encodes what waits,
    // zero-padded to a whole AAC frame.
    bool writeMp4Frame(AVFrame* frame, const int& streamIndex, const bool& flush);
    // Encodes the waiting PCM, drains both encoders and finishes the file.
    void closeMp4Encoder();
    bool isMp4EncoderOpen() const { return m_mp4Opened; }
    // PCM bytes waiting for a whole AAC frame.
    int pendingAudioBytes() const { return m_pcmBuffer.size(); }
    // Tests: every later write of a frame to any recording (not a flush) first
    // waits this long, so a writer falls behind what it is fed. 0 for none.
    // Called from any thread.
    static void setMp4WriteDelayForTest(int ms);

private:
    // One audio packet through the open audio decoder into m_audioFrame.
    bool decodeAudioPacket(const char* data, int size);
    void releaseVideoDecoder();
    void releaseAacDecoder();
    void releaseG711Decoder();
    void releaseMp4Encoder();
    bool openVideoEncoder(int width, int height, bool globalHeader);
    bool openAudioEncoder();
    bool encodeVideoFrame(AVFrame* frame);
    bool encodeAudioFrame(const char* pcm, int bytes);
    bool drainEncoder(AVCodecContext* ctx, int streamIndex);
    bool writeVideoPacket(AVPacket* packet);
    bool writeAudioPacket(AVPacket* packet);

    // video decoder
    const AVCodec* m_videoCodec = nullptr;
    AVCodecContext* m_videoCtx = nullptr;
    AVFrame* m_videoFrame = nullptr;
    AVFrame* m_rgbFrame = nullptr;
    uint8_t* m_rgbBuffer = nullptr;
    int m_rgbWidth = 0;
    int m_rgbHeight = 0;
    SwsContext* m_rgbScaler = nullptr;
    AVPacket* m_videoPacket = nullptr;
    bool m_packetReleased = true; // the decoder has let go of the caller's bytes
    bool m_videoOpened = false;
    int m_lastWidth = -1;
    int m_lastHeight = -1;

    // audio decoder
    const AVCodec* m_audioCodec = nullptr;
    AVCodecContext* m_audioCtx = nullptr;
    AVFrame* m_audioFrame = nullptr;
    AVPacket* m_audioPacket = nullptr;
    bool m_aacOpened = false;
    bool m_g711Opened = false;
    SwrContext* m_aacResampler = nullptr;
    int m_aacInRate = 0;
    int m_aacInFormat = -1;
    int m_aacInChannels = 0;
    int m_aacOutRate = 0;
    uint8_t* m_aacOutBuffer = nullptr;

    // MP4 recorder
    QString m_mp4Path;
    AVFormatContext* m_mp4Ctx = nullptr;
    AVStream* m_mp4VideoStream = nullptr;
    AVStream* m_mp4AudioStream = nullptr;
    AVCodecContext* m_h264Ctx = nullptr;
    AVCodecContext* m_aacEncCtx = nullptr;
    AVPacket* m_mp4VideoPacket = nullptr;
    AVPacket* m_mp4AudioPacket = nullptr;
    AVPacket* m_mp4AdtsPacket = nullptr;
    AVFrame* m_mp4AudioFrame = nullptr;
    AVFrame* m_mp4VideoFrame = nullptr;
    SwsContext* m_mp4Scaler = nullptr;
    SwrContext* m_mp4Resampler = nullptr;
    QByteArray m_pcmBuffer;
    int64_t m_videoFrameCount = 0;
    int64_t m_lastVideoPts = -1;
    int64_t m_audioSampleCount = 0;
    bool m_mp4Opened = false;
};

// G.711 A-law bytes of 16-bit PCM, one byte per sample (bytes / 2); empty for a
// null pointer or a non-positive count.
QByteArray pcmToG711a(const short* pcm, const int& bytes);

// Encodes bytes / 2 samples of `in` into `out`; law 0 is A-law, the only law in
// use. Returns the sample count, -1 for a null pointer or another law.
int g711Encode(char* out, const short* in, int bytes, int law);
