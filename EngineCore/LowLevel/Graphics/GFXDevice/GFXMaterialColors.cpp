#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXMaterialColors.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXColorMix.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXMaterialOverrides.h"

#include <bit>
#include <cstring>

namespace Quorin::EngineCore
{
void GFXMaterialColors::Update(const GFXDrawMaterial& material, const GFXMaterialOverrides& overrides, uint32 globalAmbient)
{
    // Floats by their bits: a value written again as it was is a hit, and no two bit patterns mix alike
    // unless they are the same number.
    const uint32 key[kKeyWords] = {material.iEmissive,
                                   material.iAmbient,
                                   material.iDiffuse,
                                   material.iSpecular,
                                   material.iFresnel,
                                   material.iShininess,
                                   overrides.iEmissive,
                                   overrides.iAmbient,
                                   overrides.iDiffuse,
                                   overrides.iSpecular,
                                   overrides.iFresnel,
                                   std::bit_cast<uint32>(overrides.fFresnelFactor),
                                   std::bit_cast<uint32>(overrides.aShininess[0]),
                                   std::bit_cast<uint32>(overrides.aShininess[1]),
                                   globalAmbient};
    if (bKnown && std::memcmp(key, aKey, sizeof key) == 0)
        return;
    std::memcpy(aKey, key, sizeof key);
    bKnown = true;
    iDiffuse = GFXColorMix::MixOverride(material.iDiffuse, overrides.iDiffuse);
    iSpecular = GFXColorMix::MixOverride(material.iSpecular, overrides.iSpecular);
    iFresnel = GFXColorMix::Mix(material.iFresnel, overrides.iFresnel, overrides.fFresnelFactor);
    const uint32 emissive = GFXColorMix::MixOverride(material.iEmissive, overrides.iEmissive);
    const uint32 ambient = GFXColorMix::MixOverride(material.iAmbient, overrides.iAmbient);
    uint32 base = 0;
    for (uint32 shift = 0; shift < 32; shift += 8)
    {
        const uint32 c = ((emissive >> shift) & 0xFF) + ((ambient >> shift) & 0xFF) * ((globalAmbient >> shift) & 0xFF) / 255;
        base |= (c > 255 ? 255 : c) << shift;
    }
    iEmissiveAndAmbient = base;
    const int32 shininess = int32(128.0f * GFXColorMix::MixFloat(float(material.iShininess) / 255.0f, overrides.aShininess));
    iShininess = uint32(shininess > 1 ? shininess : 1);
}
}
