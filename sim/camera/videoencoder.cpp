/*
 * Draws numbered test pictures into one reused YUV 4:2:0 frame and turns them into H.264 or H.265
 * data through libavcodec. encode() drives it: it paints the frame, sends it and collects the
 * packets that come back. Painting goes in layers: the flat or detailed background, then the
 * number, the stamp and, when switched on, the card rows. The detailed background comes from a
 * Scene, which computes its costly parts once and then combines them for each frame. If the
 * constructor fails there is no codec context, and encode() returns false.
 */
#include "videoencoder.h"

#include "framestamp.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// 3x5 digits for the number drawn under the stamp.
const char* const kDigits[10] = {"111101101101111", "010110010010111", "111001111100111", "111001111001111",
                                 "101101111001001", "111100111001111", "111100111101111", "111001001001001",
                                 "111101111101111", "111101111001111"};
}

// The detailed picture's still parts, made once per encoder: a textured scene
// (gradient, bricks with mortar edges, fine grain, a stripe field) that pans
// sideways, its colours, and a table of sensor noise read at a new offset
// every frame.
class VideoEncoder::Scene
{
public:
    Scene(int width, int height, int lens);
    void paint(AVFrame* frame, uint32_t number);

private:
    // Xorshift generator; a zero state would stay zero for ever, so the seed must not be zero. The
    // constructor and paint() draw from one sequence, so a frame's noise depends on how many
    // frames were painted before it, not on its number.
    uint32_t next()
    {
        m_seed ^= m_seed << 13;
        m_seed ^= m_seed >> 17;
        m_seed ^= m_seed << 5;
        return m_seed;
    }

    // paint() starts reading the noise at an offset from 0 to 65535; this slack keeps the last
    // pixel's read inside the table.
    static constexpr int kNoiseSlack = 1 << 16;
    int m_width, m_height;
    uint32_t m_seed;
    std::vector<uint8_t> m_luma, m_u, m_v;
    std::vector<int8_t> m_noise;
    std::vector<int16_t> m_sweep;
};

