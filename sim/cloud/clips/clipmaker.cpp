/*
 * Paints numbered frames and a sine tone, encodes them into packets kept in memory, and writes
 * those packets into several container files. makeAll() and makeBench() are chains of && in which
 * encodeVideo() and encodeAudio() fill Stream objects and mux() copies their packets into files,
 * so one encode serves many files. The first step that fails ends the chain, and its text goes
 * through fail() and m_error to errorText. cutAndCorrupt() reads av.mp4 back from the folder, so
 * it has to run after the mux() call that writes it.
 */
#include "clipmaker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "framestamp.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

namespace {

constexpr int kSampleRate = 44100;
constexpr double kTone = 440.0;
// Distance between keyframes in frames. encodeVideo() repeats the number as keyint=8 in the
// encoder's own options, so the two have to change together.
constexpr int kGop = 8;

// av_strerror() writes a generic text for a code it does not know, so its result needs no check.
QString averror(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// A moving grey ramp with a brighter box, and the stamp on top. Chroma is
// flat (4:2:0 or 4:2:2 planes, whatever the frame holds).
void paint(AVFrame* f, uint32_t number)
{
    const int w = f->width, h = f->height;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
        // Luma runs from 40 to 199, darker than the box at 220. In frame 1, x = 157 gives (157 +
        // 3) % 160 = 0 and so 40; the ramp moves three pixels to the left per frame.
        for (int x = 0; x < w; ++x)
            row[x] = static_cast<uint8_t>(40 + ((x + 3 * static_cast<int>(number)) % 160));
    }
    const int box = std::max(8, h / 6);
    // The box moves five pixels to the right per frame and wraps before it would cross the edge.
    // At 320x180 it is 30 wide, so the modulus is 290: frame 1 puts it at 5, frame 58 back at 0.
    // The inner max() prevents a modulus of zero when the box is as wide as the frame.
    const int bx = static_cast<int>((number * 5) % static_cast<uint32_t>(std::max(1, w - box)));
    const int by = h / 2;
    for (int y = by; y < std::min(h, by + box); ++y)
        std::fill_n(f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0] + bx, box, uint8_t(220));
    // 4:2:2 halves the chroma in width but not in height, so a 180-line frame has 180 chroma rows
    // there and 90 in 4:2:0.
    const int chromaRows = f->format == AV_PIX_FMT_YUV422P ? h : (h + 1) / 2;
    for (int p = 1; p <= 2; ++p) {
        for (int y = 0; y < chromaRows; ++y)
            std::fill_n(f->data[p] + static_cast<ptrdiff_t>(y) * f->linesize[p], (w + 1) / 2,
                        uint8_t(p == 1 ? 120 : 136));
    }
    FrameStamp::draw(f->data[0], f->linesize[0], w, h, number, 0);
}

// A fine texture that pans with the ramp (so prediction finds it again),
// over the luma below the stamp: detail for a camera-like bit rate.
void addGrain(AVFrame* f, uint32_t number)
{
    // Starts two band heights down so that the noise stays off the stamp. It adds to the luma
    // already in the frame, so paint() has to run first.
    for (int y = FrameStamp::bandHeight(f->width) * 2; y < f->height; ++y) {
        uint8_t* row = f->data[0] + static_cast<ptrdiff_t>(y) * f->linesize[0];
        for (int x = 0; x < f->width; ++x) {
            // Hashes cells of two by two pixels. The 3 * number term follows the ramp: x = 10 in
            // frame 2 and x = 13 in frame 1 both give 16 / 2 = 8, hence the same grain. The
            // arithmetic is unsigned, so overflow wraps in a defined way.
            uint32_t v =
                (static_cast<uint32_t>(x) + 3 * number) / 2 * 73856093u ^ static_cast<uint32_t>(y / 2) * 19349663u;
            v ^= v >> 13;
            v *= 0x5bd1e995u;
            v ^= v >> 15;
            // v % 9 - 4 lies between -4 and 4; the clamp keeps the sum from wrapping around in
            // eight bits.
            row[x] = static_cast<uint8_t>(std::clamp(int(row[x]) + int(v % 9) - 4, 0, 255));
        }
    }
}

