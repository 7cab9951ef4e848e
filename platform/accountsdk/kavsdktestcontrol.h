#pragma once
// Test controls of the account SDK stand-in. Not part of the SDK surface.
// Called from the test's thread; the script is read when a call needs it.

#include <string>

namespace KavSdkTestControl {

// What the next calls do. Texts are UTF-8.
struct Script
{
    int initResult = 0;  // non-zero: Init returns it and the SDK stays uninitialised
    int loginResult = 0; // non-zero: Login returns it, with loginErrorText, and no callback follows
    std::string loginErrorText = "登录失败";
    int loginBlockMs = 0;          // Login runs a local event loop this long before it returns
    bool scriptedCallback = false; // the callback gives callbackStatus/callbackData, not the account
    int callbackStatus = 1;
    std::string callbackData;
    std::string callbackErrorText = "登录失败"; // GetKavLastError() during a failed callback
    int callbackDelayMs = -1;                   // >= 0: instead of the account's "callback_delay_ms"
    int logoutResult = 0;                       // non-zero: Logout returns it and the session stays
    std::string registerText;                   // when set: handed to the register callback before each login callback
};

// The account Init takes instead of $KAVSDK_ACCOUNT_FILE.
struct Account
{
    bool configured = true; // false: no account (Login fails with eNoAccount)
    std::string userName;
    std::string ticket;
    bool online = false; // a partner session is open right after Init
    int callbackDelayMs = 0;
};

struct Counters
{
    int registerCallback = 0;
    int init = 0;
    int getLoginStatus = 0;
    int getST = 0;
    int getKavUserName = 0;
    int login = 0;
    int getKavLastError = 0;
    int logout = 0;
    int close = 0;
    int callbacks = 0; // login callbacks that ran to their end
};

void setScript(const Script& script);
Script script();
// Used by the next Init; until useAccountFile, the file is not read.
void setAccount(const Account& account);
void useAccountFile();

Counters counters();
// The realm of the last call that took one ("" before any).
std::string lastRealm();
// True while a login callback is scheduled and has not run yet.
bool callbackPending();

// Closes the SDK (joining its thread), then puts back the default script,
// the account file, no register callback, zero counters and no realm.
void reset();

} // namespace KavSdkTestControl