VideoEncoder::Scene::Scene(int width, int height, int lens)
    : m_width(width), m_height(height), m_seed(lens ? 0x9e3779b9u : 0x2545f491u)
{
    const int cw = width / 2, ch = height / 2;
    m_luma.resize(size_t(width) * size_t(height));
    m_u.resize(size_t(cw) * size_t(ch));
    m_v.resize(size_t(cw) * size_t(ch));
    // Fine grain: random values every 6 pixels, interpolated between.
    constexpr int kGrain = 6;
    // The interpolation also reads the grid points to the right and below, hence the spare ones.
    const int gw = width / kGrain + 2, gh = height / kGrain + 2;
    std::vector<int> grain(size_t(gw) * size_t(gh));
    for (int& g : grain)
        g = int(next() % 37) - 18;
    // Bricks of 48x32 pixels, every other row shifted by half a brick.
    constexpr int kBrickW = 48, kBrickH = 32;
    // The half-brick shift can push xs past the picture's edge, so rows have spare bricks: at
    // width 96, x = 95 gives xs = 119 and column 2.
    const int bw = width / kBrickW + 2, bh = height / kBrickH + 2;
    std::vector<int> brick(size_t(bw) * size_t(bh)), hueU(brick.size()), hueV(brick.size());
    for (size_t i = 0; i < brick.size(); ++i) {
        brick[i] = int(next() % 71) - 35;
        hueU[i] = int(next() % 51) - 25;
        hueV[i] = int(next() % 51) - 25;
    }
    auto brickAt = [&](int x, int y, bool* mortar) {
        const int row = y / kBrickH;
        const int xs = x + (row & 1) * (kBrickW / 2);
        *mortar = y % kBrickH < 2 || xs % kBrickW < 2;
        return size_t(row) * size_t(bw) + size_t(xs / kBrickW);
    };
    const int base = lens ? 20 : 40;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer gradient, three fifths across and two fifths down: x = 960 of 1920 gives 75,
            // then 75 * 3 / 5 = 45.
            int v = base + 150 * x / width * 3 / 5 + 150 * y / height * 2 / 5;
            bool mortar = false;
            const size_t b = brickAt(x, y, &mortar);
            v += mortar ? -45 : brick[b];
            const int gx = x / kGrain, gy = y / kGrain, fx = x % kGrain, fy = y % kGrain;
            const int g00 = grain[size_t(gy) * gw + gx], g10 = grain[size_t(gy) * gw + gx + 1];
            const int g01 = grain[size_t(gy + 1) * gw + gx], g11 = grain[size_t(gy + 1) * gw + gx + 1];
            // Bilinear blend of four grid points. The weights add up to 36, which the division
            // takes out again, so the grain stays within -18 to 18.
            v += ((g00 * (kGrain - fx) + g10 * fx) * (kGrain - fy) + (g01 * (kGrain - fx) + g11 * fx) * fy) /
                 (kGrain * kGrain);
            // A field of fine diagonal stripes in the right third: sharp edges everywhere.
            if (x > width * 2 / 3 && y > height / 3 && ((x + y) / 3) % 4 < 2)
                v += 50;
            m_luma[size_t(y) * size_t(width) + size_t(x)] = uint8_t(std::clamp(v, 16, 235));
        }
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            bool mortar = false;
            // A chroma sample covers 2x2 luma pixels; doubling the position keeps each hue on its
            // own brick.
            const size_t b = brickAt(2 * x, 2 * y, &mortar);
            const int u = 128 + 50 * x / cw - 25 + (mortar ? 0 : hueU[b]);
            const int v = 128 + 40 * y / ch - 20 + (mortar ? 0 : hueV[b]);
            m_u[size_t(y) * size_t(cw) + size_t(x)] = uint8_t(std::clamp(u, 16, 240));
            m_v[size_t(y) * size_t(cw) + size_t(x)] = uint8_t(std::clamp(v, 16, 240));
        }
    // Sensor noise, roughly Gaussian with a deviation of about 3.5 levels.
    m_noise.resize(m_luma.size() + kNoiseSlack);
    // Three draws of 0 to 6 sum to 0 to 18; subtracting 9 centres them on zero.
    for (int8_t& n : m_noise)
        n = int8_t(int(next() % 7) + int(next() % 7) + int(next() % 7) - 9);
    m_sweep.resize(size_t(width));
}

