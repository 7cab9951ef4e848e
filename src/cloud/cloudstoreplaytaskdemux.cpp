// CloudStorePlayTask: the demux and decode job (open, decode, seek,
// snapshots, end of stream).
#include "cloud/cloudstoreplaytask.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMutexLocker>
#include <QPointer>
#include <QTime>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>
#include <cstdio>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "cloud/securemediainput.h"
#include "live/codec/ffmpeghelpers.h"
#include "records/videooperatemessage.h"

namespace {

const char* const kPlayFailed = "播放云存视频失败";
const char* const kUnsupported = "不支持播放该格式的视频";
// Room for 524288 mono 16-bit samples, about 32 s at 16 kHz. decodeAudioPacket caps each
// conversion at that many samples.
constexpr int kPcmBufferBytes = 1024 * 1024;
constexpr int kOutputRate = 16000;
// Sound is queued in chunks of about 200 ms: the queue's 20 chunks then hold
// 4 s, more than a file's tracks lie apart.
constexpr int kAudioChunkBytes = kOutputRate * 2 / 5;
// After a seek, what was decoded more than this before the target is not
// shown: a playlist's seek lands at the start of the target's segment.
constexpr double kSeekLeadSeconds = 0.3;
// A seek target this close to the end, or past it, is moved back: a
// playlist's time line may end a little before the stream's start plus its
// duration. A refused seek is tried again up to this far back.
constexpr int64_t kSeekEndMarginUs = 100000;
constexpr int64_t kSeekBackOffUs = 500000;
// The step back grows with the attempt: the target itself, then 0.5 s and 1 s before it.
constexpr int kSeekTries = 3;

// Guards the lookup, which one thread may set while a demux job on a pool thread reads it.
std::mutex s_lookupMutex;
std::function<const AVCodec*(int)> s_videoDecoderLookup;

// openStream asks twice for the same stream, so a lookup must give the same answer each time. It
// runs with s_lookupMutex held and must not call setVideoDecoderLookupForTest, which would
// deadlock.
const AVCodec* findVideoDecoder(AVCodecID id)
{
    {
        std::lock_guard<std::mutex> lock(s_lookupMutex);
        if (s_videoDecoderLookup)
            return s_videoDecoderLookup(int(id));
    }
    return avcodec_find_decoder(id);
}

// Cuts to whole seconds: 75.9 gives 00:01:15, and a negative value gives 00:00:00. QTime wraps at
// midnight, so 90000 s reads 01:00:00.
QString clockText(double seconds)
{
    const int whole = seconds > 0 ? int(seconds) : 0;
    return QTime(0, 0).addSecs(whole).toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

// Applies to all players, since the lookup is static. An empty function brings back FFmpeg's own
// lookup.
void CloudStorePlayTask::setVideoDecoderLookupForTest(std::function<const AVCodec*(int)> lookup)
{
    std::lock_guard<std::mutex> lock(s_lookupMutex);
    s_videoDecoderLookup = std::move(lookup);
}

// The demux job's working state, a local of recvVideoData. The two child jobs get only a copy of
// the playback, never this struct, so its fields need no lock.
struct CloudStorePlayTask::Demux
{
    Playback playback;
    SecureMediaInput input;
    // Borrowed from input, which closes it; releaseDemux only nulls the pointer.
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    int videoIndex = -1;
    int audioIndex = -1;
    AVRational videoTimeBase{0, 1};
    AVRational audioTimeBase{0, 1};
    AVPacket* packet = nullptr;
    AVFrame* picture = nullptr;
    AVFrame* sound = nullptr;
    // The picture last decoded, kept for snapshots.
    AVFrame* last = nullptr;
    SwsContext* snapshotScaler = nullptr;
    // Built from the first decoded sound frame, not at opening, because only a frame shows the
    // real sample format.
    SwrContext* resampler = nullptr;
    int resamplerRate = 0;
    QByteArray pcm;
    // Converted sound not yet queued, and the time stamp of its start.
    QByteArray pendingPcm;
    // In units of audioTimeBase, like the time stamps of the frames it comes from.
    int64_t pendingTs = 0;
    // The decoders' time stamps of their last frame, for frames without one.
    int64_t lastVideoTs = AV_NOPTS_VALUE;
    int64_t lastAudioTs = AV_NOPTS_VALUE;
    // After a seek: pictures and sound before these times (seconds) are
    // decoded but not queued; -1 for none.
    double skipVideoBefore = -1.0;
    double skipAudioBefore = -1.0;
    // Set when the decode loop must end (a video decoder failure).
    bool failed = false;
    QFuture<void> videoJob;
    QFuture<void> audioJob;
};

// Runs one playback from start to end: resets the shared state, opens the stream, starts the two
// child jobs, reads until the end, a stop or a failure, then joins the children before it releases
// anything. The steps after the if block also run when opening failed.
void CloudStorePlayTask::recvVideoData(Playback playback)
{
    const int generation = playback.generation;
    Demux d;
    d.playback = playback;
    // Values of the previous clip must not outlive it: a duration of 0 marks it as unknown until
    // openStream has read the new one.
    m_hasAudio = 0;
    m_inputEnded = 0;
    m_demuxHeld = 0;
    m_durationUs = 0;
    m_durationSecs = 0;
    m_startSeconds = 0.0;
    post(generation, [this] {
        setPlayProgressValue(0.0);
        setVideoDuration(QStringLiteral("00:00:00"));
        setVideoPlayTimeText(QStringLiteral("00:00:00"));
    });
    qInfo().noquote() << "CloudStorePlayTask: opening" << SecureMediaInput::loggableUrl(playback.url);

    if (openStream(d)) {
        // Clock and queues are reset before the child jobs start, so neither job can pick up a
        // chunk or a time from an earlier playback.
        m_audioClock = 0.0;
        m_seekFlushed = 0;
        clearQueues();
        d.videoJob = QtConcurrent::run([this, playback] { videoFrameLoop(playback); });
        d.audioJob = QtConcurrent::run([this, playback] { decodeAudioData(playback); });
        demuxLoop(d);
        // Only an input that was read to its end is drained. After a stop or a failure the
        // pictures still inside the decoders are not wanted.
        if (!d.failed && isRunning(generation))
            drainDecoders(d);
        // Must come after the drain: the audio job quits once its queue is empty and this flag is
        // set, so raising it earlier could lose the last sound.
        m_inputEnded = 1;
        // Makes isRunning false, so the child jobs leave their loops at once instead of playing
        // out what is queued.
        if (d.failed)
            m_isConnected = 0;
        // Joining here makes the demux job outlast its children, so waiting for m_demuxFuture
        // alone covers all three jobs.
        d.videoJob.waitForFinished();
        d.audioJob.waitForFinished();
    }
    releaseDemux(d);
    clearQueues();
    post(generation, [this] {
        setPlayProgressValue(0.0);
        setVideoPlayTimeText(QStringLiteral("00:00:00"));
    });
    m_isConnected.store(0, std::memory_order_release);
    postPlaying(generation, false);
    qInfo() << "CloudStorePlayTask: the demux job ends";
}

// Succeeds only with an open picture decoder; sound is optional. On failure it leaves whatever it
// has allocated to releaseDemux, which recvVideoData calls either way.
bool CloudStorePlayTask::openStream(Demux& d)
{
    const int generation = d.playback.generation;
    const QString tip = QString::fromUtf8(kPlayFailed);
    d.packet = av_packet_alloc();
    d.picture = av_frame_alloc();
    d.sound = av_frame_alloc();
    d.last = av_frame_alloc();
    d.pcm = QByteArray(kPcmBufferBytes, '\0');
    if (!d.packet || !d.picture || !d.sound || !d.last) {
        postTip(generation, tip);
        return false;
    }
    avformat_network_init();

    SecureMediaInput::Settings settings;
    settings.caFile = d.playback.caFile;
    settings.readTimeoutMs = d.playback.readTimeoutMs;
    // The same test the loops use, so a stop also counts as an interruption while the input is
    // being opened or read.
    settings.interrupted = [this, generation] { return !isRunning(generation); };
    const int opened = d.input.open(d.playback.url, settings);
    // Opening can succeed although a nested address was refused, so the refusal is checked apart
    // from the result. It is checked again after the stream information and after each packet,
    // because a playlist opens further inputs as it is read.
    if (opened >= 0 && d.input.refusedNestedOpen()) {
        qWarning().noquote() << "CloudStorePlayTask: the playlist points outside https"
                             << SecureMediaInput::loggableUrl(d.playback.url);
        postTip(generation, tip);
        return false;
    }
    if (opened < 0) {
        qWarning().noquote() << "CloudStorePlayTask: cannot open" << SecureMediaInput::loggableUrl(d.playback.url)
                             << avError(opened);
        // A stop makes the open fail as well; that is no error to show to the user.
        if (isRunning(generation))
            postTip(generation, tip);
        return false;
    }
    d.format = d.input.context();
    // Reads ahead and may decode a little to fill in parameters the container does not state, so
    // it can block on the network and fail like the open.
    const int info = avformat_find_stream_info(d.format, nullptr);
    if (info < 0 || d.input.refusedNestedOpen()) {
        qWarning().noquote() << "CloudStorePlayTask: no stream information" << avError(info);
        if (isRunning(generation))
            postTip(generation, tip);
        return false;
    }

    // The last stream of each kind wins: with sound 0, pictures 1 and sound 2, the indexes become
    // 1 and 2. A picture stream without a decoder refuses the whole clip, whatever the other
    // streams are.
    for (unsigned i = 0; i < d.format->nb_streams; ++i) {
        AVStream* stream = d.format->streams[i];
        const AVCodecParameters* par = stream->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_VIDEO) {
            const AVCodec* codec = findVideoDecoder(par->codec_id);
            if (!codec) {
                std::fprintf(stderr, "Codec not found\n");
                postTip(generation, QString::fromUtf8(kUnsupported));
                return false;
            }
            // Drops the context of an earlier picture stream, if there was one; a null context is
            // accepted.
            avcodec_free_context(&d.video);
            d.video = avcodec_alloc_context3(codec);
            if (!d.video || avcodec_parameters_to_context(d.video, par) < 0) {
                postTip(generation, tip);
                return false;
            }
            d.video->pkt_timebase = stream->time_base;
            d.videoIndex = int(i);
            d.videoTimeBase = stream->time_base;
        } else if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
            d.audioIndex = int(i);
        }
    }
    // A clip with sound alone is refused, since seeking and the position rest on the picture
    // stream.
    if (d.videoIndex < 0) {
        qWarning() << "CloudStorePlayTask: the stream has no pictures";
        postTip(generation, tip);
        return false;
    }

