/*
 * Tracks whether the session is active and tells one listener when an interruption begins and
 * ends; a repeated begin or end is ignored.
 */
#include "EngineCore/LowLevel/Sound/SNDAudioSession.h"

namespace Quorin::EngineCore
{
void SNDAudioSession::Initialize(InterruptionListener listener, void* userData)
{
    pfnListener = listener;
    pUserData = userData;
}

bool SNDAudioSession::SetActive(bool active)
{
    if (active && bInterrupted)
        return false;
    bActive = active;
    return true;
}

void SNDAudioSession::BeginInterruption()
{
    if (bInterrupted)
        return;
    bInterrupted = true;
    bActive = false;
    if (pfnListener)
        pfnListener(pUserData, true);
}

void SNDAudioSession::EndInterruption()
{
    if (!bInterrupted)
        return;
    // bActive stays false until someone calls SetActive(true) again.
    bInterrupted = false;
    if (pfnListener)
        pfnListener(pUserData, false);
}
}
