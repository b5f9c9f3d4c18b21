// `GameManager`'s side of the binary protocol: messages and user changes that leave for peers.
#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/LowLevel/Foundation/CommandBuffer.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

// Sends this engine's messages, user changes and recorded audio to peers, over connections that
// the protocol manager looks up by user ID. A message record is copied, framed in a shared buffer,
// then queued on one user's connection, sent to the server, or relayed to the session when this
// game hosts. User changes leave as control messages that are given a code and a user ID. The
// frame and stream buffers are members reused from call to call and emptied after use, so nothing
// may rely on their contents between calls.
bool GameManager::IsNetworkLive() const
{
    // The server (or this game as host) is there: the server state, not the login's status.
    return pGame && pNetworkManager && pNetworkManager->GetKXBINConnectionManager() && pNetworkManager->GetNetworkInfos().iGameServerState == 2;
}

// Returns false when the record stays here: malformed, network not live, no readable target, a
// local user, or no usable connection. For a scene record, true means the network path was taken,
// even if there was no outgoing server connection to queue on.
bool GameManager::FilterMessage(const uint8* record)
{
    // The stored size does not count its own field, so the minimum is lowered by that field before
    // comparing. The null test must come first because ReadU16 reads the record.
    if (!record || MessageRecord::ReadU16(record) < KXBINFrame::kMinRecordSize - MessageRecord::kSizeFieldSize || !IsNetworkLive())
        return false;
    KXBINConnectionManager* protocol = pNetworkManager->GetKXBINConnectionManager();
    const uint32 size = MessageRecord::ReadU16(record) + MessageRecord::kSizeFieldSize;
    CommandBuffer records;
    if (!records.AddData(size, record))
        return false;
    // One user's record names the user, a scene's the scene; any other stays here.
    uint32 userTarget = 0, sceneTarget = 0;
    if (!MessageParser::ReadMessageTarget(records, userTarget, sceneTarget))
        return false;
    const uint8 kind = record[KXBINFrame::kRecordKindOffset];
    const uint32 target = kind == MessageManager::kKindUserEvent ? userTarget : sceneTarget;
    uint32 position = 0;
    oMessageFrame.SetDataSize(0);
    if (kind == MessageManager::kKindUserEvent)
    {
        // A user unknown to the game is not refused here, since the connection lookup below
        // decides. Only a user known to be local is turned back.
        const GamePlayer* user = pGame->GetPlayer(target);
        if (user && user->IsLocal())
            return false;
        KXBINRequest* connection = protocol->GetUserConnection(target);
        // A host's users reach only the users of their session.
        if (!connection || (protocol->IsHosting() && !protocol->SharesSessionWithHost(target)))
            return false;
        protocol->BuildUserMessageFrame(records, position, pGame->GetMainUserID(), target, &oMessageFrame);
        connection->QueueSend(oMessageFrame.GetDataSize(), oMessageFrame.GetData());
        oMessageFrame.SetDataSize(0);
        return true;
    }
    // Here the target is a scene ID, not a user ID.
    protocol->BuildUserMessageFrame(records, position, pGame->GetMainUserID(), target, &oMessageFrame);
    // For the other engines' users only: this engine's own users of the scene get an event of their
    // own from the script function.
    if (!protocol->IsHosting())
    {
        if (KXBINRequest* server = protocol->GetOutgoingUserConnection())
            server->QueueSend(oMessageFrame.GetDataSize(), oMessageFrame.GetData());
    }
    else
        protocol->RelayToSession(pGame->GetMainUserID(), oMessageFrame.GetDataSize(), oMessageFrame.GetData(), true, target);
    oMessageFrame.SetDataSize(0);
    return true;
}

void GameManager::OnUserSceneChanged(GamePlayer* user)
{
    // IsNetworkLive also proves that the network manager and its protocol manager exist, so the
    // next line can chain through them unchecked.
    if (!user || !user->IsLocal() || !IsNetworkLive())
        return;
    // Scene ID 0 means that the user is in no scene. A user in scene 5 sends kCodeUserScene, one
    // in scene 0 sends kCodeUserWithoutScene; the scene ID itself is not passed.
    if (KXBINRequest* connection = pNetworkManager->GetKXBINConnectionManager()->GetUserConnection(user->GetID()))
        connection->SendControlMessage(user->GetSceneID() ? KXBINFrame::kCodeUserScene : KXBINFrame::kCodeUserWithoutScene, user->GetID(), 0, false);
}

