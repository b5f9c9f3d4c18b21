// What a connection's received frames do in the engine (main thread).
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINGameLink.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkLog.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// The running game's name that accepts every client, compared with its terminator's room.
constexpr char kRemoteGameName[] = "KalvoRemote";

// A payload read with every field checked against its end.
class PayloadReader
{
public:
    // Keeps the pointer without copying, so the payload must outlive the reader. iPosition never
    // passes iLength, which is why the unsigned subtractions below cannot wrap.
    PayloadReader(const uint8* bytes, uint32 length) : pBytes(bytes), iLength(length) {}
    // A failed read changes neither the value nor the position. With 6 bytes, the first call takes
    // 4 and the second finds 2 left and returns false.
    bool U32(uint32& value)
    {
        if (iLength - iPosition < 4)
            return false;
        value = KXBINFrame::ReadU32(pBytes + iPosition);
        iPosition += 4;
        return true;
    }
    bool Byte(uint8& value)
    {
        if (iPosition >= iLength)
            return false;
        value = pBytes[iPosition++];
        return true;
    }
    // Takes nothing, so an optional field can be tested for and left in place; at the end of the
    // payload it is simply false.
    bool PeekByte(uint8 expected) const { return iPosition < iLength && pBytes[iPosition] == expected; }
    // A length-prefixed name with its terminator; the text stops at the first zero byte.
    bool Text(String& text)
    {
        // The length counts the terminator, so zero is refused. A length of 6 before "lobby" and
        // its zero gives a text of 5 characters and moves the position by 10 bytes in all.
        uint32 length = 0;
        if (!U32(length) || length == 0 || length > iLength - iPosition)
            return false;
        const uint8* start = pBytes + iPosition;
        const void* end = std::memchr(start, 0, length);
        text.Empty();
        text.AddData(end ? uint32(static_cast<const uint8*>(end) - start) : length, reinterpret_cast<const char*>(start));
        // Steps over the whole field even when a zero byte ended the text early, so the next field
        // is read from its right place.
        iPosition += length;
        return true;
    }
    uint32 Remaining() const { return iLength - iPosition; }

private:
    const uint8* pBytes;
    uint32 iLength;
    uint32 iPosition = 0;
};

// An audio recipients payload: a word skipped, the count, the user ids; false when it is cut short.
bool ReadRecipients(const uint8* payload, uint32 length, Array<uint32, kMemoryTagNetwork>& ids)
{
    PayloadReader reader(payload, length);
    uint32 skipped = 0, count = 0;
    // Dividing what remains, rather than multiplying the count, keeps a huge count from
    // overflowing. A 16-byte payload has 8 bytes left here, room for 2 ids, so a count of 3 fails
    // before any id is added. A count of 0 is valid and gives an empty list.
    if (!reader.U32(skipped) || !reader.U32(count) || count > reader.Remaining() / 4)
        return false;
    for (uint32 i = 0, id = 0; i < count && reader.U32(id); ++i)
        ids.Add(id);
    return true;
}

bool AcceptsGame(uint32 own, uint32 theirs, const Game* game)
{
    if (own == theirs || own == KXBINFrame::kWildcardGameIdentifier)
        return true;
    // The size covers the 11 letters and the terminator, so the match is exact: a longer name that
    // merely begins the same way differs at the twelfth character.
    return game && std::strncmp(game->GetName().GetBuffer(), kRemoteGameName, sizeof kRemoteGameName) == 0;
}
}

void KXBINRequest::AddRemoteUser(uint32 user, uint32 scene)
{
    // Runs for a user's join, with scene 0, and again for its later scene frames, so the same user
    // can come through here many times.
    pNetwork->GetGameLink()->AddRemoteUser(user, scene);
    // A host's own side hears of the peers' users on its loopback; each is reached through its
    // own link still.
    if (!IsLoopback())
        pManager->SetUserConnection(this, user);
}

void KXBINRequest::RemoveRemoteUsers()
{
    KXBINGameLink* link = pNetwork->GetGameLink();
    Game* game = link->GetGame();
    // Goes from the last player down, so that removing one does not disturb the indexes still to
    // visit. Without a game the count is 0 and the loop never starts.
    for (uint32 i = game ? game->GetPlayerCount() : 0; i-- > 0;)
        if (const GamePlayer* player = game->GetPlayerAt(i); player && !player->IsLocal())
            link->RemoveUser(player->GetID());
}