// Takes every packet the encoder has ready; false on an encoder error.
bool drain(AVCodecContext* c, std::vector<AVPacket*>* out, bool* ended)
{
    // EAGAIN means the encoder wants another frame, EOF that a flush has delivered its last
    // packet; *ended tells the two apart. Packets pushed to out belong to it from then on, while
    // the one allocated for a call that brings nothing is freed here.
    while (true) {
        AVPacket* p = av_packet_alloc();
        const int r = avcodec_receive_packet(c, p);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            av_packet_free(&p);
            *ended = r == AVERROR_EOF;
            return true;
        }
        if (r < 0) {
            av_packet_free(&p);
            return false;
        }
        out->push_back(p);
    }
}

double seconds(int64_t ts, AVRational tb)
{
    // Brings timestamps of different time bases onto one scale: 45 in 1/15 is 3.0 s. A packet
    // without a timestamp counts as 0.
    return ts == AV_NOPTS_VALUE ? 0.0 : ts * av_q2d(tb);
}

} // namespace

// Frees the packets that drain() handed over; the deleted copy operations ensure that this happens
// once. The parameters may still be null after an early failure, which avcodec_parameters_free()
// accepts.
ClipMaker::Stream::~Stream()
{
    for (AVPacket*& p : packets)
        av_packet_free(&p);
    avcodec_parameters_free(&parameters);
}

ClipMaker::ClipMaker(const QString& dir) : m_dir(dir) {}

ClipMaker::~ClipMaker() = default;

// Keeps the first message, since it names the cause, and returns false so that callers can write
// "return ok || fail(...)".
bool ClipMaker::fail(const QString& what)
{
    if (m_error.isEmpty())
        m_error = what;
    return false;
}

// Sends round(seconds * fps) painted frames through the named encoder, with a time base of one
// frame. The defaults give 8 * 15 = 120 frames, stamped 1 to 120 with pts 0 to 119, so stamp 16 is
// shown at 1.0 s.
bool ClipMaker::encodeVideo(const Video& settings, Stream* out)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(settings.encoder);
    if (!codec)
        return fail(QStringLiteral("no encoder %1").arg(QLatin1String(settings.encoder)));
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = settings.width;
    c->height = settings.height;
    c->pix_fmt = settings.format;
    c->time_base = AVRational{1, settings.fps};
    c->framerate = AVRational{settings.fps, 1};
    c->gop_size = kGop;
    c->max_b_frames = 2;
    // Puts the parameter sets into the codec's extradata, where MP4 needs them, instead of
    // repeating them in the stream. Like the options below, it has to be set before
    // avcodec_open2().
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const bool hevc = codec->id == AV_CODEC_ID_HEVC;
    av_opt_set(c->priv_data, "preset", hevc ? "ultrafast" : "veryfast", 0);
    // Fixed groups of pictures with two B-frames between the references.
    av_opt_set(c->priv_data, hevc ? "x265-params" : "x264-params",
               hevc ? "keyint=8:min-keyint=8:scenecut=0:bframes=2:b-adapt=0:log-level=error"
                    : "keyint=8:min-keyint=8:scenecut=0:bframes=2:b-adapt=0",
               0);
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        avcodec_free_context(&c);
        return fail(QStringLiteral("cannot open %1: %2").arg(QLatin1String(settings.encoder), averror(r)));
    }
    AVFrame* f = av_frame_alloc();
    f->format = settings.format;
    f->width = settings.width;
    f->height = settings.height;
    // The buffer is sized from the format, width and height, so these come first. A failure is
    // picked up by ok below, which skips the loop and still reaches the cleanup.
    r = av_frame_get_buffer(f, 0);
    const int count = static_cast<int>(std::lround(settings.seconds * settings.fps));
    bool ended = false;
    bool ok = r >= 0;
    for (int i = 0; ok && i < count; ++i) {
        // The encoder may still hold a reference to the frame sent before, as B-frames make it
        // look ahead. This gives f a buffer of its own then; painting without it would change a
        // picture not yet encoded.
        ok = av_frame_make_writable(f) >= 0;
        paint(f, static_cast<uint32_t>(i + 1));
        if (settings.grain)
            addGrain(f, static_cast<uint32_t>(i + 1));
        f->pts = i;
        ok = ok && avcodec_send_frame(c, f) >= 0 && drain(c, &out->packets, &ended);
    }
    // The null frame flushes the pictures the encoder held back for reordering. Unless it then
    // reports its end, the stream is incomplete and counts as failed.
    ok = ok && avcodec_send_frame(c, nullptr) >= 0 && drain(c, &out->packets, &ended) && ended;
    // One tick is one frame here. The last packet has no successor from which a muxer could work
    // out its length.
    for (AVPacket* p : out->packets) {
        if (p->duration == 0)
            p->duration = 1;
    }
    // The parameters and the time base are copied out before the context that holds them is freed.
    out->parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(out->parameters, c);
    out->timeBase = c->time_base;
    av_frame_free(&f);
    avcodec_free_context(&c);
    return ok || fail(QStringLiteral("encoding with %1 failed").arg(QLatin1String(settings.encoder)));
}

