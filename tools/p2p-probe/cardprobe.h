#pragma once
// The memory-card mode of p2p-probe.

#include <string>

// On a connected session with its AV clients (client[1] -1 for one lens):
// the day's lists, then playback at 1x, 4x and 16x and the stop. 0 on success.
int runCardProbe(int sid, const int client[2], const std::string& day);
