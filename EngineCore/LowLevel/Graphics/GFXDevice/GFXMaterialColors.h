#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXMaterialOverrides.h"

#include <cstddef>
#include <cstring>

namespace Quorin::EngineCore
{
// A draw material's colours mixed with the renderer's overrides and the scene's ambient light, worked
// out again only when a value they come from changed: the same material comes draw after draw. Draw
// materials are plain values, refilled or edited in place under the same address, so the key is the
// values themselves, not the address.
class GFXMaterialColors
{
public:
    void Update(const GFXDrawMaterial& material, const GFXMaterialOverrides& overrides, uint32 globalAmbient)
    {
        if (bHeld)
        {
            bHeld = false;
            return;
        }
        // Compared as the runs of words they are (floats by their bits: the same bits mix alike), inline,
        // as the same values come nearly every time.
        if (bKnown && material.iShininess == iKeyShininess && globalAmbient == iKeyGlobalAmbient &&
            std::memcmp(&material.iEmissive, aKeyMaterial, sizeof aKeyMaterial) == 0 && std::memcmp(&overrides.iEmissive, aKeyOverrides, sizeof aKeyOverrides) == 0)
            return;
        Recompute(material, overrides, globalAmbient);
    }

    // The colours were just brought up to date and the next update comes before anything can edit
    // their inputs (the lighting passes hand them to the first pass they draw): it keeps them as
    // they are, without comparing.
    void HoldForNextUpdate() { bHeld = true; }
    void DropHold() { bHeld = false; }

    [[nodiscard]] uint32 GetDiffuse() const { return iDiffuse; }
    [[nodiscard]] uint32 GetSpecular() const { return iSpecular; }
    [[nodiscard]] uint32 GetFresnel() const { return iFresnel; }
    // Emission plus ambient times the scene's ambient, each channel up to 255.
    [[nodiscard]] uint32 GetEmissiveAndAmbient() const { return iEmissiveAndAmbient; }
    // The fixed pipeline's specular exponent, at least 1.
    [[nodiscard]] uint32 GetShininess() const { return iShininess; }

private:
    // Emission, ambient, diffuse, specular and Fresnel colours of the material; the overrides' five
    // colours, Fresnel factor and shininess pair.
    static constexpr size_t kMaterialKeyBytes = offsetof(GFXDrawMaterial, iFresnel) + sizeof(uint32) - offsetof(GFXDrawMaterial, iEmissive);
    static constexpr size_t kOverridesKeyBytes = offsetof(GFXMaterialOverrides, aShininess) + 2 * sizeof(float) - offsetof(GFXMaterialOverrides, iEmissive);
    static_assert(kMaterialKeyBytes == 5 * sizeof(uint32) && kOverridesKeyBytes == 8 * sizeof(uint32), "the keyed values lie in one run each");

    void Recompute(const GFXDrawMaterial& material, const GFXMaterialOverrides& overrides, uint32 globalAmbient);

    uint8 aKeyMaterial[kMaterialKeyBytes] = {};
    uint8 aKeyOverrides[kOverridesKeyBytes] = {};
    uint32 iKeyGlobalAmbient = 0;
    uint8 iKeyShininess = 0;
    bool bKnown = false;
    bool bHeld = false;
    uint32 iDiffuse = 0;
    uint32 iSpecular = 0;
    uint32 iFresnel = 0;
    uint32 iEmissiveAndAmbient = 0;
    uint32 iShininess = 1;
};
}