void VideoEncoder::Scene::paint(AVFrame* frame, uint32_t number)
{
    const int w = m_width, h = m_height, cw = w / 2, ch = h / 2;
    // The scene pans 2 pixels a frame; a light sweep (a moving gradient) crosses it faster.
    const int shift = int((number * 2u) % uint32_t(w)) & ~1;
    for (int x = 0; x < w; ++x) {
        // A triangle wave 400 pixels long: t = 0 gives -24, t = 100 gives 0 and t = 200 the peak
        // of 24.
        const int t = int((uint32_t(x) + number * 6u) % 400u);
        m_sweep[size_t(x)] = int16_t((t < 200 ? t : 400 - t) * 48 / 200 - 24);
    }
    const int8_t* noise = m_noise.data() + next() % kNoiseSlack;
    uint8_t* luma = frame->data[0];
    const int ls = frame->linesize[0];
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = m_luma.data() + size_t(y) * size_t(w);
        const int8_t* nz = noise + size_t(y) * size_t(w);
        uint8_t* dst = luma + y * ls;
        const int16_t* sw = m_sweep.data();
        const int rowLight = int((uint32_t(y) + number * 3u) % 300u);
        const int ro = (rowLight < 150 ? rowLight : 300 - rowLight) * 24 / 150 - 12;
        // The pan wraps round at this column. With w = 640 and shift = 40, x = 599 reads scene
        // column 639 and x = 600 reads column 0. The noise is added unshifted, so it does not pan
        // along.
        const int split = w - shift;
        for (int x = 0; x < split; ++x)
            dst[x] = uint8_t(std::clamp(src[x + shift] + sw[x] + ro + nz[x], 0, 255));
        for (int x = split; x < w; ++x)
            dst[x] = uint8_t(std::clamp(src[x - split] + sw[x] + ro + nz[x], 0, 255));
    }
    // The luma shift is kept even, so half of it moves the colour by exactly the same distance.
    const int cshift = shift / 2;
    for (int p = 1; p < 3; ++p) {
        const std::vector<uint8_t>& plane = p == 1 ? m_u : m_v;
        for (int y = 0; y < ch; ++y) {
            const uint8_t* src = plane.data() + size_t(y) * size_t(cw);
            uint8_t* dst = frame->data[p] + y * frame->linesize[p];
            std::memcpy(dst, src + cshift, size_t(cw - cshift));
            std::memcpy(dst + cw - cshift, src, size_t(cshift));
        }
    }
    // A moving object: a chequered box bouncing across the lower part.
    const int box = std::max(16, h / 5) & ~1;
    const int top = FrameStamp::bandHeight(w) * 3;
    const int spanX = std::max(1, w - box), spanY = std::max(1, h - top - box);
    // Positions run over twice the span and are folded back, which turns the box at the edges.
    // With w = 1920 and box = 216, spanX is 1704; frame 300 gives tx = 2100 and bx = 3408 - 2100 =
    // 1308.
    const int tx = int((number * 7u) % uint32_t(2 * spanX)), ty = int((number * 3u) % uint32_t(2 * spanY));
    const int bx = tx < spanX ? tx : 2 * spanX - tx;
    const int by = top + (ty < spanY ? ty : 2 * spanY - ty);
    const int square = std::max(4, box / 8);
    for (int r = 0; r < box && by + r < h; ++r)
        for (int c = 0; c < box && bx + c < w; ++c)
            luma[(by + r) * ls + bx + c] = ((r / square + c / square) & 1) ? 210 : 45;
    for (int r = 0; r < box / 2 && (by / 2) + r < ch; ++r) {
        std::memset(frame->data[1] + (by / 2 + r) * frame->linesize[1] + bx / 2, 90, size_t(box / 2));
        std::memset(frame->data[2] + (by / 2 + r) * frame->linesize[2] + bx / 2, 200, size_t(box / 2));
    }
}

// Keeps the bits per pixel about the same at other sizes: 3000 kb/s becomes 1333 at 1280x720. The
// floor catches tiny pictures; 160x90 would come to 21.
int VideoEncoder::scaledKbps(int bitrateKbps, int width, int height)
{
    const double area = double(width) * double(height) / (1920.0 * 1080.0);
    return std::max(50, int(std::lround(bitrateKbps * area)));
}

VideoEncoder::VideoEncoder(bool h265, int width, int height, int fps, int gop, Picture picture, int bitrateKbps)
    : m_width(width), m_height(height), m_picture(picture)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(h265 ? "libx265" : "libx264");
    if (!codec) {
        m_error = h265 ? "libx265 not available" : "libx264 not available";
        return;
    }
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->width = width;
    ctx->height = height;
    // One tick is one frame, which is why encode() can raise pts by one each time.
    ctx->time_base = AVRational{1, fps};
    ctx->framerate = AVRational{fps, 1};
    ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    ctx->gop_size = gop;
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    const bool detailed = picture == Picture::Detailed;
    if (detailed) {
        // As a camera encodes: a steady rate with a buffer of half a second;
        // for H.264 with CABAC and the deblocking filter (x264's superfast).
        m_targetKbps = scaledKbps(bitrateKbps, width, height);
        ctx->bit_rate = int64_t(m_targetKbps) * 1000;
        ctx->rc_max_rate = ctx->bit_rate;
        ctx->rc_buffer_size = int(ctx->bit_rate / 2);
    }
    // Private options must be set before avcodec_open2(), which reads them.
    av_opt_set(ctx->priv_data, "preset", detailed && !h265 ? "superfast" : "ultrafast", 0);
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
    // Stored only after a successful open, so a non-null m_ctx stands for an opened encoder.
    m_ctx = ctx;
    m_frame = av_frame_alloc();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
}