    // Sound, when there is some; without a decoder the pictures play alone.
    if (d.audioIndex >= 0) {
        // Every failing branch below leaves d.audio null, which is what the test after the chain
        // relies on.
        AVStream* stream = d.format->streams[d.audioIndex];
        const QString where = SecureMediaInput::loggableUrl(d.playback.url);
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) {
            std::fprintf(stderr, "Codec not found\n");
            qWarning().noquote() << "====open deocde fail " << where;
        } else if (!(d.audio = avcodec_alloc_context3(codec))) {
            std::fprintf(stderr, "Could not allocate audio codec context\n");
            qWarning().noquote() << "====alloc context error " << where;
        } else if (avcodec_parameters_to_context(d.audio, stream->codecpar) < 0
                   || avcodec_open2(d.audio, codec, nullptr) < 0) {
            std::fprintf(stderr, "Could not open codec\n");
            qWarning().noquote() << "====open 2 function error " << where;
            avcodec_free_context(&d.audio);
        }
        if (d.audio) {
            d.audio->pkt_timebase = stream->time_base;
            d.audioTimeBase = stream->time_base;
        } else {
            // With no index and no decoder, demuxLoop passes over the sound packets.
            d.audioIndex = -1;
        }
    }

    // Opened only now, when the loop has settled which picture stream is used. FFmpeg refuses a
    // codec other than the one the context was allocated for.
    const AVCodec* videoCodec = findVideoDecoder(d.video->codec_id);
    if (!videoCodec) {
        postTip(generation, QString::fromUtf8(kUnsupported));
        return false;
    }
    if (avcodec_open2(d.video, videoCodec, nullptr) < 0) {
        postTip(generation, tip);
        return false;
    }

    // Duration and start: the container's, else the first stream's start.
    const int64_t duration = d.format->duration;
    // Microseconds, with 0 for missing or negative values. The whole seconds below add 50 ms
    // before cutting: 9980000 us becomes 10 s, while 9940000 us stays 9 s.
    m_durationUs = duration != AV_NOPTS_VALUE && duration > 0 ? duration : 0;
    // Whole seconds; a playlist's sum of segment lengths falls a little short.
    m_durationSecs = int((m_durationUs.load() + AV_TIME_BASE / 20) / AV_TIME_BASE);
    // Time stamps need not begin at 0, and seekStream adds this offset to its target. A first
    // stream starting at 126000 in units of 1/90000 s gives 1.4 s.
    double start = 0.0;
    if (d.format->start_time != AV_NOPTS_VALUE) {
        start = double(d.format->start_time) / AV_TIME_BASE;
    } else if (d.format->nb_streams > 0 && d.format->streams[0]->start_time != AV_NOPTS_VALUE) {
        const AVStream* first = d.format->streams[0];
        start = double(first->start_time) * av_q2d(first->time_base);
    }
    m_startSeconds = start;
    qInfo().noquote() << "CloudStorePlayTask: duration" << m_durationSecs.load() << "s, start" << start << "s,"
                      << (d.audio ? "with sound" : "without sound");
    // Reported only once the decoders are ready, so a clip that cannot be opened never shows as
    // playing.
    postPlaying(generation, true);
    const QString durationText = clockText(m_durationSecs.load());
    post(generation, [this, durationText] { setVideoDuration(durationText); });
    return true;
}

