#pragma once

#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
// One live particle of an emitter (`GFXParticleSystemInstance`): copied bytewise between its live and
// work arrays, and read as it is by the device's particle drawing.
struct GFXParticle
{
    // Eighths of a second of particle time.
    float fAge;
    Vector3 vPosition;
    float fSize;
    // R << 24 | G << 16 | B << 8 | A.
    uint32 iColor;
    Vector3 vVelocity;
    uint8 iLife;
    int8 iGravity;
    // 65535 a turn.
    uint16 iRotation;
    int8 iSpin;
    uint8 iSizeFactor;
    uint8 iForceFactor;
};
}
