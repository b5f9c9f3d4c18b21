/*
 * Lets scripts read the kernel's network record and start its network operations through one table
 * of small functions. Queries look the record up at each call and answer zero, an empty string or
 * no handle when there is none. Choosing a server only writes its key and a state number into that
 * record, while hosting, searching, logging in and disconnecting are passed to the kernel's host.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Network.h"

#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

namespace Quorin::EngineCore
{
namespace
{
namespace NetworkPackage
{
// Server handles hold a server key, not an address.
using ServerKey = ScriptNewHandle<ScriptHandleTable::kKindServer>;

// May be null, so each user tests the result before reading through it.
Kernel::NetworkInfos* Infos() { return Kernel::GetInstance()->GetNetworkInfos(); }
KernelHost& Host() { return Kernel::GetInstance()->GetHost(); }

void Disconnect() { Host().NetworkDisconnect(); }
uint32 GetStatus() { return Infos() ? Infos()->iNetworkStatus : 0; }
uint32 GetServerCount() { return Infos() ? Infos()->oServers.GetCount() : 0; }

// An index at or past the count gives an empty string; with three servers, 0 to 2 are valid.
String GetServerNameAt(uint32 index)
{
    const Kernel::NetworkInfos* infos = Infos();
    return infos && index < infos->oServers.GetCount() ? infos->oServers.GetAt(index).sName : String();
}

// The name is what the network manager later splits into host and port; the connection follows at
// its next update.
void SetCurrentServer(ScriptText name)
{
    Kernel::NetworkInfos* infos = Infos();
    if (!infos)
        return;
    // The key is the CRC-32 of the name, so the same text finds the same entry again. Key 0 stands
    // for no server, which is what an empty name selects.
    const uint32 key = name.iLength ? Crc32::Compute(name.iLength, name.pText, 0) : 0;
    infos->iCurrentServerID = key;
    // A server not yet known gets its own entry holding the name, because the key alone cannot be
    // turned back into text.
    if (key && !infos->oServers.Contains(key) && infos->oServers.AddEmpty(key))
        infos->oServers.Get(key)->sName = name.ToString();
    infos->iCurrentServerState = 1;
}

ScriptOptional<ServerKey> GetCurrentServer()
{
    const Kernel::NetworkInfos* infos = Infos();
    if (!infos || !infos->iCurrentServerID)
        return {};
    // The key travels in the handle's pointer field as a plain number and must not be
    // dereferenced.
    return {ServerKey{reinterpret_cast<void*>(uintptr_t(infos->iCurrentServerID))}, true};
}

void CreateServer(int32 port)
{
    // The connection state is cleared before the host is asked to create the server.
    if (Kernel::NetworkInfos* infos = Infos())
        infos->iCurrentServerState = 0;
    Host().NetworkCreateServer(uint32(port));
}

void SearchForServers(int32 port) { Host().NetworkSearchForServers(uint32(port)); }

void Authenticate(ScriptText url, ScriptText login, ScriptText password)
{
    Host().NetworkAuthenticate(url.ToString(), login.ToString(), password.ToString());
}

constexpr ScriptAPIConstant kConstants[] = {
    ScriptAPINumber("kStatusAuthenticated", 2, 1), ScriptAPINumber("kStatusPending", 1), ScriptAPINumber("kStatusNone", 0),
    ScriptAPINumber("kStatusSearchFinished", 3), ScriptAPINumber("kDefaultServerPort", 5354), ScriptAPINumber("kBluetoothServerPort", 0)};

constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&Disconnect>("network", "disconnect"),
    ScriptAPIRow<&GetStatus>("network", "getStatus", "nStatus"),
    ScriptAPIRow<&GetServerCount>("network", "getServerCount", "nCount"),
    ScriptAPIRow<&GetServerNameAt>("network", "getServerNameAt", "sName", "nIndex"),
    ScriptAPIRow<&SetCurrentServer>("network", "setCurrentServer", "", "sName"),
    ScriptAPIRow<&GetCurrentServer>("network", "getCurrentServer", "hServer"),
    ScriptAPIRow<&CreateServer>("network", "createServer", "", "nPort"),
    ScriptAPIRow<&SearchForServers>("network", "searchForServers", "", "nPort")};

constexpr ScriptAPIFunction kThirdList[] = {
    ScriptAPIRow<&Authenticate>("network", "authenticate", "", "sURL, sLogin, sPassword", 1)};

// Constant initialisation makes the package ready before any dynamic initialiser runs.
constinit const ScriptAPIPackage oPackage("network", ScriptAPIPackage::MakeList(kFunctions, kConstants), {}, ScriptAPIPackage::MakeList(kThirdList));
}
}

const ScriptAPIPackage& AIScriptAPI_Network::GetInstance() { return NetworkPackage::oPackage; }
}