void GameManager::OnUserDestroyed(GamePlayer* user)
{
    // IsNetworkLive is not asked here, so the leave message still goes out in another server
    // state, provided the user's connection has a remote host.
    KXBINConnectionManager* protocol = pNetworkManager ? pNetworkManager->GetKXBINConnectionManager() : nullptr;
    if (!user || !user->IsLocal() || !protocol)
        return;
    KXBINRequest* connection = protocol->GetUserConnection(user->GetID());
    if (connection && connection->HasRemoteHost())
        connection->SendControlMessage(KXBINFrame::kCodeLeave, user->GetID(), 0, false);
}

// Asks the server for an ID for each local user, other than the main one, that has neither a
// connection nor a request pending. It can be called repeatedly without sending duplicates.
void GameManager::RequestUserIDs()
{
    KXBINConnectionManager* protocol = pNetworkManager ? pNetworkManager->GetKXBINConnectionManager() : nullptr;
    KXBINRequest* server = protocol ? protocol->GetOutgoingUserConnection() : nullptr;
    // IsNetworkLive covers pGame too, which the loop below uses without a test.
    if (!IsNetworkLive() || !server || !server->HasRemoteHost())
        return;
    for (uint32 i = 0; i < pGame->GetPlayerCount(); ++i)
    {
        const GamePlayer* user = pGame->GetPlayerAt(i);
        if (!user || !user->IsLocal() || user->GetID() == pGame->GetMainUserID() || protocol->HasUserConnection(user->GetID()) ||
            aPendingUserIDs.Find(user->GetID()) != kNotFound)
            continue;
        // While this entry stays in the list, later calls skip the user.
        aPendingUserIDs.Add(user->GetID());
        server->SendControlMessage(KXBINFrame::kCodeUserIDRequestWithJoin, user->GetID(), 0, false);
    }
}

// Needs a game: pGame is used without a test, unlike the protocol manager, which may be missing.
void GameManager::SendAudioStreams()
{
    KXBINConnectionManager* protocol = pNetworkManager ? pNetworkManager->GetKXBINConnectionManager() : nullptr;
    for (uint32 i = 0; i < pGame->GetPlayerCount(); ++i)
    {
        GamePlayer* user = pGame->GetPlayerAt(i);
        uint8 channels = 0;
        uint16 rate = 0;
        // Emptied for each user, so that no block carries over from the user before.
        oStreamBuffer.SetDataSize(0);
        // Taken every frame, sent or not, so that the device's buffer never grows.
        if (!user || !user->IsLocal() || !user->TakeRecordedAudio(oStreamBuffer, channels, rate) || !user->GetDiffusionList().GetCount() || !protocol)
            continue;
        KXBINRequest* connection = protocol->GetUserConnection(user->GetID());
        // The flag is cleared only once the message has been handed to a connection. Without one
        // it stays set, and a later call tries again.
        if (user->HasDiffusionListChanged() && connection)
        {
            connection->SendControlMessage(KXBINFrame::kCodeAudioRecipients, user->GetID(), 0, false);
            user->ClearDiffusionListChanged();
        }
        // A host's own user sends through its loopback, which passes the block on as any peer's.
        KXBINRequest* stream = protocol->GetStreamConnection(user->GetID());
        if (!stream)
            stream = connection;
        if (!stream)
            continue;
        // The rate fills the low 16 bits and the channel count starts at bit 16: 16000 Hz with 1
        // channel gives 16000 + 65536 = 81536.
        protocol->BuildStreamFrame(oStreamBuffer, user->GetID(), 0, uint32(rate) | uint32(channels) << 16, oStreamFrame);
        stream->QueueStreamData(oStreamFrame.GetDataSize(), oStreamFrame.GetData());
    }
    oStreamBuffer.SetDataSize(0);
    oStreamFrame.SetDataSize(0);
}
}
