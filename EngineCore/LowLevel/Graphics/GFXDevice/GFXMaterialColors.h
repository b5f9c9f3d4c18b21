#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
struct GFXDrawMaterial;
struct GFXMaterialOverrides;

// A draw material's colours mixed with the renderer's overrides and the scene's ambient light, worked
// out again only when a value they come from changed: the same material comes draw after draw. Draw
// materials are plain values, refilled or edited in place under the same address, so the key is the
// values themselves, not the address.
class GFXMaterialColors
{
public:
    void Update(const GFXDrawMaterial& material, const GFXMaterialOverrides& overrides, uint32 globalAmbient);

    uint32 GetDiffuse() const { return iDiffuse; }
    uint32 GetSpecular() const { return iSpecular; }
    uint32 GetFresnel() const { return iFresnel; }
    // Emission plus ambient times the scene's ambient, each channel up to 255.
    uint32 GetEmissiveAndAmbient() const { return iEmissiveAndAmbient; }
    // The fixed pipeline's specular exponent, at least 1.
    uint32 GetShininess() const { return iShininess; }

private:
    static constexpr uint32 kKeyWords = 15;

    uint32 aKey[kKeyWords] = {};
    bool bKnown = false;
    uint32 iDiffuse = 0;
    uint32 iSpecular = 0;
    uint32 iFresnel = 0;
    uint32 iEmissiveAndAmbient = 0;
    uint32 iShininess = 1;
};
}