// What a host holds of a peer's user whatever its own game does: the scene it relays by, the users
// its voice goes to.
void KXBINRequest::HoldPeerUser(uint32 code, uint32 user, const uint8* payload, uint32 length)
{
    KXBINConnectionManager::PeerUser* peer = pManager->GetPeerUser(user, true);
    PayloadReader reader(payload, length);
    if (!peer)
        return;
    if (code == KXBINFrame::kCodeUserScene || code == KXBINFrame::kCodeUserWithoutScene)
    {
        // A frame without a scene stores 0. A scene frame too short to hold its number leaves the
        // scene held before.
        uint32 scene = 0;
        if (code == KXBINFrame::kCodeUserWithoutScene || reader.U32(scene))
            peer->iScene = scene;
        return;
    }
    Array<uint32, kMemoryTagNetwork> ids;
    // The list is replaced as a whole, and only once it was read in full: a payload cut short
    // keeps the previous recipients.
    if (code == KXBINFrame::kCodeAudioRecipients && ReadRecipients(payload, length, ids))
        peer->aRecipients.Copy(ids);
}

bool KXBINRequest::IsLocalUser(uint32 user)
{
    KXBINGameLink* link = pNetwork ? pNetwork->GetGameLink() : nullptr;
    Game* game = link ? link->GetGame() : nullptr;
    // Without a game no user counts as local, so callers that test this first may use the game's
    // pointer when the answer is true.
    if (!game)
        return false;
    // The lock is taken here and released on return; the callers in this code do not hold it when
    // they ask.
    MutexLock lock(link->GetUserLock());
    const GamePlayer* player = game->GetPlayer(user);
    return player && player->IsLocal();
}

void KXBINRequest::RemoveFromSession(uint32 user)
{
    // A user in no session has an empty name, which makes a repeated leave harmless to the session
    // list.
    const String session = pManager->GetUserSessionName(user);
    if (!session.IsEmpty())
        pManager->RemoveUserFromSession(session, user);
}

// Settles the two ends' protocol levels and returns how many bytes, 0 or 1, the level takes at the
// front of the payload, for the caller to skip. A level of 0 means not learned yet. A handshake
// carries no such byte, so it always returns 0.
uint32 KXBINRequest::LearnLevels(uint32 code, uint8 type, const uint8* payload, uint32 length, bool server)
{
    uint8 serverLevel = GetServerLevel(), clientLevel = GetClientLevel();
    uint32 taken = 0;
    const bool idFrame = code != KXBINFrame::kCodeHandshake;
    if (!server)
    {
        if (serverLevel == 0)
        {
            // On the client side, the first id frame of the control-to-client type with a first
            // byte of 3 gives server level 3 and returns 1. The same frame of another type gives
            // level 1 and returns 0, its first byte being payload.
            serverLevel = type == KXBINFrame::kTypeControlToClient ? (idFrame && length ? payload[0] : 2) : 1;
            taken = idFrame && type == KXBINFrame::kTypeControlToClient && length ? 1 : 0;
            clientLevel = 2;
        }
        else if (idFrame && serverLevel >= 2 && length)
            taken = 1;
    }
    else if (clientLevel == 0)
    {
        // The mirror of the client side: here the peer's level is the unknown one, and this end
        // states its own as 2.
        serverLevel = 2;
        clientLevel = type == KXBINFrame::kTypeControlToServer ? (idFrame && length ? payload[0] : 2) : 1;
        taken = idFrame && type == KXBINFrame::kTypeControlToServer && length ? 1 : 0;
    }
    else if (idFrame && clientLevel >= 2 && length)
        taken = 1;
    SetLevels(serverLevel, clientLevel);
    return taken;
}

