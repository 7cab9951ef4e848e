#include "kavsdktestcontrol.h"

#include "kavsdkcore.h"

using kavsdkcore::State;
using kavsdkcore::state;

void KavSdkTestControl::setScript(const Script& script)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = script;
}

KavSdkTestControl::Script KavSdkTestControl::script()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.script;
}

void KavSdkTestControl::setAccount(const Account& account)
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.accountOverride = true;
    s.overrideAccount = account;
}

void KavSdkTestControl::useAccountFile()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.accountOverride = false;
    s.overrideAccount = Account();
}

KavSdkTestControl::Counters KavSdkTestControl::counters()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.counters;
}

std::string KavSdkTestControl::lastRealm()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.lastRealm;
}

bool KavSdkTestControl::callbackPending()
{
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.pending.active;
}

void KavSdkTestControl::reset()
{
    kavsdkcore::closeSdk();
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.script = Script();
    s.accountOverride = false;
    s.overrideAccount = Account();
    s.counters = Counters();
    s.lastRealm.clear();
    s.registerCallback = nullptr;
    s.realm.clear();
    s.account = Account();
    s.account.configured = false;
    s.online = false;
    s.sessionTicket.clear();
    s.sessionUserName.clear();
    s.lastError.clear();
}
