#pragma once
// Client side of the P2P layer: IOTC sessions and AV channels over a loopback
// transport (one TCP link per session, see PROTOCOL.md). Records are passed by
// pointer with their size field first; a null record or a size field other
// than sizeof(record) is an invalid argument and nothing is written.
// Every call may be made from any thread.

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

// Error codes (negative results).
enum {
    IOTC_ER_NoERROR = 0,
    IOTC_ER_SESSION_UNUSABLE = -14,        // broken link or closed locally
    AV_ER_INVALID_ARG = -20000,
    AV_ER_WRONG_VIEWACCorPWD = -20009,     // the camera refused the password
    AV_ER_DATA_NOREADY = -20012,           // nothing queued
    AV_ER_INCOMPLETE_FRAME = -20013,       // sizes and number set, not decodable
    AV_ER_LOSED_THIS_FRAME = -20014,       // number set
    AV_ER_SESSION_CLOSE_BY_REMOTE = -20015,
    AV_ER_REMOTE_TIMEOUT_DISCONNECT = -20016,
    // Our own codes.
    P2P_ER_NOT_INITIALIZED = -30001,
    P2P_ER_INVALID_ARG = -30002,
    P2P_ER_INVALID_HANDLE = -30003,        // unknown or stale session id / AV index
    P2P_ER_LIMIT = -30004,                 // too many sessions or AV indexes
    P2P_ER_UNKNOWN_UID = -30005,           // no directory file or no entry for the UID
    P2P_ER_DIRECTORY_REFUSED = -30006,     // entry not a 127.0.0.0/8 literal, or file writable by others
    P2P_ER_CONNECT_FAILED = -30007,        // nobody listens, or the camera refused the session
    P2P_ER_TIMEOUT = -30008,
    P2P_ER_STOPPED = -30009,               // connect stopped by IOTC_Connect_Stop_BySID
    P2P_ER_PEER_MISMATCH = -30010,         // the camera answered for another UID
    P2P_ER_PEER_AUTH = -30011,             // the peer's proof of the password is wrong
    P2P_ER_BUFFER_TOO_SMALL = -30012,      // the item was dropped; the next one is intact
    P2P_ER_CHANNEL_BUSY = -30013,
    P2P_ER_NO_FREE_CHANNEL = -30014,
    P2P_ER_EXITED = -30015,                // ended by avClientExit / avSendIOCtrlExit / Channel_OFF
    P2P_ER_CHANNEL_REFUSED = -30016,       // the camera refused the channel
    P2P_ER_NOT_CONNECTED = -30017,
    P2P_ER_SEND_FAILED = -30018,
};

// Session information (IOTC_Session_Check_Ex).
typedef struct P2PSessionInfo
{
    uint32_t cbSize;        // sizeof(P2PSessionInfo)
    uint8_t mode;           // byte 4: 0 P2P, 1 relay, 2 LAN
    uint8_t reserved[3];
    uint32_t version;       // the camera's version
    uint32_t natType;
    uint16_t remotePort;
    char remoteIP[48];
    char uid[72];
    uint8_t reserved2[2];
} P2PSessionInfo;

// Password callback of an AV server: gets the account and a zeroed buffer of
// bufferSize bytes; writes the password and returns 0, or returns -1.
// Called on the thread of avServStartEx, with no lock of the stand-in held.
typedef int32_t (*P2PPasswordAuthFn)(const char* account, char* password, uint32_t bufferSize);
// Other server callbacks; carried, never called.
typedef int32_t (*P2PServerCallbackFn)(void);

typedef struct AVClientStartInConfig
{
    uint32_t cbSize;        // sizeof(AVClientStartInConfig)
    int32_t iotcSessionId;
    uint8_t iotcChannelId;  // 0..31
    uint8_t reserved[3];
    uint32_t timeoutSec;
    const char* account;    // at most 255 bytes
    const char* password;   // at most 255 bytes; never leaves the process
    int32_t resend;
    int32_t securityMode;
    int32_t authType;
    int32_t syncRecvData;
    int32_t reserved2;
} AVClientStartInConfig;

typedef struct AVClientStartOutConfig
{
    uint32_t cbSize;        // sizeof(AVClientStartOutConfig)
    uint32_t serverType;
    int32_t resend;
    int32_t twoWayStreaming;
    int32_t syncRecvData;
    int32_t securityMode;   // sixth field
} AVClientStartOutConfig;