// Defined here because unique_ptr needs the complete Scene type to delete it. The FFmpeg free
// functions accept null, which covers a failed constructor.
VideoEncoder::~VideoEncoder()
{
    av_packet_free(&m_packet);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_ctx);
}

// Each layer writes over the one before, so the stamp and card rows come last to stay readable
// over scene and noise.
void VideoEncoder::paint(uint32_t number, int lens)
{
    if (m_picture == Picture::Detailed) {
        // Built on first use, when the lens becomes known; the scene keeps the look of that first
        // lens.
        if (!m_scene)
            m_scene.reset(new Scene(m_width, m_height, lens));
        m_scene->paint(m_frame, number);
    } else
        paintFlat(number, lens);
    paintNumber(number);
    FrameStamp::draw(m_frame->data[0], m_frame->linesize[0], m_width, m_height, number, lens);
    if (m_cardRows)
        FrameStamp::drawCard(m_frame->data[0], m_frame->linesize[0], m_width, m_height, m_cardSecond, m_cardEpoch);
}

void VideoEncoder::paintFlat(uint32_t number, int lens)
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
    // Four pixels a frame, then a jump back to the left: at 640x360 the square is 45 wide, so x0
    // wraps at 595 and frame 150 lands on 5.
    const int x0 = static_cast<int>((number * 4u) % static_cast<uint32_t>(std::max(1, m_width - sq)));
    const int y0 = m_height - sq - 2;
    for (int r = 0; r < sq; ++r)
        std::memset(y + (y0 + r) * ys + x0, 220, static_cast<size_t>(sq));
}

// Digits of the frame number, under the stamp.
void VideoEncoder::paintNumber(uint32_t number)
{
    uint8_t* y = m_frame->data[0];
    const int ys = m_frame->linesize[0];
    const int cell = FrameStamp::cellSize(m_width);
    const int px = std::max(2, cell / 4);
    const std::string text = std::to_string(number);
    int cx = 4;
    const int cy = cell + 4;
    for (char ch : text) {
        // A glyph is read row by row, three characters to a row.
        const char* g = kDigits[ch - '0'];
        for (int gy = 0; gy < 5; ++gy)
            for (int gx = 0; gx < 3; ++gx)
                if (g[gy * 3 + gx] == '1' && cy + (gy + 1) * px < m_height && cx + (gx + 1) * px < m_width)
                    for (int r = 0; r < px; ++r)
                        std::memset(y + (cy + gy * px + r) * ys + cx + gx * px, 16, static_cast<size_t>(px));
        // Three dot columns plus an empty one between digits.
        cx += 4 * px;
    }
}

bool VideoEncoder::encode(uint32_t number, int lens, bool forceKey, EncodedFrame* out)
{
    if (!m_ctx)
        return false;
    // The encoder may still hold a reference to the last picture's buffer, so the frame needs a
    // buffer of its own before paint() overwrites it.
    if (av_frame_make_writable(m_frame) < 0)
        return false;
    paint(number, lens);
    // Counts pictures handed over, not their numbers, so pts keeps rising when the caller repeats
    // or skips a number.
    m_frame->pts = m_pts++;
    // The frame is reused: without going back to NONE, one forced key picture would force all
    // later ones.
    m_frame->pict_type = forceKey ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return false;
    bool got = false;
    out->data.clear();
    out->key = false;
    // Takes packets until the encoder has no more to give. The bytes are copied because
    // av_packet_unref() releases them.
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
