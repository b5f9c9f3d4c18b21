// The control frames a connection writes.
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINGameLink.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// Writes a four-byte count that includes the terminator, then the characters, then a zero byte:
// "ab" becomes 3, 'a', 'b', 0, seven bytes in all.
void AppendText(Buffer& out, const String& text)
{
    // An empty name is written as its terminator alone.
    KXBINFrame::AppendU32(out, text.GetCharCount() + 1);
    out.AddData(text.GetCharCount(), text.GetBuffer());
    const uint8 terminator = 0;
    out.AddData(1, &terminator);
}

// Writes the header with a length patched once the payload is known.
class FrameWriter
{
public:
    // The start is taken from the buffer's size before the header goes in, so the frame may follow
    // others already in the buffer.
    FrameWriter(Buffer& out, const char* tag, uint8 type, uint32 user, uint32 code) : rOut(out), iStart(out.GetDataSize())
    {
        KXBINFrame::AppendHeader(out, tag, type, 0, user, code);
    }
    // The length covers the payload alone, as ParseFrames expects when it adds the header size
    // back: a frame begun at offset 100 with 8 payload bytes ends at 108 plus the header, which
    // leaves 8. Whatever is in the buffer after the start counts as payload, so nothing else may
    // be appended before the writer goes out of scope.
    ~FrameWriter() { KXBINFrame::WriteU32(rOut.GetData() + iStart + 5, rOut.GetDataSize() - iStart - KXBINFrame::kHeaderSize); }
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

private:
    Buffer& rOut;
    // An offset rather than a pointer, because the buffer can move its bytes as it grows.
    uint32 iStart;
};
}

bool KXBINRequest::EncodeControlFrame(uint32 code, uint32 userID, uint32 argument, Buffer& out, bool serverSide) const
{
    // EncodeOne uses these three without checking them again.
    if (!pNetwork || !pManager || !pNetwork->GetGameLink())
        return false;
    if (userID != kEveryLocalUser)
        return EncodeOne(code, userID, argument, out, serverSide);
    KXBINConnectionManager::LocalUsers users;
    pManager->ReadLocalUsers(users);
    // The server side writes a single frame for all local users, under the main user or under 0
    // without a game; the client side below writes one frame per user.
    if (serverSide)
        return EncodeOne(code, users.bGame ? users.iMainUser : 0, argument, out, true);
    bool any = false;
    // The call stands left of the || so that an earlier success does not skip the remaining users.
    for (uint32 i = 0; i < users.aIDs.GetCount(); ++i)
        any = EncodeOne(code, users.aIDs[i], argument, out, false) || any;
    return any;
}

