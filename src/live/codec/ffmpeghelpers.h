#pragma once
// Small FFmpeg helpers shared by the decoders and the recorder.

#include <QString>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/pixfmt.h>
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
