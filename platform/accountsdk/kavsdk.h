#pragma once
// The partner's account-login SDK, as the client uses it: a partner session
// per realm (the application id, a UTF-8 text), signed in through the SDK's
// own sign-in step, whose outcome arrives through a callback on the SDK's own
// thread. This stand-in has no window: Login signs in the account of
// $KAVSDK_ACCOUNT_FILE, a JSON object {"user_name", "ticket", "online",
// "callback_delay_ms"}.
//
// Every call may come from any thread. A returned text stays valid until
// the same function is called again on the same thread.

namespace KavSdk {

// Outcome of a sign-in: status 1 with data = the service ticket, any other
// status a failure. Called on the SDK's thread, with no lock of the SDK held.
using LoginCallback = void (*)(const char* data, int status);
// Informational texts of the SDK; called on the SDK's thread.
using RegisterCallbackFn = void (*)(const char* text);

// Result codes of this stand-in (0 is success everywhere).
enum ResultCode {
    eOk = 0,
    eInvalidArgument = 7001, // null or empty realm
    eNotInitialised = 7002,  // no Init for this realm, or Close since
    eNoAccount = 7003,       // no account configured: GetKavLastError() gives "登录失败"
    eLoginPending = 7004,    // a sign-in is already under way
    eClosed = 7005,          // Close came while Login was running
};

// Registers the informational callback (null clears it). Returns 0.
int RegisterCallback(RegisterCallbackFn callback);
// Initialises the SDK for realm with the default login callback; reads the
// account file. 0 on success.
int Init(const char* realm, LoginCallback callback, int reserved1, int reserved2);
// Non-zero when a partner session of realm is online.
int GetLoginStatus(const char* realm);
// The service ticket of the online session, "" when there is none.
const char* GetST(const char* realm, int reserved);
// The partner account's user name of the online session, "" when unknown.
const char* GetKavUserName(const char* realm);
// Starts a sign-in; returns 0 at once when it is under way (the outcome comes
// through callback, or Init's callback when null), another code otherwise.
int Login(const char* realm, int reserved1, LoginCallback callback, int reserved2);
// The text of the last error.
const char* GetKavLastError();
// Ends the partner session. 0 on success.
int Logout(const char* realm, int reserved);
// Cancels a pending callback, stops the SDK's thread and forgets Init. A
// callback that is running is waited for up to 2 s; one that takes longer
// is left to end on its own. After it returns no callback starts. 0 on
// success.
int Close(const char* realm);

} // namespace KavSdk