// Does one thing per round, and the order counts. Snapshots come before the pause test, so they
// work while paused; seeks come after it, so a seek asked for during a pause waits until playback
// resumes.
void CloudStorePlayTask::demuxLoop(Demux& d)
{
    const int generation = d.playback.generation;
    while (isRunning(generation) && !d.failed) {
        // A zero line size means that no picture has been decoded yet; the request then stays
        // pending until there is one.
        if (m_video1CaptureRequest.load() && d.last->linesize[0] != 0)
            takeSnapshot(d);
        if (!isPlayVideo1()) {
            sleepWhileRunning(generation, 100);
            continue;
        }
        if (m_seekRequested.load(std::memory_order_acquire)) {
            seekStream(d);
            continue;
        }
        const int read = av_read_frame(d.format, d.packet);
        // No data for the moment, which is not the end of the input.
        if (read == AVERROR(EAGAIN)) {
            sleepWhileRunning(generation, 10);
            continue;
        }
        // A read error ends the loop like the end of the clip: d.failed stays false, so the
        // decoders are drained and what is queued still plays.
        if (read < 0) {
            if (read != AVERROR_EOF && isRunning(generation)) {
                qWarning() << "CloudStorePlayTask: reading ends:" << avError(read);
                // Nothing could be shown at all.
                if (d.lastVideoTs == AV_NOPTS_VALUE && d.last->linesize[0] == 0)
                    postTip(generation, QString::fromUtf8(kPlayFailed));
            }
            break;
        }
        // Setting d.failed makes recvVideoData stop both child jobs, so nothing queued plays on.
        if (d.input.refusedNestedOpen()) {
            qWarning() << "CloudStorePlayTask: the playlist points outside https";
            av_packet_unref(d.packet);
            postTip(generation, QString::fromUtf8(kPlayFailed));
            d.failed = true;
            break;
        }
        if (d.packet->stream_index == d.videoIndex)
            decodeVideoPacket(d, d.packet);
        else if (d.packet->stream_index == d.audioIndex && d.audio)
            decodeAudioPacket(d, d.packet);
        // The packet is reused for each read, so its data is released here for streams nobody
        // decodes too.
        av_packet_unref(d.packet);
    }
}

