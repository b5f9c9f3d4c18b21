/*
 * Flattens a material resource into the plain struct that a mesh draw reads. Scalar words are
 * copied as they stand, the two effect map modifiers go through a helper that accepts null, and
 * textures become pointers to their device objects. The effect map textures are picked for the
 * time passed in, so the result holds for that moment only.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDrawMaterial.h"

#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
namespace
{
void CopyModifier(const GFXMaterial::TexCoordModifier* from, GFXTexCoordModifier& to)
{
    // Without a modifier the slot keeps its defaults: kModeNone and no animated components.
    if (!from)
        return;
    to.iMode = from->iGenerationMode;
    to.iAnimationFlags = from->iAnimatedComponents;
    to.aWaves[0] = from->oScaleU;
    to.aWaves[1] = from->oScaleV;
    to.aWaves[2] = from->oOffsetU;
    to.aWaves[3] = from->oOffsetV;
}

const GFXTextureObject* DeviceObjectOf(const GFXTexture* texture)
{
    // The result borrows the device object and must not be used once that object is gone.
    return texture ? &texture->GetDeviceObject() : nullptr;
}
}

GFXDrawMaterial GFXDrawMaterial::From(const GFXMaterial& material, float time)
{
    GFXDrawMaterial out;
    // The draw reads the material's own flag words.
    out.iFlags = material.GetFlags();
    out.iFlags2 = material.GetFlags2();
    out.iCombineMode = material.GetEffectMap1CombineMode();
    out.iBakedLightingMode = material.GetBlendingMode();
    out.iOpacity = material.GetOpacity();
    out.iOpacityThreshold = material.GetOpacityThreshold();
    out.iShininess = material.GetShininess();
    out.iAddressing = material.GetAddressingMode();
    out.iFiltering = material.GetFilteringMode();
    out.iEmissive = material.GetEmissive();
    out.iAmbient = material.GetAmbient();
    out.iDiffuse = material.GetDiffuse();
    out.iSpecular = material.GetSpecular();
    out.iFresnel = material.GetFresnel();
    out.fEffectIntensity = material.GetEffectIntensity();
    CopyModifier(material.GetEffectMap0Modifier(), out.aModifiers[0]);
    CopyModifier(material.GetEffectMap1Modifier(), out.aModifiers[1]);
    // Slot i pairs with flag bit 1 << i: the specular map is slot 3 and kFlagSpecularMap is 0x8.
    out.aMaps[0] = DeviceObjectOf(material.GetEffectMap0Texture(time));
    out.aMaps[1] = DeviceObjectOf(material.GetEffectMap1Texture(time));
    out.aMaps[2] = DeviceObjectOf(material.GetNormalMapTexture());
    out.aMaps[3] = DeviceObjectOf(material.GetSpecularMapTexture());
    return out;
}
}