// Encodes the tone in stereo with timestamps that count samples, so the time base is 1/44100.
bool ClipMaker::encodeAudio(double secs, Stream* out)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return fail(QStringLiteral("no AAC encoder"));
    AVCodecContext* c = avcodec_alloc_context3(codec);
    // Planar float: each channel has its own plane, data[0] and data[1], which the loop below
    // fills separately.
    c->sample_fmt = AV_SAMPLE_FMT_FLTP;
    c->sample_rate = kSampleRate;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = 96000;
    c->time_base = AVRational{1, kSampleRate};
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(c, codec, nullptr);
    if (r < 0) {
        avcodec_free_context(&c);
        return fail(QStringLiteral("cannot open the AAC encoder: %1").arg(averror(r)));
    }
    AVFrame* f = av_frame_alloc();
    f->format = c->sample_fmt;
    f->sample_rate = kSampleRate;
    av_channel_layout_copy(&f->ch_layout, &c->ch_layout);
    // The encoder sets frame_size when it is opened, so the frame can be sized no earlier than
    // here.
    f->nb_samples = c->frame_size;
    bool ok = av_frame_get_buffer(f, 0) >= 0;
    const int64_t total = static_cast<int64_t>(std::llround(secs * kSampleRate));
    bool ended = false;
    // Steps by the samples really sent. With 1024 samples per frame, 8 s are 352800 samples: 344
    // full frames and a last one of 544, after which pos equals total.
    for (int64_t pos = 0; ok && pos < total; pos += f->nb_samples) {
        ok = av_frame_make_writable(f) >= 0;
        f->nb_samples = static_cast<int>(std::min<int64_t>(c->frame_size, total - pos));
        for (int ch = 0; ok && ch < 2; ++ch) {
            auto* s = reinterpret_cast<float*>(f->data[ch]);
            // The phase comes from the position in the whole tone, not in the frame, so the wave
            // runs on without a jump between frames.
            for (int i = 0; i < f->nb_samples; ++i)
                s[i] = 0.3f * static_cast<float>(std::sin(2 * M_PI * kTone * double(pos + i) / kSampleRate));
        }
        f->pts = pos;
        ok = ok && avcodec_send_frame(c, f) >= 0 && drain(c, &out->packets, &ended);
    }
    ok = ok && avcodec_send_frame(c, nullptr) >= 0 && drain(c, &out->packets, &ended) && ended;
    out->parameters = avcodec_parameters_alloc();
    avcodec_parameters_from_context(out->parameters, c);
    out->timeBase = c->time_base;
    av_frame_free(&f);
    avcodec_free_context(&c);
    return ok || fail(QStringLiteral("AAC encoding failed"));
}

