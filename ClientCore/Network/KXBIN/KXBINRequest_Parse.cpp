// Cutting received bytes into frames and routing them (network thread, or the caller's for the loopback).
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkLog.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// Bytes without any tag are kept for a tag split across receives, but never past this.
constexpr uint32 kMaxUntaggedBytes = KXBINFrame::kHeaderSize + KXBINFrame::kMaxPayload;

// The payload as the main thread's queue holds it: a scene's or everybody's record keeps kind
// 0x22 and names the scene (or every local user) for the main thread to fan out.
void AppendSceneRecord(Buffer& messages, const uint8* payload, uint32 length, uint32 scene)
{
    const uint32 start = messages.GetDataSize();
    if (!messages.AddData(length, payload))
        return;
    messages.GetData()[start + KXBINFrame::kRecordKindOffset] = 0x22;
    KXBINFrame::WriteU32(messages.GetData() + start + KXBINFrame::kRecordTargetOffset, scene);
}
}

bool KXBINRequest::OwnsUser(uint32 user) const
{
    if (bOutgoing || !pManager)
        return true;
    return pManager->oUserConnections.Contains(user) && *pManager->oUserConnections.Get(user) == this;
}

void KXBINRequest::Refuse(const char* what, uint32 user)
{
    Log::WarningF(LogCategory::kNetwork, "KXBIN %s about user %u from %s refused : not a user of that connection", what, user, sHost.GetBuffer());
}

uint32 KXBINRequest::ParseFrames(const Buffer& input, Buffer& messages, Buffer& control, Buffer* audio)
{
    const uint8* bytes = input.GetData();
    const uint32 size = input.GetDataSize();
    const bool hosting = pManager && pManager->IsHosting();
    uint32 consumed = 0;
    uint32 position = KXBINFrame::FindTag(bytes, size, 0);
    if (position == kNotFound && size > kMaxUntaggedBytes)
        position = size;
    while (position != kNotFound)
    {
        KXBINFrame::Header header;
        const KXBINFrame::HeaderResult result = position < size ? KXBINFrame::ReadHeader(bytes, size, position, header) : KXBINFrame::kHeaderBroken;
        if (result == KXBINFrame::kHeaderIncomplete)
            break;
        if (result == KXBINFrame::kHeaderBroken)
        {
            Log::WarningF(LogCategory::kNetwork, "KXBIN broken frame from %s (type 0x%02x, %u bytes) : connection closed", sHost.GetBuffer(),
                          position < size ? unsigned(header.iType) : 0u, position < size ? header.iLength : size);
            bLinkError = true;
            MarkClosing();
            return size;
        }
        const uint8* frame = bytes + position;
        const uint8* payload = frame + KXBINFrame::kHeaderSize;
        const uint32 frameSize = KXBINFrame::kHeaderSize + header.iLength;
        switch (header.iType)
        {
        case KXBINFrame::kTypeUserMessage: {
            if (hosting && !OwnsUser(header.iUser))
            {
                Refuse("message", header.iUser);
                break;
            }
            // A user's events reach the users of its session only, the host's among them.
            if (hosting && !pManager->ShareSession(header.iUser, header.iTarget))
                break;
            KXBINRequest* target = hosting ? pManager->GetUserConnection(header.iTarget) : nullptr;
            if (target && !target->IsOutgoing())
            {
                target->QueueSend(frameSize, frame);
                pManager->BoundRelayedBytes();
            }
            else
                messages.AddData(header.iLength, payload);
            break;
        }
        case KXBINFrame::kTypeSceneMessage:
        case KXBINFrame::kTypeAllMessage: {
            if (hosting && !OwnsUser(header.iUser))
            {
                Refuse("message", header.iUser);
                break;
            }
            // Relayed to the peers of the sender's session; a scene's frame only to the users in that
            // scene, whatever level the peer speaks: before a level is learned too, no user hears
            // another scene.
            const bool sceneOnly = header.iType == KXBINFrame::kTypeSceneMessage;
            const uint32 sender = hosting ? pManager->GetConnectionUserAt(this, 0) : 0;
            if (hosting)
                pManager->RelayToSession(sender, frameSize, frame, sceneOnly, header.iTarget);
            if (!hosting || pManager->SharesSessionWithHost(sender))
                AppendSceneRecord(messages, payload, header.iLength, sceneOnly ? header.iTarget : kEveryLocalUser);
            break;
        }
        case KXBINFrame::kTypeAudio:
            if (audio)
                audio->AddData(frameSize, frame);
            break;
        case KXBINFrame::kTypeControl:
        case KXBINFrame::kTypeControlToServer:
        case KXBINFrame::kTypeControlToClient:
            ClearRetries();
            ResetActivityTimers();
            control.AddData(frameSize, frame);
            break;
        default:
            break;
        }
        consumed = position + frameSize;
        position = KXBINFrame::FindTag(bytes, size, consumed);
    }
    return consumed;
}
}
