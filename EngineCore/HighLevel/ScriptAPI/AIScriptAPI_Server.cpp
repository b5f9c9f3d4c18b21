/*
 * Answers script calls about the game server that the kernel has selected, and publishes them as
 * the "server" package. A handle carries a numeric key, which is compared with the kernel's
 * current server ID; on a mismatch the getters return zero, an empty string or nil. Picking a
 * session only writes the wish into the kernel's shared network information, which the session
 * getters read back. Sending an event is the exception: it uses the key as the receiving user's ID
 * and does not compare it with the selected server.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Server.h"

#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
namespace
{
namespace ServerPackage
{
// A server handle holds the server's key in place of an address.
struct ServerKey;
using Server = ScriptHandle<ScriptHandleTable::kKindServer, ServerKey>;
using AnyServer = ScriptOptionalHandle<ScriptHandleTable::kKindServer, ServerKey>;
using SessionKey = ScriptNewHandle<ScriptHandleTable::kKindSession>;

// The pointer is only a carrier for a 32-bit number and must never be dereferenced.
uint32 KeyOf(const ServerKey* target) { return uint32(reinterpret_cast<uintptr_t>(target)); }

// The kernel's network information when the handle names the selected server; null otherwise.
Kernel::NetworkInfos* Selected(const ServerKey* target)
{
    Kernel::NetworkInfos* infos = Kernel::GetInstance()->GetNetworkInfos();
    // A current server ID of 0 means that none is selected. Testing it separately keeps a handle
    // with key 0 from matching in that state.
    return infos && infos->iCurrentServerID && KeyOf(target) == infos->iCurrentServerID ? infos : nullptr;
}

// The kernel's record of the selected server when the handle names it; null otherwise.
Kernel::ServerInfos* Current(Server server, Kernel::NetworkInfos*& infos)
{
    // `infos` is written on every path, which is why callers may pass it uninitialised. The result
    // can be null while `infos` is set, when the table has no record for the selected ID.
    infos = Selected(server.pTarget);
    return infos ? infos->oServers.Get(infos->iCurrentServerID) : nullptr;
}

uint32 GetStatus(Server server)
{
    Kernel::NetworkInfos* infos;
    // The condition is evaluated first, so `infos` is set by the time the state is read. The
    // fallback 0 equals kStatusNone.
    return Current(server, infos) ? infos->iCurrentServerState : 0;
}

String GetName(Server server)
{
    Kernel::NetworkInfos* infos;
    const Kernel::ServerInfos* record = Current(server, infos);
    return record ? record->sName : String();
}

float GetCurrentPingDelay(Server server)
{
    Kernel::NetworkInfos* infos;
    return Current(server, infos) ? infos->fCurrentPingDelay : 0.0f;
}

float GetAveragePingDelay(Server server)
{
    Kernel::NetworkInfos* infos;
    return Current(server, infos) ? infos->fAveragePingDelay : 0.0f;
}

uint32 GetSessionCount(Server server)
{
    Kernel::NetworkInfos* infos;
    const Kernel::ServerInfos* record = Current(server, infos);
    return record ? record->oSessions.GetCount() : 0;
}

const Kernel::SessionInfos* SessionAt(Server server, uint32 index)
{
    Kernel::NetworkInfos* infos;
    const Kernel::ServerInfos* record = Current(server, infos);
    // Points into the record's session table, so callers copy what they need at once and do not
    // keep the pointer.
    return record && index < record->oSessions.GetCount() ? &record->oSessions.GetAt(index) : nullptr;
}

String GetSessionNameAt(Server server, uint32 index)
{
    const Kernel::SessionInfos* session = SessionAt(server, index);
    return session ? session->sName : String();
}

uint32 GetSessionUserCountAt(Server server, uint32 index)
{
    const Kernel::SessionInfos* session = SessionAt(server, index);
    return session ? session->iUserCount : 0;
}

// The network manager joins or leaves at its next update, once the server is connected. Any handle
// but the selected server's, one that names nothing included, gets the warning.
void SetCurrentSession(AnyServer server, ScriptText name)
{
    // Selected is used rather than Current, because a session can be requested even when the
    // server has no record yet; the record is checked separately below.
    Kernel::NetworkInfos* infos = Selected(server.pTarget);
    if (!infos)
    {
        Log::Warning(LogCategory::kScripting, "You must connect to a server in order to create or connect to a session");
        return;
    }
    Kernel::ServerInfos* record = infos->oServers.Get(infos->iCurrentServerID);
    // Sessions are keyed by the CRC-32 of their name, and an empty name gives key 0, which stands
    // for leaving the session.
    const uint32 key = name.iLength ? Crc32::Compute(name.iLength, name.pText, 0) : 0;
    infos->iCurrentSessionID = key;
    // State 1 is what scripts see as kStatusPending.
    infos->iCurrentSessionState = 1;
    // Leaving puts the server itself back to pending. Joining adds a session record when the key
    // is new, so that the name can be looked up by key from now on; a known session keeps its
    // record untouched.
    if (!key)
        infos->iCurrentServerState = 1;
    else if (record && !record->oSessions.Contains(key) && record->oSessions.AddEmpty(key))
        record->oSessions.Get(key)->sName = name.ToString();
}

ScriptOptional<SessionKey> GetCurrentSession(Server server)
{
    const Kernel::NetworkInfos* infos = Selected(server.pTarget);
    // This needs only the requested ID, so a handle is returned while the session is still
    // pending.
    if (!infos || !infos->iCurrentSessionID)
        return {};
    // The key travels in the pointer's place, just as the server's does, and is widened first to
    // fit.
    return {SessionKey{reinterpret_cast<void*>(uintptr_t(infos->iCurrentSessionID))}, true};
}

// An event for the user the key names, which leaves through the client's message filter.
void SendEvent(Server server, ScriptText model, ScriptText event, ScriptArguments values)
{
    // When no message could be built, nothing is sent. Problems found while building go to the
    // warning log.
    if (MessageManager* messages = AIScriptAPI_AI::BuildEvent(event.pText, values, Log::WarningF, ""))
        messages->SendAIMessage(KeyOf(server.pTarget), model.ToString(), MessageManager::kKindUserEvent);
}

// GetStatus hands the kernel's state to scripts unchanged, so these numbers must stay equal to the
// values stored there.
constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kStatusConnected", 2), ScriptAPINumber("kStatusPending", 1),
                                            ScriptAPINumber("kStatusNone", 0)};

constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetStatus>("server", "getStatus", "nStatus", "hServer"),
    ScriptAPIRow<&GetName>("server", "getName", "sName", "hServer"),
    ScriptAPIRow<&GetCurrentPingDelay>("server", "getCurrentPingDelay", "nDelay", "hServer"),
    ScriptAPIRow<&GetAveragePingDelay>("server", "getAveragePingDelay", "nDelay", "hServer"),
    ScriptAPIRow<&GetSessionCount>("server", "getSessionCount", "nCount", "hServer"),
    ScriptAPIRow<&GetSessionNameAt>("server", "getSessionNameAt", "sName", "hServer, nIndex"),
    ScriptAPIRow<&GetSessionUserCountAt>("server", "getSessionUserCountAt", "nCount", "hServer, nIndex"),
    ScriptAPIRow<&SetCurrentSession>("server", "setCurrentSession", "", "hServer, sName"),
    ScriptAPIRow<&GetCurrentSession>("server", "getCurrentSession", "hSession", "hServer")};

// The script's trailing arguments reach SendEvent as its ScriptArguments parameter.
constexpr ScriptAPIFunction kSecondList[] = {ScriptAPIRow<&SendEvent>("server", "sendEvent", "", "hServer, sAIModel, sEvent, ...", 1)};

constinit const ScriptAPIPackage oPackage("server", ScriptAPIPackage::MakeList(kFunctions, kConstants), ScriptAPIPackage::MakeList(kSecondList));
}
}

const ScriptAPIPackage& AIScriptAPI_Server::GetInstance() { return ServerPackage::oPackage; }
}
