#pragma once
// Shared state of the account SDK stand-in (internal).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kavsdk.h"
#include "kavsdktestcontrol.h"

namespace kavsdkcore {

using Clock = std::chrono::steady_clock;

// One scheduled login callback.
struct PendingCallback
{
    bool active = false;
    Clock::time_point due;
    KavSdk::LoginCallback callback = nullptr;
    int status = 0;
    std::string data;
    std::string errorText;    // the last error while a failed callback runs
    std::string registerText; // handed to the register callback first, when set
};

// Everything below is guarded by mutex.
struct State
{
    // Stops the callback thread at exit when Close never came.
    ~State();

    std::mutex mutex;
    std::condition_variable wake;

    // Test controls.
    KavSdkTestControl::Script script;
    bool accountOverride = false;
    KavSdkTestControl::Account overrideAccount;
    KavSdkTestControl::Counters counters;
    std::string lastRealm;

    // The SDK.
    KavSdk::RegisterCallbackFn registerCallback = nullptr;
    bool initialised = false;
    std::string realm;
    KavSdk::LoginCallback initCallback = nullptr;
    KavSdkTestControl::Account account; // configured false: none
    bool online = false;
    std::string sessionTicket;
    std::string sessionUserName;
    std::string lastError;
    bool loginRunning = false;    // inside Login, also while it blocks
    std::uint64_t closeCount = 0; // bumped by every Close

    // The callback thread.
    std::thread worker;
    std::shared_ptr<bool> workerFinished; // set by the worker as it ends
    std::condition_variable workerEnded;
    std::uint64_t workerGeneration = 0; // a worker of an older generation ends
    PendingCallback pending;
};

State& state();

// Stops the callback thread and forgets Init; what Close does. Waits up to
// 2 s for a running callback; a callback that takes longer is left to end on
// its own thread.
void closeSdk();

} // namespace kavsdkcore
