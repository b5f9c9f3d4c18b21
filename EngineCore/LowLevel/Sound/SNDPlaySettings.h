#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Vector3;

// A sound to start: its volume, whether it loops, the priority that decides which channel it may
// take, where in it to start (0 to 1), and its place and speed in space when given. A rolloff at or
// below the back end's floor plays it relative to the listener.
struct SNDPlaySettings
{
    float fVolume = 1.0f;
    bool bLoop = false;
    float fPriority = 1.0f;
    float fStartProgress = 0.0f;
    uint32 iFlags = 0;
    const Vector3* pPosition = nullptr;
    const Vector3* pVelocity = nullptr;
    float fRolloff = 0.0f;
    float fReferenceDistance = 1.0f;
};
}