void KXBINRequest::ProcessControlFrames()
{
    if (!pNetwork || !pManager || !pNetwork->GetGameLink())
        return;
    // Replies on the loopback land in the queue again: they wait for the next update.
    Buffer work;
    work = oControl;
    // Emptied before any frame is handled, not after: clearing it at the end would also throw away
    // the replies queued meanwhile.
    oControl.SetDataSize(0);
    const uint8* bytes = work.GetData();
    const uint32 size = work.GetDataSize();
    uint32 position = 0;
    while (size - position >= 5)
    {
        const uint32 tag = KXBINFrame::FindTag(bytes, size, position);
        KXBINFrame::Header header;
        if (tag == kNotFound || KXBINFrame::ReadHeader(bytes, size, tag, header) != KXBINFrame::kHeaderComplete)
            break;
        // Every complete frame restarts the idle clock, control or not, unless sending is stalled:
        // a link that still receives but cannot send must not look active. Relaxed order is
        // enough, as no other data is published through this value.
        if (!IsSendStalled())
            iIdleStart.store(Now(), std::memory_order_relaxed);
        // Moved on before the type is tested, so that skipping a frame cannot loop on it forever.
        position = tag + KXBINFrame::kHeaderSize + header.iLength;
        if (!KXBINFrame::IsControl(header.iType))
            continue;
        // A host still handles control-to-client frames as a client, which is how its own side
        // hears its server. An engine that does not host takes everything as a client.
        const bool server = pManager->IsHosting() && header.iType != KXBINFrame::kTypeControlToClient;
        HandleControl(header.iTarget, header.iUser, header.iType, bytes + tag + KXBINFrame::kHeaderSize, header.iLength, server);
    }
}

void KXBINRequest::HandleControl(uint32 code, uint32 user, uint8 type, const uint8* payload, uint32 length, bool server)
{
    if (server)
        HandleServerControl(code, user, type, payload, length);
    else
        HandleClientControl(code, user, type, payload, length);
}