// Sends one packet and takes out every picture the decoder can give, packing each one for the
// queue. A null packet starts the drain at the end of the input.
void CloudStorePlayTask::decodeVideoPacket(Demux& d, const AVPacket* packet)
{
    const int sent = avcodec_send_packet(d.video, packet);
    // A damaged packet costs only its own pictures; the clip goes on.
    if (sent == AVERROR_INVALIDDATA)
        return;
    // The two codes let through only concern the sending side, and the decoder may still hold
    // pictures for the loop below. Any other error ends the playback.
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) {
        qWarning() << "Failed to avcodec_send_packet(pAVCodecContext, pAVPacket) ,ret =" << sent;
        d.failed = true;
        return;
    }
    for (;;) {
        const int received = avcodec_receive_frame(d.video, d.picture);
        if (received < 0)
            return;
        // Falls back from the best-effort stamp to the plain one, then to the last stamp plus the
        // duration, at least 1. After 9000, a duration of 3000 gives 12000 and a duration of 0
        // gives 9001, so the substitute moves forward. The very first is 0.
        int64_t ts = d.picture->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = d.picture->pts;
        if (ts == AV_NOPTS_VALUE)
            ts = d.lastVideoTs == AV_NOPTS_VALUE ? 0 : d.lastVideoTs + qMax<int64_t>(1, d.picture->pkt_duration);
        d.lastVideoTs = ts;
        // Pictures before the limit had to be decoded because later ones refer to them, but they
        // only replace the snapshot picture. With a limit of 11.7 s in units of 1/90000 s, 1044000
        // (11.6 s) is skipped and 1062000 (11.8 s) is queued.
        if (d.skipVideoBefore >= 0.0) {
            if (double(ts) * av_q2d(d.videoTimeBase) < d.skipVideoBefore) {
                av_frame_unref(d.last);
                av_frame_move_ref(d.last, d.picture);
                continue;
            }
            // The first picture past the limit ends the skipping, so later ones are no longer
            // compared.
            d.skipVideoBefore = -1.0;
        }

        MediaChunk chunk;
        chunk.timestamp = ts;
        chunk.timeBaseNum = d.videoTimeBase.num;
        chunk.timeBaseDen = d.videoTimeBase.den;
        const int size = packedI420Size(d.picture->width, d.picture->height);
        QByteArray bytes(size, Qt::Uninitialized);
        const bool packed = size > 0 && packI420(d.picture, reinterpret_cast<uint8_t*>(bytes.data()), size);
        // A picture that cannot be packed is not queued, yet it still becomes the snapshot picture
        // below.
        if (packed) {
            chunk.info.width = d.picture->width;
            chunk.info.height = d.picture->height;
            chunk.info.data = bytes;
        }
        // Must follow the packing, since the move empties d.picture, and precede queueChunk, which
        // may take a snapshot of d.last while it waits. The target is emptied first because a move
        // does not release what it held.
        av_frame_unref(d.last);
        av_frame_move_ref(d.last, d.picture);
        if (packed && !queueChunk(d, true, std::move(chunk)))
            return;
    }
}