// Encodes the picture of frame 1 as a single JPEG. MJPEG codes a picture by itself, so the packet
// comes without a flush.
bool ClipMaker::writeThumbnail(const QString& path)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
    if (!codec)
        return fail(QStringLiteral("no JPEG encoder"));
    AVCodecContext* c = avcodec_alloc_context3(codec);
    c->width = 320;
    c->height = 180;
    c->pix_fmt = AV_PIX_FMT_YUVJ420P;
    c->time_base = AVRational{1, 1};
    AVFrame* f = av_frame_alloc();
    f->format = c->pix_fmt;
    f->width = c->width;
    f->height = c->height;
    AVPacket* p = av_packet_alloc();
    bool ok = avcodec_open2(c, codec, nullptr) >= 0 && av_frame_get_buffer(f, 0) >= 0;
    if (ok) {
        paint(f, 1);
        f->pts = 0;
        ok = avcodec_send_frame(c, f) >= 0 && avcodec_receive_packet(c, p) >= 0;
    }
    if (ok) {
        QFile out(path);
        ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate)
             && out.write(reinterpret_cast<const char*>(p->data), p->size) == p->size;
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&c);
    return ok || fail(QStringLiteral("cannot write %1").arg(path));
}

// Writes copies of the streams' packets, which stay unchanged for the next file. A negative
// maxDelayUs keeps the muxer's default delay.
bool ClipMaker::mux(const QString& path, const char* format, const std::vector<const Stream*>& streams, Order order,
                    const char* options, int maxDelayUs)
{
    const QByteArray file = QFile::encodeName(path);
    AVFormatContext* oc = nullptr;
    int r = avformat_alloc_output_context2(&oc, nullptr, format, file.constData());
    if (r < 0)
        return fail(QStringLiteral("%1: %2").arg(path, averror(r)));
    for (const Stream* s : streams) {
        AVStream* st = avformat_new_stream(oc, nullptr);
        avcodec_parameters_copy(st->codecpar, s->parameters);
        // A tag of 0 lets the muxer choose the one that fits its container.
        st->codecpar->codec_tag = 0;
        st->time_base = s->timeBase;
    }
    if (maxDelayUs >= 0)
        oc->max_delay = maxDelayUs;
    AVDictionary* opts = nullptr;
    if (options)
        av_dict_parse_string(&opts, options, "=", ";", 0);
    // The segments go beside the playlist; the muxer replaces %d by the segment's number. It cuts
    // at keyframes, so with one every 8 frames at 15 fps the first cut after 2 s falls on frame
    // 32, at 2.13 s.
    if (!std::strcmp(format, "hls")) {
        const QByteArray segments = QFile::encodeName(QFileInfo(path).dir().filePath(QStringLiteral("seg%d.ts")));
        av_dict_set(&opts, "hls_segment_filename", segments.constData(), 0);
    }
    r = 0;
    // Muxers with the AVFMT_NOFILE flag, such as hls, open their files themselves.
    if (!(oc->oformat->flags & AVFMT_NOFILE))
        r = avio_open(&oc->pb, file.constData(), AVIO_FLAG_WRITE);
    if (r >= 0)
        r = avformat_write_header(oc, &opts);
    av_dict_free(&opts);

    // Packets with their stream, in the order they are written.
    std::vector<std::pair<size_t, const AVPacket*>> all;
    if (order == Order::Interleaved) {
        for (size_t i = 0; i < streams.size(); ++i) {
            for (const AVPacket* p : streams[i]->packets)
                all.emplace_back(i, p);
        }
        // Compares in seconds because the tracks have different time bases. The sort is stable, so
        // packets with equal times stay in stream order and a track keeps its decoding order.
        std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) {
            return seconds(a.second->dts, streams[a.first]->timeBase)
                   < seconds(b.second->dts, streams[b.first]->timeBase);
        });
    } else {
        // One second of each track in turn.
        for (int block = 0;; ++block) {
            // Stays false once no packet lies in this block or a later one. If the last dts is 7.9
            // s, blocks 0 to 7 are filled and block 8 ends the loop.
            bool any = false;
            for (size_t i = 0; i < streams.size(); ++i) {
                for (const AVPacket* p : streams[i]->packets) {
                    const double t = seconds(p->dts, streams[i]->timeBase);
                    // Reordering and encoder delay can make the first dts negative. At -0.13 s
                    // floor() gives -1, which matches no block, so the packet would be lost
                    // without the max().
                    const int b = std::max(0, static_cast<int>(std::floor(t)));
                    if (b == block)
                        all.emplace_back(i, p);
                    any = any || b >= block;
                }
            }
            if (!any)
                break;
        }
    }
    for (size_t k = 0; r >= 0 && k < all.size(); ++k) {
        AVPacket* p = av_packet_clone(all[k].second);
        p->stream_index = static_cast<int>(all[k].first);
        // avformat_write_header() may have replaced the time base suggested above, so the target
        // is read from the output stream.
        av_packet_rescale_ts(p, streams[all[k].first]->timeBase, oc->streams[p->stream_index]->time_base);
        // av_interleaved_write_frame() would sort the packets by dts again and undo the blocks;
        // av_write_frame() keeps the order given.
        r = order == Order::Interleaved ? av_interleaved_write_frame(oc, p) : av_write_frame(oc, p);
        av_packet_free(&p);
    }
    if (r >= 0)
        r = av_write_trailer(oc);
    if (!(oc->oformat->flags & AVFMT_NOFILE))
        avio_closep(&oc->pb);
    avformat_free_context(oc);
    return r >= 0 || fail(QStringLiteral("%1: %2").arg(path, averror(r)));
}

