/*
 * Mixes a material's colours with the overrides and the ambient light, and stores the inputs as
 * the key that Update compares on later draws.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXMaterialColors.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXColorMix.h"

#include <cstring>

namespace Quorin::EngineCore
{
void GFXMaterialColors::Recompute(const GFXDrawMaterial& material, const GFXMaterialOverrides& overrides, uint32 globalAmbient)
{
    // The copied runs must be the ones Update compares, or a change would go unnoticed.
    std::memcpy(aKeyMaterial, &material.iEmissive, sizeof aKeyMaterial);
    std::memcpy(aKeyOverrides, &overrides.iEmissive, sizeof aKeyOverrides);
    iKeyGlobalAmbient = globalAmbient;
    iKeyShininess = material.iShininess;
    bKnown = true;
    iDiffuse = GFXColorMix::MixOverride(material.iDiffuse, overrides.iDiffuse);
    iSpecular = GFXColorMix::MixOverride(material.iSpecular, overrides.iSpecular);
    iFresnel = GFXColorMix::Mix(material.iFresnel, overrides.iFresnel, overrides.fFresnelFactor);
    const uint32 emissive = GFXColorMix::MixOverride(material.iEmissive, overrides.iEmissive);
    const uint32 ambient = GFXColorMix::MixOverride(material.iAmbient, overrides.iAmbient);
    uint32 base = 0;
    for (uint32 shift = 0; shift < 32; shift += 8)
    {
        // Per channel: emission 200 plus ambient 100 times 255 / 255 makes 300, held at 255 so
        // that it cannot carry into the next channel.
        const uint32 c = ((emissive >> shift) & 0xFF) + ((ambient >> shift) & 0xFF) * ((globalAmbient >> shift) & 0xFF) / 255;
        base |= (c > 255 ? 255 : c) << shift;
    }
    iEmissiveAndAmbient = base;
    // A mixed value of 0.5 gives 64; 0.005 truncates to 0 and is raised to 1.
    const int32 shininess = int32(128.0f * GFXColorMix::MixFloat(float(material.iShininess) / 255.0f, overrides.aShininess));
    iShininess = uint32(shininess > 1 ? shininess : 1);
}
}
