#pragma once
// Small FFmpeg helpers shared by the decoders and the recorder.

#include <QString>

#include <cstdint>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

// FFmpeg's text for an error code.
inline QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof(text));
    return QString::fromUtf8(text);
}

// Full-range 4:2:0 has the same planes as the limited-range format; the
// deprecated J variant only makes the scaler complain.
inline AVPixelFormat plainPixelFormat(int format)
{
    if (format == AV_PIX_FMT_YUVJ420P)
        return AV_PIX_FMT_YUV420P;
    return static_cast<AVPixelFormat>(format);
}

// Bytes of a width x height picture as tightly packed planar YUV 4:2:0
// (chroma planes rounded up for odd sizes); 0 for no picture.
inline int packedI420Size(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, width, height, 1);
    return size > 0 ? size : 0;
}

// Copies a decoded picture into out (packedI420Size bytes of its size) as
// tightly packed planar YUV 4:2:0: luma, then U and V, no padding. Other
// pixel formats are converted first. False when that fails.
inline bool packI420(const AVFrame* picture, uint8_t* out, int size)
{
    if (!picture || !out)
        return false;
    const int width = picture->width;
    const int height = picture->height;
    if (size <= 0 || size != packedI420Size(width, height))
        return false;
    const auto format = static_cast<AVPixelFormat>(picture->format);
    if (format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P)
        return av_image_copy_to_buffer(out, size, picture->data, picture->linesize, AV_PIX_FMT_YUV420P, width, height,
                                       1)
               >= 0;
    SwsContext* scaler = sws_getContext(width, height, plainPixelFormat(format), width, height, AV_PIX_FMT_YUV420P,
                                        SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return false;
    uint8_t* planes[4] = {};
    int lines[4] = {};
    av_image_fill_arrays(planes, lines, out, AV_PIX_FMT_YUV420P, width, height, 1);
    const int rows = sws_scale(scaler, picture->data, picture->linesize, 0, height, planes, lines);
    sws_freeContext(scaler);
    return rows == height;
}