// Converts each frame to 16 kHz mono 16-bit and gathers the result in pendingPcm until a chunk is
// full. Failures here end only the sound.
void CloudStorePlayTask::decodeAudioPacket(Demux& d, const AVPacket* packet)
{
    const int sent = avcodec_send_packet(d.audio, packet);
    if (sent == AVERROR_INVALIDDATA)
        return;
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) {
        // The pictures play on without sound.
        qWarning() << "Failed to avcodec_send_packet(audio_codec_ctx, pAVPacket) ,ret =" << sent;
        // A null decoder makes demuxLoop drop later sound packets; sound already gathered is still
        // queued by drainDecoders.
        avcodec_free_context(&d.audio);
        return;
    }
    for (;;) {
        const int received = avcodec_receive_frame(d.audio, d.sound);
        if (received < 0)
            return;
        AVFrame* frame = d.sound;
        if (!d.resampler) {
            // From the first frame: its layout, format and rate.
            int rate = frame->sample_rate > 0 ? frame->sample_rate : d.audio->sample_rate;
            const AVCodecParameters* par = d.format->streams[d.audioIndex]->codecpar;
            if (rate <= 0)
                rate = par->sample_rate > 0 ? par->sample_rate : 8000;
            // Frame first, then the stream's parameters, then mono. The copies may own memory, so
            // both layouts are released after the resampler is made.
            AVChannelLayout in{};
            if (frame->ch_layout.nb_channels > 0)
                av_channel_layout_copy(&in, &frame->ch_layout);
            else if (par->ch_layout.nb_channels > 0)
                av_channel_layout_copy(&in, &par->ch_layout);
            else
                av_channel_layout_default(&in, 1);
            AVChannelLayout out{};
            av_channel_layout_default(&out, 1);
            const int made = swr_alloc_set_opts2(&d.resampler, &out, AV_SAMPLE_FMT_S16, kOutputRate, &in,
                                                 AVSampleFormat(frame->format), rate, 0, nullptr);
            av_channel_layout_uninit(&in);
            av_channel_layout_uninit(&out);
            // Frees both resampler and decoder, so the setup is not tried again on the next
            // packet.
            if (made < 0 || swr_init(d.resampler) < 0) {
                std::fprintf(stderr, "Error allocating an audio buffer\n");
                swr_free(&d.resampler);
                avcodec_free_context(&d.audio);
                av_frame_unref(frame);
                return;
            }
            d.resamplerRate = rate;
        }
        // Input samples still held in the resampler plus the new ones, scaled to the output rate
        // and rounded up: 1024 samples at 44100 Hz with no delay need room for 372.
        const int64_t wanted = av_rescale_rnd(swr_get_delay(d.resampler, d.resamplerRate) + frame->nb_samples,
                                              kOutputRate, d.resamplerRate, AV_ROUND_UP);
        // Two bytes per sample, hence half the buffer size. Output beyond the cap stays in the
        // resampler for the next call.
        const int capacity = int(qMin<int64_t>(wanted, kPcmBufferBytes / 2));
        uint8_t* out = reinterpret_cast<uint8_t*>(d.pcm.data());
        const int samples = swr_convert(d.resampler, &out, capacity, const_cast<const uint8_t**>(frame->extended_data),
                                        frame->nb_samples);
        // The same fallback as for pictures, worked out even for frames that are then skipped, so
        // that the next substitute continues from the right place.
        int64_t ts = frame->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            ts = frame->pts;
        if (ts == AV_NOPTS_VALUE)
            ts = d.lastAudioTs == AV_NOPTS_VALUE ? 0 : d.lastAudioTs + qMax<int64_t>(1, frame->pkt_duration);
        d.lastAudioTs = ts;
        av_frame_unref(frame);
        if (samples <= 0)
            continue;
        if (d.skipAudioBefore >= 0.0) {
            if (double(ts) * av_q2d(d.audioTimeBase) < d.skipAudioBefore)
                continue;
            d.skipAudioBefore = -1.0;
        }
        // A chunk carries the stamp of its first frame; the audio job derives the time inside the
        // chunk from the bytes played.
        if (d.pendingPcm.isEmpty())
            d.pendingTs = ts;
        // At 372 samples a frame adds 744 bytes, so the ninth frame reaches 6696 and passes the
        // 6400 that make a chunk.
        d.pendingPcm.append(d.pcm.constData(), samples * 2);
        if (d.pendingPcm.size() >= kAudioChunkBytes && !queuePendingSound(d))
            return;
    }
}

