// The voice of other players: audio blocks played through the connection's sound stream.
#include "ClientCore/Network/KXBIN/KXBINGameLink.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogCategory.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDStream.h"

#include <algorithm>
#include <cmath>

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr float kFarthest = 1000.0f;
constexpr float kQuietestSide = 0.2f;

// Where a local user hears from: its sound source, else its active camera, else its main camera.
const Object* ListenerOf(const GamePlayer& user)
{
    if (const Object* source = user.GetLocalSoundSourceObject())
        return source;
    return user.GetActiveCamera() ? user.GetActiveCamera() : user.GetDefaultCamera();
}

// The gains of the sender's voice: full unless it has a sound source, which the game's main user
// hears from where it listens.
void ComputeGains(const Game& game, const GamePlayer& sender, int32& left, int32& right)
{
    left = right = SNDStream::kUnitGain;
    const Object* source = sender.GetLocalSoundSourceObject();
    const GamePlayer* hearer = game.GetPlayer(game.GetMainUserID());
    const Object* listener = hearer ? ListenerOf(*hearer) : nullptr;
    if (source && listener)
        KXBINRequest::ComputeVoiceGains(source->GetTransform().GetGlobalTranslation(), listener->GetTransform().GetGlobalTranslation(),
                                        listener->GetTransform().GetGlobalXAxis(), sender.GetLocalSoundSourceReferenceDistance(),
                                        sender.GetLocalSoundSourceRolloffFactor(), left, right);
}
}

void KXBINRequest::ComputeVoiceGains(const Vector3& source, const Vector3& listener, const Vector3& listenerX, float referenceDistance, float rolloff,
                                     int32& left, int32& right)
{
    const Vector3 toSource = source - listener;
    const float distance = toSource.GetLength();
    const float clamped = std::min(std::max(distance, referenceDistance), kFarthest);
    const float spread = referenceDistance + rolloff * (clamped - referenceDistance);
    // Neither a reference distance nor a rolloff: nothing to fade against.
    const float attenuation = spread > 0.0f ? referenceDistance / spread : 1.0f;
    const float side = distance > 0.0f ? Dot(toSource * (1.0f / distance), listenerX) : 0.0f;
    const float pan = side * std::fabs(side);
    left = int32(std::clamp((1.0f - pan) * attenuation, kQuietestSide, 1.0f) * float(SNDStream::kUnitGain));
    right = int32(std::clamp((1.0f + pan) * attenuation, kQuietestSide, 1.0f) * float(SNDStream::kUnitGain));
}

void KXBINRequest::PlayAudioBlock(Game& game, uint32 sender, uint32 format, const uint8* data, uint32 size)
{
    const uint16 rate = uint16(format);
    const uint32 channels = format >> 16;
    SNDDevice* device = SNDDevice::GetInstance();
    if (!size || !device)
        return;
    // What a microphone sends: its bytes are never read as any other layout.
    if ((channels != 1 && channels != 2) || rate == 0)
    {
        Log::WarningF(LogCategory::kNetwork, "KXBIN audio block from %s of %u channels at %u Hz : dropped", sHost.GetBuffer(), channels, unsigned(rate));
        return;
    }
    int32 left, right;
    {
        MutexLock lock(pNetwork->GetGameLink()->GetUserLock());
        const GamePlayer* player = game.GetPlayer(sender);
        if (!player)
            return;
        ComputeGains(game, *player, left, right);
    }
    if (!pSoundStream)
        pSoundStream = new (QUORIN_HERE) SNDStream();
    if (!pSoundStream)
        return;
    if (pSoundStream->GetSampleRate() == rate && pSoundStream->GetChannelCount() == channels)
    {
        pSoundStream->SetGains(left, right);
        pSoundStream->AppendInput(data, size);
        return;
    }
    // The first block, or the sender's format changed.
    if (pSoundStream->GetSampleRate())
        device->UnregisterStream(pSoundStream);
    pSoundStream->SetRole(SNDStream::kRoleOutput | SNDStream::kRoleMixed);
    pSoundStream->SetChannelCount(uint8(channels));
    pSoundStream->SetSampleRate(rate);
    pSoundStream->AppendInput(data, size);
    device->RegisterStream(pSoundStream);
}
}