// truncated.mp4 and corrupt.mp4 from the bytes of av.mp4.
bool ClipMaker::cutAndCorrupt()
{
    const QDir dir(m_dir);
    QFile in(dir.filePath(QStringLiteral("av.mp4")));
    if (!in.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read av.mp4"));
    const QByteArray bytes = in.readAll();
    auto write = [&](const QString& name, const QByteArray& data) {
        QFile out(dir.filePath(name));
        return (out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(data) == data.size())
               || fail(QStringLiteral("cannot write %1").arg(name));
    };
    // Keeps the first 60 percent. av.mp4 is written with faststart, so its index is in front and
    // the cut takes media data from the end.
    if (!write(QStringLiteral("truncated.mp4"), bytes.left(bytes.size() * 6 / 10)))
        return false;
    // The media data box among the top-level boxes.
    qint64 mdat = -1;
    for (qint64 at = 0; at + 8 <= bytes.size();) {
        const auto* b = reinterpret_cast<const uchar*>(bytes.constData() + at);
        // A box starts with its size, four bytes with the highest first and the header included,
        // then its four-letter type. A size below 8 cannot lead to the next box and ends the walk,
        // but the type is compared before that.
        const qint64 size = (qint64(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
        if (bytes.mid(static_cast<int>(at + 4), 4) == "mdat") {
            mdat = at;
            break;
        }
        if (size < 8)
            break;
        at += size;
    }
    if (mdat < 0)
        return fail(QStringLiteral("av.mp4 has no media data box"));
    QByteArray bad = bytes;
    uint32_t seed = 0x1234567u;
    // Overwrites 64 bytes in every 4096, beginning 4112 bytes into the box, so its header and
    // first data stay intact. For a box at 1000 the first damage is at 5112, the next at 9208. The
    // file keeps its length.
    for (qint64 at = mdat + 16 + 4096; at + 64 <= bad.size(); at += 4096) {
        for (int i = 0; i < 64; ++i) {
            // A xorshift generator with a fixed seed, so the same input is damaged in the same way
            // on each run.
            seed ^= seed << 13;
            seed ^= seed >> 17;
            seed ^= seed << 5;
            bad[static_cast<int>(at + i)] = static_cast<char>(seed);
        }
    }
    return write(QStringLiteral("corrupt.mp4"), bad);
}

bool ClipMaker::makeAll(QString* errorText)
{
    const QDir dir(m_dir);
    // Removes the old folders first, as a shorter playlist would otherwise leave segments of an
    // earlier run behind.
    QDir(dir.filePath(QStringLiteral("hls"))).removeRecursively();
    const bool folders = dir.mkpath(QStringLiteral("hls/av")) && dir.mkpath(QStringLiteral("hls/video"));
    auto at = [&](const char* name) { return dir.filePath(QLatin1String(name)); };

    Stream video, audio, hevc, yuv422, video30;
    Video settings;
    Video hevcSpec;
    hevcSpec.encoder = "libx265";
    Video yuv422Spec;
    yuv422Spec.format = AV_PIX_FMT_YUV422P;
    Video blocksSpec;
    blocksSpec.fps = 30;
    // The order matters: folders and streams come before the files made from them, and av.mp4
    // before cutAndCorrupt().
    const bool ok = (folders || fail(QStringLiteral("cannot make %1").arg(m_dir))) && encodeVideo(settings, &video)
                    && encodeAudio(settings.seconds, &audio) && encodeVideo(hevcSpec, &hevc)
                    && encodeVideo(yuv422Spec, &yuv422) && encodeVideo(blocksSpec, &video30)
                    && mux(at("av.mp4"), "mp4", {&video, &audio}, Order::Interleaved, "movflags=+faststart")
                    && mux(at("av-moovlast.mp4"), "mp4", {&video, &audio}, Order::Interleaved, nullptr)
                    && mux(at("video.mp4"), "mp4", {&video}, Order::Interleaved, "movflags=+faststart")
                    && mux(at("audio.m4a"), "mp4", {&audio}, Order::Interleaved, "movflags=+faststart")
                    && mux(at("hevc.mp4"), "mp4", {&hevc, &audio}, Order::Interleaved, "movflags=+faststart")
                    && mux(at("yuv422.mp4"), "mp4", {&yuv422, &audio}, Order::Interleaved, "movflags=+faststart")
                    && mux(at("blocks.mp4"), "mp4", {&video30, &audio}, Order::Blocks, nullptr)
                    // As the ffmpeg command line muxes: a 0.7 s muxing delay, which starts MPEG-TS at 1.4 s.
                    && mux(at("hls/av/index.m3u8"), "hls", {&video, &audio}, Order::Interleaved,
                           "hls_time=2;hls_list_size=0;hls_playlist_type=vod", 700000)
                    && mux(at("hls/video/index.m3u8"), "hls", {&video}, Order::Interleaved,
                           "hls_time=2;hls_list_size=0;hls_playlist_type=vod", 700000)
                    && cutAndCorrupt() && writeThumbnail(at("thumb.jpg"));
    if (!ok && errorText)
        *errorText = m_error;
    return ok;
}

// Encodes 30 * 30 = 900 frames with grain and holds their packets in memory until the single mux()
// call.
bool ClipMaker::makeBench(QString* errorText)
{
    Stream video, audio;
    Video settings;
    settings.width = 1920;
    settings.height = 1080;
    settings.fps = 30;
    settings.seconds = 30;
    settings.grain = true;
    const bool ok = QDir().mkpath(m_dir) && encodeVideo(settings, &video) && encodeAudio(settings.seconds, &audio)
                    && mux(QDir(m_dir).filePath(QStringLiteral("bench-1080p.mp4")), "mp4", {&video, &audio},
                           Order::Interleaved, "movflags=+faststart");
    if (!ok && errorText)
        *errorText = m_error;
    return ok;
}