// Hands over whatever has been gathered, however short; nothing gathered counts as success.
bool CloudStorePlayTask::queuePendingSound(Demux& d)
{
    if (d.pendingPcm.isEmpty())
        return true;
    MediaChunk chunk;
    chunk.data = d.pendingPcm;
    chunk.timestamp = d.pendingTs;
    chunk.timeBaseNum = d.audioTimeBase.num;
    chunk.timeBaseDen = d.audioTimeBase.den;
    d.pendingPcm.clear();
    if (!queueChunk(d, false, std::move(chunk)))
        return false;
    // Raised only after a chunk has been handed over, so a sound track that yields nothing leaves
    // the clip marked as silent.
    m_hasAudio = 1;
    return true;
}

// Called once, after the input has ended. The gathered sound goes last, because draining the sound
// decoder may add to it and the rest is usually too short to have been queued as a full chunk.
void CloudStorePlayTask::drainDecoders(Demux& d)
{
    const int generation = d.playback.generation;
    // Each decoder gives up what it still holds.
    if (isRunning(generation) && d.video)
        decodeVideoPacket(d, nullptr);
    if (isRunning(generation) && d.audio)
        decodeAudioPacket(d, nullptr);
    if (isRunning(generation))
        queuePendingSound(d);
}

// The full queue is what slows the demux job to playing speed. True does not promise that the
// chunk was queued: it is dropped when a seek is pending and playback is not paused, so that
// demuxLoop gets to the seek. During a pause that seek has to wait, so the chunk is kept.
bool CloudStorePlayTask::queueChunk(Demux& d, bool video, MediaChunk chunk)
{
    const int generation = d.playback.generation;
    std::mutex& mutex = video ? m_videoMutex : m_audioMutex;
    QList<MediaChunk>& queue = video ? m_videoQueue : m_audioQueue;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            // The chunk is moved only when there is room, so it is still whole for the next try.
            // The lock is not held while sleeping, or the consumer could never make room.
            if (queue.size() < kMaxQueuedChunks) {
                queue.append(std::move(chunk));
                break;
            }
        }
        if (!isRunning(generation))
            return false;
        // A seek empties the queues anyway; the chunk is of no use any more.
        if (m_seekRequested.load(std::memory_order_acquire) && isPlayVideo1())
            return true;
        // While this function waits, demuxLoop cannot answer a snapshot request, and a pause with
        // a full queue can last long.
        if (m_video1CaptureRequest.load() && d.last->linesize[0] != 0)
            takeSnapshot(d);
        if (video)
            m_demuxHeld = 1;
        QThread::msleep(10);
    }
    if (video)
        m_demuxHeld = 0;
    return true;
}