void KXBINRequest::HandleServerControl(uint32 code, uint32 user, uint8 type, const uint8* payload, uint32 length)
{
    KXBINGameLink* link = pNetwork->GetGameLink();
    Game* game = link->GetGame();
    PayloadReader reader(payload, length);
    switch (code)
    {
    case KXBINFrame::kCodeJoin: {
        uint32 identifier = 0;
        String name;
        // The identifier is only stepped over to reach the name; the handshake and the id requests
        // are what compare it. A join cut short or without a name gets no answer.
        if (!reader.U32(identifier) || !reader.Text(name))
            return;
        // A peer joins for its own users only: never for one of this engine or of another peer.
        if (!bOutgoing && ((pManager->HasUserConnection(user) && !OwnsUser(user)) || IsLocalUser(user)))
        {
            Refuse("join", user);
            return;
        }
        // Out of its session first, refused or not: the others, and this user, hear the session
        // without it.
        if (const String previous = pManager->GetUserSessionName(user); !previous.IsEmpty())
        {
            // The name was copied first because the broadcast still needs it once the user is out
            // and can no longer be looked up by it.
            pManager->RemoveUserFromSession(previous, user);
            pManager->BroadcastControlMessageToSession(previous, KXBINFrame::kCodeLeave, user, kEveryLocalUser);
            Reply(KXBINFrame::kCodeLeave, user, true);
        }
        if (!pManager->AddUserToSession(name, user))
        {
            // A leave is also the answer to a join that failed: a client whose iSessionState is 1
            // takes it as a refusal and ends in RefuseSession.
            Reply(KXBINFrame::kCodeLeave, user, true);
            return;
        }
        // The host's own side meets the user as any client does, by the broadcast on its loopback.
        if (!bOutgoing)
        {
            // Recorded ahead of the broadcast, so that whatever reacts to the join already finds
            // this user's link.
            pManager->GetPeerUser(user, true);
            pManager->SetUserConnection(this, user);
        }
        pManager->BroadcastControlMessage(KXBINFrame::kCodeJoin, user, kEveryLocalUser);
        Reply(KXBINFrame::kCodeJoin, user, true);
        Reply(KXBINFrame::kCodeUserScene, user, true);
        Array<uint32, kMemoryTagNetwork> others;
        // The list now includes the user who just joined and was answered above, hence the test in
        // the loop.
        pManager->GetSessionUsers(name, others);
        for (const uint32 other : others)
            if (other != user)
            {
                Reply(KXBINFrame::kCodeJoin, other, true);
                Reply(KXBINFrame::kCodeUserScene, other, true);
            }
        return;
    }
    case KXBINFrame::kCodeLeave:
    case KXBINFrame::kCodeUserScene:
    case KXBINFrame::kCodeUserWithoutScene:
    case KXBINFrame::kCodeAudioRecipients:
        // Checked before anything changes, so a refused frame leaves the session, the game and the
        // other clients untouched.
        if (!OwnsUser(user))
        {
            Refuse("control frame", user);
            return;
        }
        if (code == KXBINFrame::kCodeLeave)
        {
            RemoveFromSession(user);
            // A user of this engine leaves only the session; its player stays in the game, while a
            // peer's is removed.
            if (!IsLocalUser(user))
                link->RemoveUser(user);
            pManager->BroadcastControlMessage(KXBINFrame::kCodeLeave, user, kEveryLocalUser);
            // Broadcasts pass the loopback by: the host's own side hears its leave from here, with
            // the session list that puts it back on its server.
            if (bOutgoing)
                Reply(KXBINFrame::kCodeLeave, user, true);
            return;
        }
        // A peer's scene reaches the host's game by the broadcast on its loopback, in its session only.
        if (!bOutgoing)
            HoldPeerUser(code, user, payload, length);
        // HoldPeerUser keeps what relaying needs; this changes the host's own game. A peer's
        // recipients therefore reach the game only if it shares the host's session, while its
        // scene does not pass here at all.
        if (bOutgoing || (code == KXBINFrame::kCodeAudioRecipients && pManager->SharesSessionWithHost(user)))
            HandleClientControl(code, user, type, payload, length);
        // Recipients stay with the host, which relays voice by them in ProcessStreamFrames, so the
        // other clients are not told.
        if (code != KXBINFrame::kCodeAudioRecipients)
            pManager->BroadcastControlMessage(code, user, kEveryLocalUser);
        return;
    case KXBINFrame::kCodeHandshake: {
        // The result can be ignored: it is 0 for a handshake, and the reader rightly starts at the
        // first byte.
        LearnLevels(code, type, payload, length, true);
        uint32 identifier = 0;
        if (!reader.U32(identifier) || !AcceptsGame(link->GetGameIdentifier(), identifier, game))
        {
            Reply(KXBINFrame::kCodeRefused, user, true);
            return;
        }
        uint32 id = user;
        // A client below level 2 with an id under this bound receives a new one in the handshake's
        // reply. Any other client keeps the id it sent, and a level 2 one can ask for an id by its
        // own request.
        if (GetClientLevel() < 2 && user < KXBINGameLink::kFirstLastAssignedUserID)
        {
            id = link->AssignUserID();
            pManager->SetUserConnection(this, id);
        }
        Reply(KXBINFrame::kCodeHandshake, id, true);
        return;
    }
    case KXBINFrame::kCodePing:
        ResetActivityTimers();
        Reply(KXBINFrame::kCodePong, user, true);
        return;
    case KXBINFrame::kCodePong:
        ClearRetries();
        ResetActivityTimers();
        return;
    case KXBINFrame::kCodeUserIDRequest:
    case KXBINFrame::kCodeUserIDRequestWithJoin: {
        const uint32 taken = LearnLevels(code, type, payload, length, true);
        // The byte is only counted as taken when the length is not 0, so this subtraction cannot
        // wrap.
        reader = PayloadReader(payload + taken, length - taken);
        uint32 identifier = 0;
        if (!reader.U32(identifier) || !AcceptsGame(link->GetGameIdentifier(), identifier, game))
        {
            Reply(KXBINFrame::kCodeRefused, user, true);
            return;
        }
        const uint32 id = link->AssignUserID();
        pManager->SetUserConnection(this, id);
        // Answers with the request's own code, which tells the client whether to go on and join,
        // and with both ids, since the client must know which of its users to rename.
        SendControlMessage(code, id, user, true);
        return;
    }
    default:
        return;
    }
}

