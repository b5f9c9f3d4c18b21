#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"

namespace Quorin::EngineCore
{
// A force that bends the particles of the emitters it is added to. Fields are made and placed by an
// object's sfx attributes, which keep a world-space copy of each position and axis every frame;
// emitters read them during their steps.
class GFXParticleField : public RefCounter, public TaggedObject<kMemoryTagParticles>
{
public:
    enum Kind : uint8
    {
        kKindAttractor = 0,
        kKindVortex = 1,
        kKindTurbulence = 2,
    };
    static constexpr uint16 kFlagEnabled = 0x1;

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    uint8 iKind;
    uint16 iFlags = kFlagEnabled;
    float fStrength = 1.0f;

protected:
    explicit GFXParticleField(uint8 kind) : iKind(kind) {}
};
}
