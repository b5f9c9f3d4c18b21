/*
 * Moves particle system settings between memory and a file, one member list serving both
 * directions. Read and Write wrap the File in a small functor and pass it to Transfer, which picks
 * by version what the file holds. Members that a version lacks keep the value they had.
 * ApplyOldShapeDefaults and UpgradeFlags work on members already read, so they belong after Read.
 */
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemSettings.h"

#include "EngineCore/LowLevel/Core/File.h"

namespace Quorin::EngineCore
{
namespace
{
struct FileReader
{
    File& rFile;
    template <typename T>
    void operator()(T& value) { rFile >> value; }
    // The byte is stored in place as unsigned, so 255 comes back as -1.
    void operator()(int8& value) { rFile >> reinterpret_cast<uint8&>(value); }
};

struct FileWriter
{
    File& rFile;
    template <typename T>
    void operator()(T& value) { rFile << value; }
    void operator()(int8& value) { rFile << uint8(value); }
};
}

template <typename Stream>
void GFXParticleSystemSettings::Transfer(Stream& io, uint8 version, String& texture)
{
    io(iFlags);
    io(iEmitterShape);
    // In older files the particle limit follows the shape byte directly; reading floats there
    // would shift everything after them.
    if (version >= 3)
    {
        io(fEmitterAngle);
        io(fEmitterRadius);
        io(fEmitterExtraValue);
    }
    io(iParticleLimit);
    for (uint8* byte : {&iInitialBurst, &iEmissionRate, &iSpeed, &iSpeedVariation, &iLife, &iLifeVariation})
        io(*byte);
    io(iGravity);
    io(iGravityVariation);
    io(iDrag);
    io(aKeyPositions[0]);
    io(aKeyPositions[1]);
    for (uint32& color : aColors)
        io(color);
    for (float& size : aSizes)
        io(size);
    io(texture);
    // Each later version appended its members.
    const auto from = [&](uint8 first, auto&... members)
    {
        // The fold runs left to right, so argument order is file order. Version 9 takes the lines
        // for 4 to 9 and skips the rest.
        if (version >= first)
            (io(members), ...);
    };
    from(4, fSizeScale);
    from(5, iExtraByte2, iRotationSpeed, iRotationVariation);
    from(6, iExtraByte1);
    from(7, iSizeVariation);
    from(8, fDrawValue1);
    from(9, fSpeedScale);
    from(10, iDrawByte2, iDrawByte1);
    from(11, iForceVariation);
    from(12, fDrawValue2, fStartDelay, fEmissionDuration);
    from(13, fDrawValue3);
    from(15, vDrawVector);
    from(16, fDrawValue4);
}

void GFXParticleSystemSettings::Read(File& file, uint8 version, String& texture)
{
    FileReader reader{file};
    Transfer(reader, version, texture);
}

void GFXParticleSystemSettings::Write(File& file, uint8 version, String texture)
{
    FileWriter writer{file};
    Transfer(writer, version, texture);
}

void GFXParticleSystemSettings::ApplyOldShapeDefaults()
{
    switch (iEmitterShape)
    {
    case kShapeCone:
        fEmitterAngle = kPi / 8.0f;
        break;
    case kShapeDisc:
        fEmitterAngle = -kPi / 2.0f;
        fEmitterRadius = 50.0f;
        break;
    case kShapeRing:
        fEmitterAngle = -kPi / 2.0f;
        fEmitterRadius = 7.0f;
        break;
    case kShapeSphere:
        fEmitterAngle = -1.0f;
        fEmitterRadius = 10.0f;
        break;
    default:
        break;
    }
}

// A version 13 file with a rotation speed of 5 gains random rotation and the depth test; a version
// 15 file gains only the depth test.
void GFXParticleSystemSettings::UpgradeFlags(uint8 version)
{
    if (version <= 13)
    {
        if (version <= 1)
            iFlags |= kFlagAutoStart;
        if (iRotationSpeed)
            iFlags |= kFlagRandomRotation;
    }
    if (version <= 16)
        iFlags |= kFlagDepthTest;
}

}
