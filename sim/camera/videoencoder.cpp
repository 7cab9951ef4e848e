/*
 * Draws numbered test pictures and encodes them with libx264 or libx265. The constructor opens the
 * encoder and allocates one frame and one packet, which encode reuses for each picture: paint
 * fills the frame, the encoder takes it, and the packets it gives are gathered in the caller's
 * EncodedFrame. If opening fails, m_ctx stays null, isOpen is false and encode returns false.
 */
#include "videoencoder.h"

#include "framestamp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace {
// 3x5 digits for the number drawn under the stamp.
const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                 "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                 "111101111101111", "111101111001111"};
}

VideoEncoder::VideoEncoder(bool h265, int width, int height, int fps, int gop) : m_width(width), m_height(height)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(h265 ? "libx265" : "libx264");
    if (!codec) {
        m_error = h265 ? "libx265 not available" : "libx264 not available";
        return;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    av_opt_set(ctx->priv_data, "preset", "ultrafast", 0);
    // Together with no B-frames this avoids lookahead, so a picture can come out in the same
    // encode call that sent it in.
    av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(ctx->priv_data, "forced-idr", "1", 0);
    if (h265)
        av_opt_set(ctx->priv_data, "x265-params",
                   "repeat-headers=1:bframes=0:pools=none:frame-threads=1:log-level=error:keyint=30:min-keyint=30", 0);
    else
        av_opt_set(ctx->priv_data, "x264-params", "bframes=0:sliced-threads=0:scenecut=0", 0);
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        m_error = "cannot open the video encoder";
        return;
    }
    // Set only after a successful open, because isOpen and encode take a non-null context as ready
    // for use.
    m_ctx = ctx;
    m_frame = av_frame_alloc();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
}

VideoEncoder::~VideoEncoder()
{
    // These free functions accept null pointers, so an encoder that failed to open is destroyed
    // the same way.
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

// Layers go on in order: background, square, digits, stamp. The stamp comes last so that nothing
// covers its cells. Rows are addressed through linesize, which may be larger than the width
// because of alignment.
void VideoEncoder::paint(uint32_t number, int lens)
{
    uint8_t* y = m_frame->data[0];
    const int ys = m_frame->linesize[0];
    for (int row = 0; row < m_height; ++row)
        std::memset(y + row * ys, lens ? 96 : 128, static_cast<size_t>(m_width));
    for (int p = 1; p < 3; ++p)
        for (int row = 0; row < m_height / 2; ++row)
            std::memset(m_frame->data[p] + row * m_frame->linesize[p], 128, static_cast<size_t>(m_width / 2));
    // Motion: a square that walks along the bottom half.
    const int sq = std::max(8, m_height / 8);
    // At 640x360 the square is 45 pixels wide and moves 4 per frame; x0 wraps at 595, so frame 149
    // puts it at 1.
    const int x0 = static_cast<int>((number * 4u) % static_cast<uint32_t>(std::max(1, m_width - sq)));
    const int y0 = m_height - sq - 2;
    for (int r = 0; r < sq; ++r)
        std::memset(y + (y0 + r) * ys + x0, 220, static_cast<size_t>(sq));
    // Digits of the frame number.
    const int cell = FrameStamp::cellSize(m_width);
    const int px = std::max(2, cell / 4);
    const std::string text = std::to_string(number);
    int cx = 4;
    const int cy = cell + 4;
    for (char ch : text) {
        // A glyph is 15 characters, five rows of three: 1 is 010 110 010 010 111.
        const char* g = kDigits[ch - '0'];
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx)
                if (g[gy * 3 + gx] == '1' && cy + (gy + 1) * px < m_height && cx + (gx + 1) * px < m_width)
                    for (int r = 0; r < px; ++r)
                        std::memset(y + (cy + gy * px + r) * ys + cx + gx * px, 16, static_cast<size_t>(px));
        cx += 4 * px;
    }
    FrameStamp::draw(y, ys, m_width, m_height, number, lens);
}

bool VideoEncoder::encode(uint32_t number, int lens, bool forceKey, EncodedFrame* out)
{
    if (!m_ctx)
        return false;
    // The encoder may still hold a reference to the last picture; this gives the frame a buffer of
    // its own before paint overwrites it.
    if (av_frame_make_writable(m_frame) < 0)
        return false;
    paint(number, lens);
    m_frame->pts = m_pts++;
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return false;
    bool got = false;
    out->data.clear();
    out->key = false;
    // Drains all packets that are ready and joins their data; the result is a key frame if one of
    // them is.
    while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
        out->data.insert(out->data.end(), m_packet->data, m_packet->data + m_packet->size);
        out->key = out->key || (m_packet->flags & AV_PKT_FLAG_KEY);
        av_packet_unref(m_packet);
        got = true;
    }
    out->number = number;
    out->width = m_width;
    out->height = m_height;
    return got && !out->data.empty();
}