void KXBINRequest::HandleClientControl(uint32 code, uint32 user, uint8 type, const uint8* payload, uint32 length)
{
    KXBINGameLink* link = pNetwork->GetGameLink();
    Game* game = link->GetGame();
    NetworkInfos& infos = pNetwork->GetNetworkInfos();
    PayloadReader reader(payload, length);
    switch (code)
    {
    case KXBINFrame::kCodeJoin:
        // Only the first join finds the state at 1. It clears the old users before adding its own,
        // and the state of 2 then lets the joins that follow add to the list instead of emptying
        // it.
        if (infos.iSessionState == 1)
        {
            // The session's users are announced again from here on.
            RemoveRemoteUsers();
            infos.iSessionState = 2;
        }
        if (IsLocalUser(user))
        {
            const GamePlayer* player = game->GetPlayer(user);
            // A player in no scene has nothing to announce.
            if (player && player->GetSceneID())
                Reply(KXBINFrame::kCodeUserScene, user, false);
            return;
        }
        AddRemoteUser(user, 0);
        return;
    case KXBINFrame::kCodeLeave:
        RemoveFromSession(user);
        if (!IsLocalUser(user))
        {
            link->RemoveUser(user);
            return;
        }
        // Out of its session, this player has none of its players as users any more.
        if (game && user == game->GetMainUserID())
            RemoveRemoteUsers();
        if (infos.iSessionState == 1)
            RefuseSession();
        return;
    case KXBINFrame::kCodeHandshake: {
        const uint32 taken = LearnLevels(code, type, payload, length, false);
        reader = PayloadReader(payload + taken, length - taken);
        // May be null when no server is selected or the list does not hold it. The sessions are
        // still read below, because the user id comes after them.
        GameServerInfos* server = infos.iCurrentGameServer ? infos.oGameServers.Get(infos.iCurrentGameServer) : nullptr;
        if (server)
            server->oSessions.RemoveAll();
        uint32 count = 0;
        // The count itself is not trusted to end the loop: the first entry that cannot be read in
        // full stops it, so a huge count costs no more than the payload holds.
        if (reader.Remaining() > 4 && reader.U32(count))
            for (uint32 i = 0; i < count; ++i)
            {
                SessionInfos session;
                if (!reader.Text(session.sName) || !reader.U32(session.iUserCount))
                    break;
                // The key is the CRC-32 of the name, and iCurrentSession is looked up in this same
                // table.
                if (server)
                    server->oSessions.Add(Crc32::Compute(session.sName.GetCharCount(), session.sName.GetBuffer(), 0), session);
            }
        infos.iGameServerState = infos.iCurrentGameServer ? 2 : 0;
        infos.iSessionState = infos.iCurrentSession ? 2 : 0;
        uint32 id = 0;
        uint8 marker = 0;
        // The order matters: the marker is looked at before it is consumed, and the id is used
        // only if it is complete and there is a game whose main user can take it.
        if (reader.PeekByte(KXBINFrame::kUserIDMarker) && reader.Byte(marker) && reader.U32(id) && game)
        {
            link->ChangeUserID(game->GetMainUserID(), id);
            pManager->SetUserConnection(this, id);
        }
        return;
    }
    case KXBINFrame::kCodeUserScene:
    case KXBINFrame::kCodeUserWithoutScene: {
        uint32 scene = 0;
        if (code == KXBINFrame::kCodeUserScene && !reader.U32(scene))
            return;
        // The scene of a local user is this engine's to decide, so hearing it back changes
        // nothing.
        if (!IsLocalUser(user))
            AddRemoteUser(user, scene);
        return;
    }
    case KXBINFrame::kCodeAudioRecipients: {
        GamePlayer* player = game ? game->GetPlayer(user) : nullptr;
        Array<uint32, kMemoryTagNetwork> ids;
        if (!player || player->IsLocal() || !ReadRecipients(payload, length, ids))
            return;
        // Held over both the emptying and the refill, so that a reader under the same lock, as in
        // ProcessStreamFrames, never sees a half-filled list.
        MutexLock lock(link->GetUserLock());
        player->EmptyDiffusionList();
        for (const uint32 id : ids)
            player->AddUserToDiffusionList(id);
        return;
    }
    case KXBINFrame::kCodePing:
        ResetActivityTimers();
        Reply(KXBINFrame::kCodePong, user, false);
        return;
    case KXBINFrame::kCodePong:
        if (GameServerInfos* server = infos.iCurrentGameServer ? infos.oGameServers.Get(infos.iCurrentGameServer) : nullptr)
        {
            const float ping = pManager->GetPingElapsed();
            pManager->SetLastPing(ping);
            server->fCurrentPing = ping;
            // Each new ping weighs one half and the older ones fade by half each time: an average
            // of 40 and a ping of 60 give 50, and a ping of 20 next gives 35.
            server->fAveragePing = (server->fAveragePing + ping) / 2.0f;
        }
        ClearRetries();
        ResetActivityTimers();
        return;
    case KXBINFrame::kCodeRefused:
        // A refusal that names some other user is ignored, as acting on it would cut this engine's
        // link for a user it does not have.
        if (IsLocalUser(user))
        {
            Log::WarningF(LogCategory::kNetwork, "KXBIN server refused user %u", user);
            infos.iGameServerState = 0;
            infos.iSessionState = 0;
            pManager->RequestDisconnect();
        }
        return;
    case KXBINFrame::kCodeUserIDRequest:
    case KXBINFrame::kCodeUserIDRequestWithJoin: {
        const uint32 taken = LearnLevels(code, type, payload, length, false);
        reader = PayloadReader(payload + taken, length - taken);
        uint8 marker = 0;
        uint32 previous = 0, id = 0;
        // Adding the taken byte back measures the whole payload against 5. The marker and two ids
        // then need 9 bytes, or 10 with a level byte, and nothing is changed unless all of them
        // were read.
        if (reader.Remaining() + taken < 5 || !reader.PeekByte(KXBINFrame::kUserIDMarker) || !reader.Byte(marker) || !reader.U32(previous) ||
            !reader.U32(id))
            return;
        // The rename and the new connection entry come before the replies, which already speak for
        // the new id.
        link->ChangeUserID(previous, id);
        pManager->SetUserConnection(this, id);
        // A client already waiting to join, at state 1, sends its join now even if its request did
        // not ask for one.
        if (code == KXBINFrame::kCodeUserIDRequestWithJoin || infos.iSessionState == 1)
            Reply(KXBINFrame::kCodeJoin, id, false);
        if (code == KXBINFrame::kCodeUserIDRequestWithJoin)
            Reply(KXBINFrame::kCodeUserScene, id, false);
        return;
    }
    default:
        return;
    }
}