// Works out the target, moves the input, then discards everything decoded at the old place. If all
// tries are refused, queues and decoders stay untouched and the clip plays on from where it was.
bool CloudStorePlayTask::seekStream(Demux& d)
{
    const double fraction = m_seekFraction.load(std::memory_order_relaxed);
    const int64_t durationUs = m_durationUs.load();
    const int64_t startUs = int64_t(std::llround(m_startSeconds.load() * AV_TIME_BASE));
    bool done = false;
    if (durationUs > 0) {
        // With a start of 1.4 s and a duration of 10 s, a fraction of 0.5 gives 6.4 s, while 1.0
        // gives 11.4 s and is moved back to 11.3 s.
        const int64_t targetUs =
            qMin(startUs + int64_t(fraction * double(durationUs)), startUs + durationUs - kSeekEndMarginUs);
        qInfo() << "CloudStorePlayTask: seek to" << double(targetUs - startUs) / AV_TIME_BASE << "s";
        int sought = -1;
        for (int attempt = 0; attempt < kSeekTries && sought < 0; ++attempt) {
            // Never before the start of the stream. From 11.3 s the tries are 11.3, 10.8 and 10.3
            // s.
            const int64_t tryUs = qMax(startUs, targetUs - attempt * kSeekBackOffUs);
            const int64_t target = av_rescale_q(tryUs, AV_TIME_BASE_Q, d.videoTimeBase);
            // Backward lands on a key frame at or before the target, where decoding can begin; the
            // skip limits set below hide what lies between.
            sought = av_seek_frame(d.format, d.videoIndex, target, AVSEEK_FLAG_BACKWARD);
            qInfo() << "CloudStorePlayTask: stream time" << target << (sought < 0 ? "refused" : "taken");
        }
        if (sought < 0) {
            char text[1024] = {0};
            av_strerror(sought, text, sizeof text);
            qWarning() << "CloudStorePlayTask: the seek failed:" << text;
        } else {
            {
                // Both locks are held so that the child jobs see empty queues, the new clock and
                // the new epoch as one change. The audio job reads the epoch under its lock
                // together with the chunk, so it can tell an old chunk from a new one.
                std::lock_guard<std::mutex> videoLock(m_videoMutex);
                std::lock_guard<std::mutex> audioLock(m_audioMutex);
                m_videoQueue.clear();
                m_audioQueue.clear();
                m_audioClock = double(targetUs) / AV_TIME_BASE;
                m_seekEpoch.fetch_add(1);
            }
            // Frames and references from the old place would otherwise mix with the new pictures.
            avcodec_flush_buffers(d.video);
            if (d.audio)
                avcodec_flush_buffers(d.audio);
            // Substitute stamps must not carry on from the old position.
            d.lastVideoTs = AV_NOPTS_VALUE;
            d.lastAudioTs = AV_NOPTS_VALUE;
            // In stream time, start included: a target of 6.4 s gives 6.1 s. Very near a zero
            // start the limit turns negative, which means no skipping.
            d.skipVideoBefore = double(targetUs) / AV_TIME_BASE - kSeekLeadSeconds;
            d.skipAudioBefore = d.skipVideoBefore;
            // Sound gathered before the seek would otherwise begin the first new chunk and give it
            // an old time stamp.
            d.pendingPcm.clear();
            m_seekFlushed = 1;
            done = true;
        }
    }
    // Cleared on every path, failed seeks included, because dragProgressValue ignores new requests
    // while one is pending.
    m_seekRequested.store(0, std::memory_order_release);
    return done;
}

