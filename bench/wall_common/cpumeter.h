#pragma once
// CPU time of this process, of one of its threads and of a child program,
// and ffmpeg's single-thread decoding cost per frame of a recorded stream:
// the measures behind the live path's CPU ratio.

#include <QString>

#include <string>
#include <vector>

#include <sys/types.h>

namespace wallbench {

// User and system CPU time of the whole process so far, in ms.
double processCpuMs();
// The calling thread's kernel id (for threadCpuMs).
pid_t currentThreadId();
// CPU time of one thread of this process so far, from
// /proc/self/task/<tid>/stat, in ms; NaN when it cannot be read.
double threadCpuMs(pid_t tid);
// Runs a program with its output discarded; its CPU time (user and system)
// in ms, or -1 when it could not run or failed.
double childCpuMs(const std::vector<std::string>& args);
// ffmpeg's CPU time per frame decoding a recorded H.264 stream on one
// thread, without its start-up (a run that stops after the first frame);
// NaN when it cannot be measured.
double ffmpegMsPerFrame(const QString& file, int frames);

} // namespace wallbench