// A leave for one of this engine's users while it joins is the server's no: scripts read no session
// instead of a joined one, and the selection is not tried again every frame.
void KXBINRequest::RefuseSession()
{
    NetworkInfos& infos = pNetwork->GetNetworkInfos();
    const GameServerInfos* server = infos.iCurrentGameServer ? infos.oGameServers.Get(infos.iCurrentGameServer) : nullptr;
    const SessionInfos* session = server ? server->oSessions.Get(infos.iCurrentSession) : nullptr;
    // Logged before the selection is cleared, since the session's name is found through it; a
    // session no longer listed logs an empty name.
    Log::WarningF(LogCategory::kNetwork, "KXBIN server refused to let this player join session '%s'", session ? session->sName.GetBuffer() : "");
    infos.iCurrentSession = infos.iSessionState = 0;
    if (Kernel::NetworkInfos* kernel = pNetwork->GetKernel() ? pNetwork->GetKernel()->GetNetworkInfos() : nullptr)
        kernel->iCurrentSessionID = kernel->iCurrentSessionState = 0;
}

void KXBINRequest::DeliverUserMessages()
{
    KXBINGameLink* link = pNetwork ? pNetwork->GetGameLink() : nullptr;
    Game* game = link ? link->GetGame() : nullptr;
    MessageManager* messages = game ? game->GetMessageManager() : nullptr;
    // Returns without emptying oMessages, so records received before the game is ready wait for a
    // later call.
    if (!messages)
        return;
    Buffer copy;
    const uint8* bytes = oMessages.GetData();
    for (uint32 position = 0; oMessages.GetDataSize() - position >= KXBINFrame::kMinRecordSize;)
    {
        const uint8* record = bytes + position;
        // The size stored in a record leaves out its own size field, which is added back to reach
        // the next record.
        const uint32 size = MessageRecord::ReadU16(record) + MessageRecord::kSizeFieldSize;
        if (size > oMessages.GetDataSize() - position)
            break;
        position += size;
        const uint32 target = KXBINFrame::ReadU32(record + KXBINFrame::kRecordTargetOffset);
        if (record[KXBINFrame::kRecordKindOffset] == MessageManager::kKindUserEvent)
        {
            // Only this engine's users hear a peer: a record for a remote user is not sent back out.
            if (IsLocalUser(target))
                messages->AppendRawMessage(record, size);
            continue;
        }
        for (uint32 i = 0; i < game->GetPlayerCount(); ++i)
        {
            const GamePlayer* player = game->GetPlayerAt(i);
            // Any record that is not a user event is addressed to a scene, or to every local user.
            // With two local players in scene 7, a record for 7 is delivered twice, once to each.
            if (!player || !player->IsLocal() || (target != kEveryLocalUser && player->GetSceneID() != target))
                continue;
            copy.SetDataSize(0);
            if (!copy.AddData(size, record))
                break;
            // The copy is rewritten as a user event for this one player. The received record must
            // stay as it came, because the next player's copy is made from it.
            copy.GetData()[KXBINFrame::kRecordKindOffset] = MessageManager::kKindUserEvent;
            KXBINFrame::WriteU32(copy.GetData() + KXBINFrame::kRecordTargetOffset, player->GetID());
            messages->AppendRawMessage(copy.GetData(), size);
        }
    }
    oMessages.SetDataSize(0);
}

