#pragma once
// Test controls of the P2P stand-in. Not part of the SDK surface.

#ifdef __cplusplus
extern "C" {
#endif

// The next `count` calls of the named function (e.g. "IOTC_Initialize2")
// return `result` without doing anything.
void p2ptest_fail_next(const char* function, int result, int count);
// Forgets every pending failure.
void p2ptest_clear_failures(void);

#ifdef __cplusplus
}
#endif
