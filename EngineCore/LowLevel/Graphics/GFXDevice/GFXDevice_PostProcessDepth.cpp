#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXPostPassValues.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
bool GFXDevice::DrawAmbientOcclusionPrepass(const GFXTexture* depth, float nearDistance, float farDistance)
{
    using namespace GFXPostPassValues;
    PostPass pass;
    pass.iFragmentProgram = 76;
    pass.aInputs[0] = depth;
    pass.iInputCount = 1;
    pass.iNearestUnits = 1;
    const float twoNear = 2.0f * nearDistance;
    Set(pass.aFragment[0], Reciprocal(twoNear) * (nearDistance + farDistance), Reciprocal(twoNear) * (nearDistance - farDistance), 2.0f, -1.0f);
    Set(pass.aFragment[1], 1.0f, 255.0f, 65025.0f, 16581375.0f);
    Set(pass.aFragment[2], 1.0f / 255.0f, 1.0f / 255.0f, 1.0f / 255.0f, 0.0f);
    pass.iFragmentCount = 3;
    pass.bFixedFunction = true;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawDepthBlur(const GFXTexture* blurred, uint32 blendMode, float opacity, const GFXTexture* depth, float nearDistance, float farDistance,
                              float focus, float range)
{
    using namespace GFXPostPassValues;
    focus = Clamp(focus, 0.0f, 1.0f);
    range = Clamp(range, 0.0f, 1.0f);
    PostPass pass;
    pass.iFragmentProgram = 9;
    pass.aInputs[0] = blurred;
    pass.aInputs[1] = depth;
    pass.iInputCount = 2;
    Set(pass.aFragment[0], Reciprocal(focus), focus, 0.0f, opacity);
    Set(pass.aFragment[1], Reciprocal(2.0f * range * (1.0f - range)), range, 1.0f, opacity);
    if (blurred && depth)
        Set(pass.aFragment[2], float(blurred->GetWidth()), float(blurred->GetHeight()), float(depth->GetWidth()), float(depth->GetHeight()));
    SetDepthToDistance(pass.aFragment[3], nearDistance, farDistance);
    pass.iFragmentCount = 4;
    pass.iBlendMode = blendMode;
    pass.fOpacity = opacity;
    return DrawPostPass(pass);
}

bool GFXDevice::DrawDepthOutline(uint32 color, uint32 blendMode, float opacity, float threshold, float width, float fadeStart, float fadeEnd,
                                 const GFXTexture* depth, float nearDistance, float farDistance)
{
    using namespace GFXPostPassValues;
    // To the nearest texel, a half going down, and at least one.
    float texels = std::ceil(width - 0.5f);
    texels = texels < 1.0f ? 1.0f : texels;
    threshold = threshold < 0.005f ? 0.005f : threshold;
    PostPass pass;
    pass.iFragmentProgram = 37;
    pass.aInputs[0] = depth;
    pass.iInputCount = 1;
    pass.iNearestUnits = 1;
    const float ox = depth ? texels * Reciprocal(float(depth->GetWidth())) : 0.0f;
    const float oy = depth ? texels * Reciprocal(float(depth->GetHeight())) : 0.0f;
    SetDepthToDistance(pass.aFragment[0], nearDistance, farDistance);
    Set(pass.aFragment[1], float(color >> 24) / 255.0f, float((color >> 16) & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f, opacity);
    Set(pass.aFragment[2], fadeStart, Reciprocal(fadeEnd - fadeStart), 1.0f, threshold);
    Set(pass.aFragment[3], ox, oy, 0.0f, 0.0f);
    Set(pass.aFragment[4], ox, 0.0f, 0.0f, 0.0f);
    Set(pass.aFragment[5], ox, -oy, 0.0f, 0.0f);
    Set(pass.aFragment[6], 0.0f, oy, 0.0f, 0.0f);
    pass.iFragmentCount = 7;
    pass.iBlendMode = blendMode;
    pass.fOpacity = opacity;
    return DrawPostPass(pass);
}
}