// Runs on the demux job's thread, the only one that touches d.last, so decoding rests until the
// file is written.
void CloudStorePlayTask::takeSnapshot(Demux& d)
{
    const int generation = d.playback.generation;
    const AVFrame* frame = d.last;
    const int width = frame->width;
    const int height = frame->height;
    QImage image(width, height, QImage::Format_RGB32);
    // Reuses the scaler while size and format stay the same and replaces it otherwise, so the
    // result must be stored back. BGRA is the byte order of Format_RGB32 on a little-endian
    // machine.
    d.snapshotScaler = sws_getCachedContext(d.snapshotScaler, width, height, plainPixelFormat(frame->format), width,
                                            height, AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (image.isNull() || !d.snapshotScaler) {
        qWarning() << "CloudStorePlayTask: no snapshot of a" << width << "x" << height << "picture";
        // Without this the same request would be tried again in every round of demuxLoop.
        m_video1CaptureRequest = 0;
        return;
    }
    uint8_t* planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int lines[4] = {image.bytesPerLine(), 0, 0, 0};
    sws_scale(d.snapshotScaler, frame->data, frame->linesize, 0, height, planes, lines);
    // Fixed sizes that ignore the picture's own proportions. With both flags set the second
    // scaling works on the result of the first, and the image ends at 2960 x 1665.
    if (d.playback.snapshot3M)
        image = image.scaled(2304, 1296, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (d.playback.snapshot5M)
        image = image.scaled(2960, 1665, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QDir dir(d.playback.pictureDir);
    dir.mkpath(QStringLiteral("."));
    // Precise to the second only, so the loop below adds -1, -2 and so on when several snapshots
    // fall into the same second.
    const QString stem = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    QString name = QStringLiteral("%1.png").arg(stem);
    for (int n = 1; QFileInfo::exists(dir.filePath(name)); ++n)
        name = QStringLiteral("%1-%2.png").arg(stem).arg(n);
    if (image.save(dir.filePath(name), "PNG")) {
        // The tile belongs to the GUI thread, so it is looked up there and may be gone by then. It
        // receives the bare file name, without the directory.
        post(generation, [this, name] {
            if (VideoOperateMessage* tile = tileOf(0))
                emit tile->captureImage(name);
        });
    } else {
        qWarning().noquote() << "CloudStorePlayTask: cannot save the snapshot" << dir.filePath(name);
    }
    m_video1CaptureRequest = 0;
}

// Also serves a stream that was only half opened: the FFmpeg calls accept null. The child jobs
// have ended by now.
void CloudStorePlayTask::releaseDemux(Demux& d)
{
    avcodec_free_context(&d.video);
    avcodec_free_context(&d.audio);
    d.input.close();
    d.format = nullptr;
    av_packet_free(&d.packet);
    av_frame_free(&d.picture);
    av_frame_free(&d.sound);
    av_frame_free(&d.last);
    sws_freeContext(d.snapshotScaler);
    // sws_freeContext takes the pointer by value and cannot null it, unlike the other free calls
    // here.
    d.snapshotScaler = nullptr;
    swr_free(&d.resampler);
}

void CloudStorePlayTask::clearQueues()
{
    // Video lock first, as in seekStream; the opposite order in one place could deadlock the two.
    std::lock_guard<std::mutex> videoLock(m_videoMutex);
    std::lock_guard<std::mutex> audioLock(m_audioMutex);
    m_videoQueue.clear();
    m_audioQueue.clear();
}

// A wait of 250 ms sleeps 100, 100 and 50, so a stop is noticed within about 100 ms.
bool CloudStorePlayTask::sleepWhileRunning(int generation, int ms)
{
    while (ms > 0 && isRunning(generation)) {
        const int slice = qMin(ms, 100);
        QThread::msleep(ulong(slice));
        ms -= slice;
    }
    return isRunning(generation);
}