void KXBINRequest::ProcessStreamFrames()
{
    if (!pNetwork || !pManager || !pNetwork->GetGameLink())
        return;
    KXBINGameLink* link = pNetwork->GetGameLink();
    Game* game = link->GetGame();
    // Read in place, unlike the control frames: relayed blocks are queued on other connections,
    // never on this one, so the bytes do not move during the loop.
    const uint8* bytes = oAudio.GetData();
    const uint32 size = oAudio.GetDataSize();
    uint32 position = 0;
    bool anySender = false;
    uint32 sender = 0;
    while (size - position >= 5)
    {
        const uint32 tag = KXBINFrame::FindTag(bytes, size, position);
        KXBINFrame::Header header;
        if (tag == kNotFound || KXBINFrame::ReadHeader(bytes, size, tag, header) != KXBINFrame::kHeaderComplete)
            break;
        const uint32 frameSize = KXBINFrame::kHeaderSize + header.iLength;
        // Set before the checks, so that frames of another type and refused ones are consumed too.
        position = tag + frameSize;
        if (header.iType != KXBINFrame::kTypeAudio)
            continue;
        if (!OwnsUser(header.iUser))
        {
            Refuse("audio", header.iUser);
            continue;
        }
        anySender = true;
        sender = header.iUser;
        // Without a game the block is dropped, but its sender still counts for the stream
        // connection set at the end.
        if (!game)
            continue;
        // A host passes the block on to the users the sender chose, and plays it only when one of
        // them is its own.
        bool heardHere = !pManager->IsHosting();
        if (pManager->IsHosting())
        {
            // A list of its own, so that the lock below can be released before the loop calls
            // IsLocalUser, which takes it again.
            Array<uint32, kMemoryTagNetwork> recipients;
            if (const KXBINConnectionManager::PeerUser* peer = pManager->GetPeerUser(sender))
                recipients.Copy(peer->aRecipients);
            else
            {
                MutexLock lock(link->GetUserLock());
                if (const GamePlayer* player = game->GetPlayer(sender))
                    for (const uint32 id : player->GetDiffusionList())
                        recipients.Add(id);
            }
            for (const uint32 id : recipients)
            {
                if (IsLocalUser(id))
                {
                    // Several local recipients still make the block play only once, after the
                    // loop.
                    heardHere = heardHere || pManager->SharesSessionWithHost(sender);
                    continue;
                }
                KXBINRequest* target = pManager->GetStreamConnection(id);
                if (!target)
                    target = pManager->GetUserConnection(id);
                // The whole frame goes out with its header unchanged, so the receiver sees the
                // original sender, and it never goes back on the connection it came from.
                if (target && target != this)
                    target->QueueStreamData(frameSize, bytes + tag);
            }
        }
        const uint8* payload = bytes + tag + KXBINFrame::kHeaderSize;
        if (heardHere)
            PlayAudioBlock(*game, sender, KXBINFrame::ReadU32(payload + 4), payload + KXBINFrame::kAudioFieldsSize, KXBINFrame::ReadU32(payload));
    }
    // Drops just the frames that were walked; one still missing its end stays for the next call.
    oAudio.RemoveLeft(position);
    if (anySender)
    {
        // When several users spoke in one batch, only the last accepted sender is tied to this
        // connection.
        pManager->SetStreamConnection(this, sender);
        // A bit of its kind: a user connection that also carries voice stays a user connection
        // (its keep-alive goes on).
        SetKind(GetKind() | kKindStream);
    }
}
}