typedef struct AVServStartInConfig
{
    uint32_t cbSize;        // sizeof(AVServStartInConfig)
    int32_t iotcSessionId;
    uint8_t iotcChannelId;  // 0..31
    uint8_t reserved[3];
    uint32_t timeoutSec;
    uint32_t serverType;
    int32_t resend;
    int32_t securityMode;
    int32_t reserved2;
    P2PPasswordAuthFn passwordAuth;
    P2PServerCallbackFn callbacks[7];
    int64_t reserved3;
} AVServStartInConfig;

typedef struct AVServStartOutConfig
{
    uint32_t cbSize;        // sizeof(AVServStartOutConfig)
    int32_t resend;
    int32_t twoWayStreaming;
    int32_t securityMode;
    char account[256];
} AVServStartOutConfig;

// Frame information, 16 bytes.
typedef struct P2PFrameInfo
{
    uint16_t codecId;       // video 78 H.264, 80 H.265; audio 135 AAC, 138 A-law
    uint8_t flags;          // bit 0: key frame
    uint8_t reserved;
    uint32_t frameNumber;
    uint64_t timestampMs;   // capture time
} P2PFrameInfo;

enum {
    P2P_CODEC_H264 = 78,
    P2P_CODEC_H265 = 80,
    P2P_CODEC_AAC = 135,
    P2P_CODEC_ALAW = 138,
    P2P_FRAME_KEY = 1,
};

// Set-up. avInitialize: the larger of several calls holds; returns it, or a
// negative code. IOTC_Initialize2: 0 on success.
int avInitialize(int maxChannelNum);
int avDeInitialize(void);      // stops every AV index and wakes blocked calls
int IOTC_Initialize2(unsigned short udpPort);
int IOTC_DeInitialize(void);   // closes every session and joins the transport threads

int AV_Set_Log_Attr(const P2PLogAttr* attr);
int IOTC_Set_Log_Attr(const P2PLogAttr* attr);
int TUTK_Set_Log_Attr(const P2PLogAttr* attr);

// Sessions. Ids count from 1 and live until IOTC_Session_Close.
int IOTC_Get_SessionID(void);
// Blocks until the camera answers, the connect time-out (60 s) or a stop;
// returns the id given.
int IOTC_Connect_ByUID_Parallel(const char* uid, int sessionId);
int IOTC_Connect_Stop_BySID(int sessionId);
int IOTC_Session_Check_Ex(int sessionId, P2PSessionInfo* info);
int IOTC_Session_Close(int sessionId);
int IOTC_Session_Get_Free_Channel(int sessionId);
int IOTC_Session_Channel_OFF(int sessionId, int channel);

// AV client. Indexes count from 1048576, are never handed out twice, and
// live until their stop. A stream the camera opens without a waiting call is
// answered with such an index too: receive, IOCtrl and avClientStop work on
// it as on a client's; it ends (-20015) when the camera stops it and is
// forgotten when its session closes.
int avClientStartEx(const AVClientStartInConfig* in, AVClientStartOutConfig* out);
int avClientSetRecvBufMaxSize(int avIndex, int maxKiB);
int avClientStop(int avIndex);
int avClientExit(int sessionId, int channel);

// Receiving (never blocks). A frame without payload is a receive of 0 bytes,
// with its frame information and number.
int avRecvFrameData2(int avIndex, char* buffer, int bufferSize, int* actualSize, int* expectedSize,
                     char* frameInfo, int frameInfoSize, int* frameInfoActualSize, unsigned int* frameNumber);
int avCheckAudioBuf(int avIndex);
int avRecvAudioData(int avIndex, char* buffer, int bufferSize, char* frameInfo, int frameInfoSize,
                    unsigned int* frameNumber);

// Commands. avRecvIOCtrl waits up to timeoutMs (0: not at all).
int avSendIOCtrl(int avIndex, unsigned int type, const char* payload, int size);
int avRecvIOCtrl(int avIndex, unsigned int* type, char* buffer, int bufferSize, unsigned int timeoutMs);
int avSendIOCtrlExit(int avIndex);   // later IOCtrl and talk-back sends of the index give P2P_ER_EXITED

// Our own: the session id that owns an AV index (client, server or an index
// answering a camera-opened stream), or P2P_ER_INVALID_HANDLE.
int avStreamOwner(int avIndex);

// Talk-back. avSendAudioData waits at most 100 ms for room on the link
// (P2P_ER_TIMEOUT: the sound is dropped, the link stays usable); a stop of the
// index, avSendIOCtrlExit or the session's end wakes it at once.
int avServStartEx(const AVServStartInConfig* in, AVServStartOutConfig* out);
int avServStop(int avIndex);
int avSendAudioData(int avIndex, const char* data, int size, const char* frameInfo, int frameInfoSize);

#ifdef __cplusplus
}
#endif
