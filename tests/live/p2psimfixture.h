#pragma once
// Fixture of the P2P and camera simulator tests on top of the camera
// simulator fixture: client helpers of the P2P layer and a small decoder.

#include "camerasimfixture.h"
#include "camerasimulator.h"
#include "p2papi.h"
#include "p2ptestcontrol.h"

#include <QtTest>

#include <cmath>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVFrame;

namespace p2psim {

inline CameraConfig camera(const QString& uid, int lenses = 1, bool h265 = false, bool aac = false, int mode = 2)
{
    CameraConfig c;
    c.uid = uid;
    c.password = QStringLiteral("s3cret-Pw-4711");
    c.lenses = lenses;
    c.h265 = h265;
    c.aac = aac;
    c.mode = mode;
    c.fps = 25;
    return c;
}

struct Frame
{
    int code = 0;
    std::vector<uint8_t> data;
    P2PFrameInfo info{};
    unsigned int number = 0;
    int actual = 0;
    int expected = 0;
};

class P2PSimFixture : public ocltest::CameraSimFixture
{
public:
    static int connect(const QString& uid);
    static int startClient(int sid, int channel, const QByteArray& password, int timeoutSec = 5,
                           AVClientStartOutConfig* out = nullptr);
    // Polls for the next receive result other than "nothing queued".
    static Frame nextFrame(int index, int ms, int bufferSize = 262144);
    static int sendIo(int index, unsigned type, const QByteArray& payload);
    // Waits for the next IOCtrl reply: its type and payload, or a code.
    static int recvIo(int index, int ms, unsigned* type, QByteArray* payload);
};

// Annex B NAL unit types of a frame.
std::vector<int> nalTypes(const std::vector<uint8_t>& data, bool h265);

class Decoder
{
public:
    explicit Decoder(int codecId); // P2P_CODEC_*
    ~Decoder();
    bool isOpen() const { return m_ctx != nullptr; }
    // Decodes one packet; calls back with each picture or sample frame.
    int decode(const std::vector<uint8_t>& data, const std::function<void(const AVFrame*)>& onFrame);

private:
    AVCodecContext* m_ctx = nullptr;
    AVFrame* m_frame = nullptr;
};

// Relative power of `hz` in 8 kHz samples (Goertzel).
double tonePower(const std::vector<float>& samples, double hz);
std::vector<float> samplesOf(const AVFrame* frame);

} // namespace p2psim
