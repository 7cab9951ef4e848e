#pragma once
// Seeks in a cloud clip: a 30 s 1920x1080 30 fps H.264 + AAC clip made by
// cloudclips (every picture stamped with its number in display order),
// served as MP4 and as HLS by an in-process cloud simulator over verified TLS.

#include <QString>

#include "seekwatch.h"

class CloudFixture;

namespace playbackseek {

struct CloudClip
{
    QString what; // "MP4", "HLS"
    QString clip; // the simulator's clip name
};

constexpr int kCloudFps = 30;
constexpr int kCloudFrames = 900;
constexpr int kCloudGop = 8;

// Makes the certificates and the clips in folder, sets OCL_TEST_CERTS and OCL_TEST_CLIPS.
bool makeCloudMedia(const QString& folder, QString* error);
// The slider value of seek i (0..1), alternating between the halves of the clip.
double cloudTarget(int i);
// The frame number shown at value of the clip.
int cloudFrameAt(double value);
// Is p a picture within a key-frame interval of the frame at value?
bool cloudPictureOf(const Presented& p, double value);

// Direct calls: a CloudStorePlayTask wired by hand to a render task and a
// VideoItem outside any window, dragProgressValue called for each seek.
bool directCloudSeeks(CloudFixture& cloud, const CloudClip& clip, int seeks, Row* row, QString* error);

} // namespace playbackseek
