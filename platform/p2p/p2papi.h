#pragma once
// Client side of the P2P layer: IOTC sessions and AV channels over a loopback
// transport. Records are passed by pointer with their size field first.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Attributes of one of the SDK's own log files.
typedef struct P2PLogAttr
{
    uint32_t cbSize;        // sizeof(P2PLogAttr)
    uint32_t logLevel;
    const char* path;       // relative paths are taken from the working directory
    int64_t maxFileSize;    // bytes
    int32_t maxFileCount;
    int32_t reserved;
} P2PLogAttr;

// Error codes of the SDK (negative results).
enum {
    IOTC_ER_NoERROR = 0,
    IOTC_ER_SESSION_UNUSABLE = -14,
    AV_ER_INVALID_ARG = -20000,
    AV_ER_WRONG_VIEWACCorPWD = -20009,
    AV_ER_DATA_NOREADY = -20012,
    AV_ER_INCOMPLETE_FRAME = -20013,
    AV_ER_LOSED_THIS_FRAME = -20014,
    AV_ER_SESSION_CLOSE_BY_REMOTE = -20015,
    AV_ER_REMOTE_TIMEOUT_DISCONNECT = -20016,
    // Our own codes.
    P2P_ER_NOT_INITIALIZED = -30001,
    P2P_ER_INVALID_ARG = -30002,
};

// Sets the maximum number of AV channels; returns it, or a negative code.
int avInitialize(int maxChannelNum);
int avDeInitialize(void);
// Starts the IOTC module; 0 on success.
int IOTC_Initialize2(unsigned short udpPort);
int IOTC_DeInitialize(void);

int AV_Set_Log_Attr(const P2PLogAttr* attr);
int IOTC_Set_Log_Attr(const P2PLogAttr* attr);
int TUTK_Set_Log_Attr(const P2PLogAttr* attr);

#ifdef __cplusplus
}
#endif
