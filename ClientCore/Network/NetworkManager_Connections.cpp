// `NetworkManager`'s side of the binary protocol: the kernel's network callbacks, and the step that
// keeps the kernel's script-visible server and session state and the client's tables together.
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkLog.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

// Both sides are emptied together because `SyncServers` copies from whichever table holds more
// entries: emptying one alone would let the next update fill it again from the other.
void NetworkManager::ForgetGameServers()
{
    oInfos.iCurrentGameServer = oInfos.iGameServerState = oInfos.iCurrentSession = oInfos.iSessionState = 0;
    oInfos.oGameServers.RemoveAll();
    if (Kernel::NetworkInfos* kernel = pKernel ? pKernel->GetNetworkInfos() : nullptr)
    {
        kernel->oServers.RemoveAll();
        kernel->iCurrentServerID = kernel->iCurrentServerState = kernel->iCurrentSessionID = kernel->iCurrentSessionState = 0;
    }
}

// `iUserState` reaches the kernel's status at the next `UpdateConnections`. With the environment
// server's key at 0, `SyncEnvironmentServer` takes a URL still set in the kernel for a new one.
void NetworkManager::ForgetServers()
{
    oInfos.iUserState = NetworkInfos::kUserStateNone;
    ForgetGameServers();
    oInfos.iEnvironmentServer = oInfos.iDataServer = 0;
    oInfos.oWebServers.RemoveAll();
}

void NetworkManager::OnCreateServer(uint32 port)
{
    if (pKXBIN)
        pKXBIN->Host(port);
}

void NetworkManager::OnSearchForServers(uint32 port)
{
    if (!pKXBIN)
        return;
    // Goes before the search starts, so that servers of an earlier search don't mix with the new
    // ones.
    ForgetGameServers();
    // Written to the kernel as well, so that scripts see the waiting state before the next
    // `UpdateConnections` copies it.
    oInfos.iUserState = NetworkInfos::kUserStateWaiting;
    if (Kernel::NetworkInfos* kernel = pKernel ? pKernel->GetNetworkInfos() : nullptr)
        kernel->iNetworkStatus = NetworkInfos::kUserStateWaiting;
    pKXBIN->SearchServers(int32(port));
}

void NetworkManager::OnDisconnect()
{
    if (!pKXBIN)
        return;
    // `kStopPort` in place of a port ends the link, and on the next line the search.
    pKXBIN->Connect(String(), KXBINConnectionManager::kStopPort);
    pKXBIN->SearchServers(int32(KXBINConnectionManager::kStopPort));
    ForgetServers();
    // Must precede the update below: a URL left here would be hashed again by
    // `SyncEnvironmentServer` and bring back the environment server just forgotten.
    if (Kernel::NetworkInfos* kernel = pKernel ? pKernel->GetNetworkInfos() : nullptr)
        kernel->sEnvironmentURL.Empty();
    UpdateConnections();
}

// The steps called here use the kernel's infos without a null test and rely on the one made here.
// Their order matters: `SyncServers` gives a server that scripts added a client record before
// `FollowServerSelection` looks it up, and the session is followed after its server, so a change
// of server in this update already holds the join back.
void NetworkManager::UpdateConnections()
{
    Kernel::NetworkInfos* kernel = pKernel ? pKernel->GetNetworkInfos() : nullptr;
    if (!kernel)
        return;
    kernel->iNetworkStatus = oInfos.iUserState;
    SyncServers();
    SyncEnvironmentServer();
    SyncSessions();
    FollowServerSelection();
    FollowSessionSelection();
}

void NetworkManager::SyncServers()
{
    Kernel::NetworkInfos& kernel = *pKernel->GetNetworkInfos();
    // The counts only decide whether a pass runs; inside it the keys decide what is copied. With 3
    // servers in the kernel and 2 in the client, the loop skips the keys the client has and fills
    // in the rest.
    if (kernel.oServers.GetCount() > oInfos.oGameServers.GetCount())
        for (uint32 i = 0; i < kernel.oServers.GetCount(); ++i)
        {
            const uint32 key = kernel.oServers.GetKeyAt(i);
            if (oInfos.oGameServers.Contains(key))
                continue;
            GameServerInfos* server = oInfos.GetGameServer(key);
            if (!server)
                continue;
            const String& name = kernel.oServers.GetAt(i).sName;
            server->sName = name;
            Log::MessageF(LogCategory::kNetwork, "----- BuildHostName %s - %s", name.GetBuffer(), server->sHost.GetBuffer());
            // "arena:6000" gives host "arena" and port 6000; "arena" alone gets
            // `kDefaultServerPort`, 5354.
            SplitHostAndPort(name, server->sHost, server->iPort);
            // State 1 in the kernel is what `FollowServerSelection` takes as a request, so a
            // server that is added and selected together is connected to in this same update.
            kernel.iCurrentServerState = 1;
            oInfos.iGameServerState = 1;
        }
    if (oInfos.oGameServers.GetCount() > kernel.oServers.GetCount())
        for (uint32 i = 0; i < oInfos.oGameServers.GetCount(); ++i)
        {
            const uint32 key = oInfos.oGameServers.GetKeyAt(i);
            // An entry that cannot be added is passed over; the kernel's count then stays lower,
            // so the next update tries again.
            if (kernel.oServers.Contains(key) || !kernel.oServers.AddEmpty(key))
                continue;
            kernel.oServers.Get(key)->sName = oInfos.oGameServers.GetAt(i).sName;
        }
}

