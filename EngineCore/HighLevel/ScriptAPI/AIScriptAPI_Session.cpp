/*
 * Gives scripts the status and name of the selected session as the "session" package. Both getters
 * first match the handle's key against the kernel's current session, and fall back to 0 or an
 * empty string when it does not match.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Session.h"

#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"

namespace Quorin::EngineCore
{
namespace
{
namespace SessionPackage
{
// A session handle holds the session's key in place of an address.
struct SessionKey;
using Session = ScriptHandle<ScriptHandleTable::kKindSession, SessionKey>;

// The selected session's status word when the handle names it and a server is selected; null otherwise.
const Kernel::NetworkInfos* Current(Session session)
{
    const Kernel::NetworkInfos* infos = Kernel::GetInstance()->GetNetworkInfos();
    const uint32 key = uint32(reinterpret_cast<uintptr_t>(session.pTarget));
    // Both IDs must be nonzero: a session counts only while a server is selected, and a handle
    // with key 0 never matches.
    return infos && infos->iCurrentServerID && infos->iCurrentSessionID && key == infos->iCurrentSessionID ? infos : nullptr;
}

uint32 GetStatus(Session session)
{
    const Kernel::NetworkInfos* infos = Current(session);
    // The fallback 0 is the same number as kStatusNone.
    return infos ? infos->iCurrentSessionState : 0;
}

String GetName(Session session)
{
    const Kernel::NetworkInfos* infos = Current(session);
    // The name is not held beside the current ID, so it is looked up in two steps, server record
    // then session record. Either may be absent, which gives an empty name.
    const Kernel::ServerInfos* server = infos ? infos->oServers.Get(infos->iCurrentServerID) : nullptr;
    const Kernel::SessionInfos* entry = server ? server->oSessions.Get(infos->iCurrentSessionID) : nullptr;
    return entry ? entry->sName : String();
}

constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kStatusConnected", 2), ScriptAPINumber("kStatusPending", 1),
                                            ScriptAPINumber("kStatusNone", 0)};

constexpr ScriptAPIFunction kFunctions[] = {ScriptAPIRow<&GetStatus>("session", "getStatus", "nStatus", "hSession"),
                                            ScriptAPIRow<&GetName>("session", "getName", "sName", "hSession")};

constinit const ScriptAPIPackage oPackage("session", ScriptAPIPackage::MakeList(kFunctions, kConstants));
}
}

const ScriptAPIPackage& AIScriptAPI_Session::GetInstance() { return SessionPackage::oPackage; }
}
