#pragma once

#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
class File;

// What a particle system file holds besides its texture. Bytes that stand for a fraction hold
// value / 255; colours are packed R << 24 | G << 16 | B << 8 | A.
struct GFXParticleSystemSettings
{
    static constexpr float kPi = 3.14159265358979f;

    enum Flag : uint32
    {
        kFlagAdditive = 0x1,
        // Particles live in the emitter's space and are drawn through its transform.
        kFlagLocalSpace = 0x2,
        kFlagAutoStart = 0x4,
        kFlagTerrainCollisions = 0x8,
        kFlagFixedAxis = 0x10,
        kFlagColliderCollisions = 0x20,
        kFlagDieOnCollision = 0x40,
        kFlagMainThread = 0x100,
        kFlagVelocityAligned = 0x200,
        kFlagAmbientColor = 0x400,
        kFlagStretch = 0x1000,
        kFlagAnimationInSeconds = 0x2000,
        kFlagEmissionDuration = 0x4000,
        kFlagRandomRotation = 0x10000,
        kFlagSleep = 0x20000,
        kFlagDepthTest = 0x40000,
    };

    enum EmitterShape : uint8
    {
        kShapePoint = 0,
        kShapeCone = 1,
        kShapeDisc = 2,
        kShapeRing = 3,
        kShapeSphere = 4,
        kShapeLine = 5,
    };

    uint32 iFlags = 0x40004;
    uint8 iExtraByte1 = 127;
    uint8 iEmitterShape = kShapePoint;
    // Atlas columns and rows of the drawing.
    uint8 iDrawByte1 = 1;
    uint8 iDrawByte2 = 1;
    float fSleepDelay = 0.5f;
    // Radians: the cone's half angle, the tilt of the disc, ring and line directions, the sphere's sign.
    float fEmitterAngle = 0.0f;
    float fEmitterRadius = 0.0f;
    float fEmitterExtraValue = 0.0f;
    uint8 iForceVariation = 128;
    int8 iDrag = 0;
    uint8 iInitialBurst = 128;
    uint8 iEmissionRate = 128;
    uint16 iParticleLimit = 128;
    uint8 iSpeed = 128;
    // Eighths of a second.
    uint8 iLife = 128;
    int8 iGravity = 0;
    uint8 iRotationSpeed = 0;
    uint8 iExtraByte2 = 0;
    uint8 iSpeedVariation = 128;
    uint8 iLifeVariation = 128;
    uint8 iGravityVariation = 128;
    uint8 iRotationVariation = 128;
    uint8 aKeyPositions[2] = {85, 170};
    uint32 aColors[4] = {0xFFFF22FF, 0xFF2222FF, 0x222222FF, 0};
    float aSizes[4] = {0.1f, 1.0f, 0.5f, 0.0f};
    // The facing axis of the drawing.
    Vector3 vDrawVector = Vector3(0.0f, 1.0f, 0.0f);
    // Soft-particle fade distance, atlas animation rate, quad aspect, maximum stretch.
    float fDrawValue1 = 0.5f;
    float fDrawValue2 = 1.0f;
    float fStartDelay = 0.0f;
    float fEmissionDuration = 1.0f;
    float fSpeedScale = 1.0f;
    float fDrawValue3 = 1.0f;
    float fSizeScale = 1.0f;
    uint8 iSizeVariation = 128;
    float fDrawValue4 = 8.0f;


    // The members of a file of `version`, in file order; the texture name sits among them.
    void Read(File& file, uint8 version, String& texture);
    void Write(File& file, uint8 version, String texture);
    // Files before version 3 hold no emitter angle and radius: the shape chooses them.
    void ApplyOldShapeDefaults();
    // Flags that older files did not have, set as those versions behaved.
    void UpgradeFlags(uint8 version);

private:
    // Reading and writing walk the same list: `io` is the direction.
    template <typename Stream>
    void Transfer(Stream& io, uint8 version, String& texture);
};
}