bool KXBINRequest::EncodeOne(uint32 code, uint32 userID, uint32 argument, Buffer& out, bool serverSide) const
{
    // Server side only on links this side accepted, or on the loopback of a host.
    const bool server = serverSide && (!bOutgoing || IsLoopback());
    const uint8 serverLevel = GetServerLevel(), clientLevel = GetClientLevel();
    // The level that counts is that of the other end. While it is 0 (not learned yet) or 1, the
    // plain control type is used.
    uint8 type = server ? (clientLevel > 1 ? KXBINFrame::kTypeControlToClient : KXBINFrame::kTypeControl)
                        : (serverLevel > 1 ? KXBINFrame::kTypeControlToServer : KXBINFrame::kTypeControl);
    const char* tag = pManager->GetTag();
    KXBINConnectionManager::LocalUsers users;
    pManager->ReadLocalUsers(users);
    switch (code)
    {
    case KXBINFrame::kCodeJoin: {
        // A server names the session the user is in, whichever its own users chose.
        const String session = server && pManager->IsHosting() ? pManager->GetUserSessionName(userID) : users.sSession;
        if (session.IsEmpty())
            return false;
        {
            // The inner block ends the writer here, so the length is patched before the handshake
            // is appended; otherwise the join would claim the handshake's bytes as its own.
            FrameWriter frame(out, tag, type, userID, code);
            KXBINFrame::AppendU32(out, users.iGameIdentifier);
            AppendText(out, session);
        }
        // The handshake carries the session list, so the peer gets it together with the join.
        if (server)
            EncodeOne(KXBINFrame::kCodeHandshake, userID, argument, out, true);
        return true;
    }
    case KXBINFrame::kCodeLeave:
        KXBINFrame::AppendHeader(out, tag, type, 0, userID, code);
        if (server)
            EncodeOne(KXBINFrame::kCodeHandshake, userID, argument, out, true);
        return true;
    case KXBINFrame::kCodeHandshake: {
        FrameWriter frame(out, tag, type, userID, code);
        if (!server)
        {
            KXBINFrame::AppendU32(out, users.iGameIdentifier);
            return true;
        }
        KXBINFrame::AppendU32(out, pManager->GetSessionCount());
        for (uint32 i = 0; i < pManager->GetSessionCount(); ++i)
        {
            const String name = pManager->GetSessionNameAt(i);
            AppendText(out, name);
            KXBINFrame::AppendU32(out, pManager->GetSessionUserCount(name));
        }
        // Also taken while the level is still 0. The user id follows the last session, after a
        // marker byte.
        if (clientLevel < 2)
        {
            out.AddData(1, &KXBINFrame::kUserIDMarker);
            KXBINFrame::AppendU32(out, userID);
        }
        return true;
    }
    case KXBINFrame::kCodeUserScene:
    case KXBINFrame::kCodeAudioRecipients: {
        uint32 scene = 0;
        bool found = false;
        // The assignment inside the condition is intended: it ends the loop at the matching user.
        // These copied scenes also serve callers off the main thread, where the game is not read.
        for (uint32 i = 0; i < users.aIDs.GetCount() && !found; ++i)
            if ((found = users.aIDs[i] == userID))
                scene = users.aScenes[i];
        // A remote user's scene and every audio list are read from the game, on the main thread only.
        const Game* game = KXBINConnectionManager::IsMainThread() ? pNetwork->GetGameLink()->GetGame() : nullptr;
        const GamePlayer* user = game ? game->GetPlayer(userID) : nullptr;
        // A host holds its peers' scenes apart from its game, which meets them later or not at all.
        if (const KXBINConnectionManager::PeerUser* peer = game && pManager->IsHosting() ? pManager->GetPeerUser(userID) : nullptr)
        {
            scene = peer->iScene;
            found = true;
        }
        else if (user)
            scene = user->GetSceneID();
        // Checked before a writer exists, so a failure leaves the buffer untouched. Audio
        // recipients need the game's player, while a scene may come from any of the three sources
        // above.
        if (!user && (code == KXBINFrame::kCodeAudioRecipients || !found))
            return false;
        FrameWriter frame(out, tag, type, userID, code);
        if (code == KXBINFrame::kCodeUserScene)
        {
            KXBINFrame::AppendU32(out, scene);
            return true;
        }
        KXBINFrame::AppendU32(out, 0);
        // The count precedes the ids: three recipients make a payload of 4 + 4 + 12 = 20 bytes.
        KXBINFrame::AppendU32(out, user->GetDiffusionList().GetCount());
        for (const uint32 id : user->GetDiffusionList())
            KXBINFrame::AppendU32(out, id);
        return true;
    }
    case KXBINFrame::kCodeUserWithoutScene:
    case KXBINFrame::kCodePong:
    case KXBINFrame::kCodeRefused:
        KXBINFrame::AppendHeader(out, tag, type, 0, userID, code);
        return true;
    case KXBINFrame::kCodePing:
        KXBINFrame::AppendHeader(out, tag, type, 0, userID, code);
        // The timer restarts when the ping is encoded, not when its bytes leave.
        pManager->RestartPingTimer();
        return true;
    case KXBINFrame::kCodeUserIDRequest:
    case KXBINFrame::kCodeUserIDRequestWithJoin: {
        // Never toward a peer of the first level, which does not know these codes.
        if ((server ? clientLevel : serverLevel) == 1)
            return false;
        // Replaces the type chosen above, which would be the plain one while the level is 0.
        type = server ? KXBINFrame::kTypeControlToClient : KXBINFrame::kTypeControlToServer;
        // On the server side the header names the argument, and the payload repeats it ahead of
        // the user id: 1 + 1 + 4 + 4 = 10 bytes with the level and the marker.
        FrameWriter frame(out, tag, type, server ? argument : userID, code);
        out.AddData(1, &KXBINFrame::kLevel);
        if (server)
        {
            out.AddData(1, &KXBINFrame::kUserIDMarker);
            KXBINFrame::AppendU32(out, argument);
            KXBINFrame::AppendU32(out, userID);
        }
        else
            KXBINFrame::AppendU32(out, users.iGameIdentifier);
        return true;
    }
    default:
        return false;
    }
}
}
