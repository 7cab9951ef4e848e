#pragma once
// Client state shared by the IOTC and AV calls. Internal.

#include "p2papi.h"
#include "p2pcore.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace p2pclient {

struct Item
{
    uint8_t mark = 0;               // p2pwire::FrameMark bits
    P2PFrameInfo info{};
    uint32_t fullSize = 0;
    std::vector<uint8_t> data;
};

struct AvIndex
{
    int index = 0;
    int sessionId = 0;
    uint8_t channel = 0;
    uint32_t stream = 0;
    bool server = false;
    bool selfAnswered = false;      // a camera-opened stream our side answered (ends with its session)
    enum State { Starting, Running, Ended } state = Starting;
    int endCode = 0;
    bool exitRequested = false;     // avClientExit / Channel_OFF / avDeInitialize while starting
    bool sendExited = false;        // avSendIOCtrlExit
    std::atomic<bool> sendCancel{false}; // a talk-back send waiting for room gives up (stop, exit, end)
    // Start handshake.
    bool gotChallenge = false;
    bool gotProof = false;
    bool gotResult = false;
    int result = 0;
    uint32_t securityMode = 0;
    p2pwire::Nonce initiator{};
    p2pwire::Nonce responder{};
    p2pwire::Proof peerProof{};
    std::string account;
    // Queues.
    std::deque<Item> video;
    size_t videoBytes = 0;
    size_t videoLimit = 10240u * 1024u;
    std::deque<uint32_t> videoLost;
    std::deque<Item> audio;
    std::deque<uint32_t> audioLost;
    std::deque<std::pair<uint32_t, std::vector<uint8_t>>> ioctrl;
};

struct Incoming
{
    uint32_t stream = 0;
    uint8_t channel = 0;
    std::string account;
    p2pwire::Nonce initiator{};
};

struct Session
{
    int id = 0;
    enum State { Reserved, Connecting, Connected, Ended } state = Reserved;
    int endCode = 0;
    bool stop = false;
    bool closed = false;
    std::shared_ptr<p2pcore::Link> link;
    std::string uid;
    std::string ip;
    uint16_t port = 0;
    uint8_t mode = 0;
    uint32_t version = 0;
    uint32_t nat = 0;
    uint32_t reservedChannels = 0;
    uint32_t nextStream = 1;
    std::map<uint32_t, int> streams;    // stream -> AV index
    std::deque<Incoming> incoming;      // camera clients waiting for avServStartEx
};

struct State
{
    std::mutex mutex;
    std::condition_variable cv;
    std::map<int, std::shared_ptr<Session>> sessions;
    std::map<int, std::shared_ptr<AvIndex>> indexes;
    int nextSession = 1;
    // Starts at 2^20 while nextSession starts at 1, so the two kinds of id differ as long as
    // session ids stay below 1048576.
    int nextIndex = 1048576;
    bool avUp = false;
    bool iotcUp = false;
    int maxChannels = 0;
};
State& state();

} // namespace p2pclient
