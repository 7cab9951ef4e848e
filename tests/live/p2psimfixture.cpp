/*
 * Takes a simulator test from a camera UID to decoded media. connect opens a session, startClient
 * logs an AV client in on one of its channels, and the index that returns is what nextFrame,
 * sendIo and recvIo work on. Received bytes can then go to nalTypes, or through Decoder and
 * samplesOf to tonePower. Negative codes of the P2P layer are passed on unchanged, so tests
 * compare them directly. The caller stops the client and closes the session.
 */
#include "p2psimfixture.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <QElapsedTimer>
#include <QThread>

namespace p2psim {

int P2PSimFixture::connect(const QString& uid)
{
    const int sid = IOTC_Get_SessionID();
    if (sid < 0)
        return sid;
    const int r = IOTC_Connect_ByUID_Parallel(uid.toUtf8().constData(), sid);
    if (r < 0) {
        // The session ID was taken before the connect, so a failed connect has to give it back
        // here.
        IOTC_Session_Close(sid);
        return r;
    }
    return sid;
}

int P2PSimFixture::startClient(int sid, int channel, const QByteArray& password, int timeoutSec,
                         AVClientStartOutConfig* outRecord)
{
    AVClientStartInConfig in{};
    in.cbSize = sizeof in;
    in.iotcSessionId = sid;
    in.iotcChannelId = static_cast<uint8_t>(channel);
    in.timeoutSec = uint32_t(timeoutSec);
    in.account = "admin";
    in.password = password.constData();
    in.resend = 1;
    in.securityMode = 2;
    AVClientStartOutConfig out{};
    out.cbSize = sizeof out;
    const int r = avClientStartEx(&in, &out);
    // Copied on failure too, so a refused start can be inspected.
    if (outRecord)
        *outRecord = out;
    return r;
}

Frame P2PSimFixture::nextFrame(int index, int ms, int bufferSize)
{
    Frame f;
    std::vector<uint8_t> buf(static_cast<size_t>(bufferSize));
    QElapsedTimer t;
    t.start();
    // Receives at least once even if ms is 0; after a timeout the code is AV_ER_DATA_NOREADY and
    // data is empty.
    do {
        int infoSize = 0;
        f.code = avRecvFrameData2(index, reinterpret_cast<char*>(buf.data()), bufferSize, &f.actual, &f.expected,
                                  reinterpret_cast<char*>(&f.info), sizeof f.info, &infoSize, &f.number);
        if (f.code != AV_ER_DATA_NOREADY) {
            if (f.code > 0)
                f.data.assign(buf.begin(), buf.begin() + f.code);
            return f;
        }
        QThread::msleep(3);
    } while (t.elapsed() < ms);
    return f;
}

int P2PSimFixture::sendIo(int index, unsigned type, const QByteArray& payload)
{
    return avSendIOCtrl(index, type, payload.constData(), payload.size());
}

int P2PSimFixture::recvIo(int index, int ms, unsigned* type, QByteArray* payload)
{
    char buf[1024];
    const int n = avRecvIOCtrl(index, type, buf, sizeof buf, unsigned(ms));
    // An empty reply still replaces the payload; a negative code leaves it alone.
    if (n >= 0)
        *payload = QByteArray(buf, n);
    return n;
}

std::vector<int> nalTypes(const std::vector<uint8_t>& d, bool h265)
{
    std::vector<int> out;
    for (size_t i = 0; i + 3 < d.size(); ++i) {
        // A four-byte start code matches through its last three bytes: in 00 00 00 01 67 the hit
        // is at i = 1, and 0x67 & 0x1f gives 7.
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            const uint8_t h = d[i + 3];
            out.push_back(h265 ? (h >> 1) & 0x3f : h & 0x1f);
            i += 3;
        }
    }
    return out;
}

Decoder::Decoder(int codecId)
{
    AVCodecID id = AV_CODEC_ID_H264;
    switch (codecId) {
    case P2P_CODEC_H265: id = AV_CODEC_ID_HEVC; break;
    case P2P_CODEC_AAC: id = AV_CODEC_ID_AAC; break;
    case P2P_CODEC_ALAW: id = AV_CODEC_ID_PCM_ALAW; break;
    default: break;
    }
    const AVCodec* c = avcodec_find_decoder(id);
    if (!c)
        return;
    m_ctx = avcodec_alloc_context3(c);
    // Raw A-law carries no header, so rate and layout have to be set before the open.
    if (id == AV_CODEC_ID_PCM_ALAW) {
        m_ctx->sample_rate = 8000;
        av_channel_layout_default(&m_ctx->ch_layout, 1);
    }
    m_ctx->thread_count = 1;
    // Freeing also nulls m_ctx, which makes isOpen() false and decode() return -1.
    if (avcodec_open2(m_ctx, c, nullptr) < 0)
        avcodec_free_context(&m_ctx);
    m_frame = av_frame_alloc();
}

Decoder::~Decoder()
{
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

int Decoder::decode(const std::vector<uint8_t>& data, const std::function<void(const AVFrame*)>& onFrame)
{
    if (!m_ctx)
        return -1;
    AVPacket* pkt = av_packet_alloc();
    av_new_packet(pkt, int(data.size()));
    memcpy(pkt->data, data.data(), data.size());
    int r = avcodec_send_packet(m_ctx, pkt);
    av_packet_free(&pkt);
    if (r < 0)
        return r;
    int n = 0;
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
        onFrame(m_frame);
        av_frame_unref(m_frame);
        ++n;
    }
    return n;
}

std::vector<float> samplesOf(const AVFrame* f)
{
    std::vector<float> out;
    for (int i = 0; i < f->nb_samples; ++i) {
        // Dividing by 32768 maps 16-bit samples to -1..1, the range of the float formats.
        if (f->format == AV_SAMPLE_FMT_S16)
            out.push_back(reinterpret_cast<const int16_t*>(f->data[0])[i] / 32768.0f);
        else if (f->format == AV_SAMPLE_FMT_FLTP || f->format == AV_SAMPLE_FMT_FLT)
            out.push_back(reinterpret_cast<const float*>(f->data[0])[i]);
    }
    return out;
}

// The result is divided by the sample count once, so it still grows with length: compare values
// from the same samples.
double tonePower(const std::vector<float>& s, double hz)
{
    const double w = 2.0 * M_PI * hz / 8000.0;
    const double coeff = 2.0 * std::cos(w);
    double q1 = 0, q2 = 0;
    for (float x : s) {
        const double q0 = coeff * q1 - q2 + x;
        q2 = q1;
        q1 = q0;
    }
    const double power = q1 * q1 + q2 * q2 - coeff * q1 * q2;
    return s.empty() ? 0 : power / double(s.size());
}

} // namespace p2psim