void NetworkManager::SyncEnvironmentServer()
{
    const String& url = pKernel->GetNetworkInfos()->sEnvironmentURL;
    // The URL's CRC-32 serves as the server's key, with 0 for no URL, so comparing keys is enough
    // to notice a change.
    const uint32 key = url.IsEmpty() ? 0 : Crc32::Compute(url.GetCharCount(), url.GetBuffer(), 0);
    if (key == oInfos.iEnvironmentServer)
        return;
    oInfos.iEnvironmentServer = key;
    // The data server takes the environment server's key only while it has none; later URL changes
    // leave it where it is.
    if (!oInfos.iDataServer)
        oInfos.iDataServer = key;
    // A record that named another server keeps none of its session text.
    ServerInfos* server = oInfos.GetEnvironmentServer();
    if (server && !(server->sURL == url))
    {
        server->sURL = url;
        server->sCookie.Empty();
    }
}

// Sessions flow from the client's table to the kernel's, and only while the current server is in
// state 2 and known to both tables. The one exception is the session scripts have selected, which
// may flow back.
void NetworkManager::SyncSessions()
{
    Kernel::NetworkInfos& kernel = *pKernel->GetNetworkInfos();
    GameServerInfos* client = oInfos.iCurrentGameServer ? oInfos.oGameServers.Get(oInfos.iCurrentGameServer) : nullptr;
    Kernel::ServerInfos* server = oInfos.iCurrentGameServer ? kernel.oServers.Get(oInfos.iCurrentGameServer) : nullptr;
    if (oInfos.iGameServerState != 2 || !client || !server)
        return;
    kernel.fCurrentPingDelay = client->fCurrentPing;
    kernel.fAveragePingDelay = client->fAveragePing;
    // Joined too: scripts count the users that come and go while they play.
    for (uint32 i = 0; i < client->oSessions.GetCount(); ++i)
    {
        const uint32 key = client->oSessions.GetKeyAt(i);
        if (!server->oSessions.Contains(key) && !server->oSessions.AddEmpty(key))
            continue;
        Kernel::SessionInfos* session = server->oSessions.Get(key);
        session->sName = client->oSessions.GetAt(i).sName;
        session->iUserCount = client->oSessions.GetAt(i).iUserCount;
    }
    // Runs from the end so that `RemoveAt` doesn't move the entries still to be visited.
    for (uint32 i = server->oSessions.GetCount(); i-- > 0;)
    {
        const uint32 key = server->oSessions.GetKeyAt(i);
        if (client->oSessions.Contains(key))
            continue;
        // The selected session survives even if the client doesn't list it. With A, B and C in the
        // kernel, A in the client and C selected, C is copied to the client, B is removed and A
        // stays.
        if (key != kernel.iCurrentSessionID)
            server->oSessions.RemoveAt(i);
        else
            client->oSessions.Add(key, SessionInfos{server->oSessions.GetAt(i).sName, server->oSessions.GetAt(i).iUserCount});
    }
}

// A kernel state of 1 with an ID other than the client's is a request from scripts; in every other
// case the client's state overwrites the kernel's. Once a request is taken the IDs match, so later
// updates only report the state and don't connect again.
void NetworkManager::FollowServerSelection()
{
    Kernel::NetworkInfos& kernel = *pKernel->GetNetworkInfos();
    if (kernel.iCurrentServerState != 1 || kernel.iCurrentServerID == oInfos.iCurrentGameServer)
    {
        kernel.iCurrentServerState = oInfos.iGameServerState;
        return;
    }
    oInfos.iCurrentGameServer = kernel.iCurrentServerID;
    const GameServerInfos* server = oInfos.iCurrentGameServer ? oInfos.oGameServers.Get(oInfos.iCurrentGameServer) : nullptr;
    // ID 0 ends here too, so selecting server 0 drops the current link.
    if (!server)
    {
        // A name that names no known server is forgotten again, and the link goes.
        kernel.iCurrentServerID = oInfos.iCurrentGameServer = 0;
        oInfos.iGameServerState = kernel.iCurrentServerState = 0;
        if (pKXBIN)
            pKXBIN->Connect(String(), KXBINConnectionManager::kStopPort);
        return;
    }
    oInfos.iGameServerState = kernel.iCurrentServerState = 1;
    // Copied out of the record, so the host stays valid even if `Connect` changes the table that
    // `server` points into.
    const String host = server->sHost;
    const uint32 port = server->iPort;
    if (pKXBIN)
        pKXBIN->Connect(host, port);
}

// Requests are recognised as in `FollowServerSelection`. One that comes before the server reaches
// state 2 is left untouched in the kernel, so each update finds it again until the join can be
// sent.
void NetworkManager::FollowSessionSelection()
{
    Kernel::NetworkInfos& kernel = *pKernel->GetNetworkInfos();
    if (kernel.iCurrentSessionState != 1 || kernel.iCurrentSessionID == oInfos.iCurrentSession)
    {
        kernel.iCurrentSessionState = oInfos.iSessionState;
        return;
    }
    // A session is joined once the server is there.
    if (oInfos.iGameServerState != 2)
        return;
    oInfos.iCurrentSession = kernel.iCurrentSessionID;
    KXBINRequest* connection = pKXBIN ? pKXBIN->GetOutgoingUserConnection() : nullptr;
    // Session 0 means leaving. The server falls back to state 1, which also stops `SyncSessions`
    // until the state is 2 again.
    if (!oInfos.iCurrentSession)
    {
        oInfos.iGameServerState = kernel.iCurrentServerState = 1;
        oInfos.iSessionState = kernel.iCurrentSessionState = 0;
        if (connection)
            connection->SendControlMessage(KXBINFrame::kCodeLeave, KXBINRequest::kEveryLocalUser, 0, false);
        return;
    }
    oInfos.iSessionState = kernel.iCurrentSessionState = 1;
    if (connection)
        connection->SendControlMessage(KXBINFrame::kCodeJoin, KXBINRequest::kEveryLocalUser, 0, false);
}
}
