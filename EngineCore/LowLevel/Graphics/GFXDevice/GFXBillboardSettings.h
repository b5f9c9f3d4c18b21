#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXTexture;
struct GFXEntityAnchor;

// One run of billboards: the anchor records, their texture (none: the white default), the alpha-test
// reference, the wind's sway and the texture filtering. Filtering modes 0 to 4 are nearest with
// nearest mipmaps, linear with nearest mipmaps, trilinear, nearest and linear; others keep the filters.
struct GFXBillboardSettings
{
    static constexpr uint32 kFilteringKept = 5;

    const GFXEntityAnchor* pAnchors = nullptr;
    uint32 iCount = 0;
    const GFXTexture* pTexture = nullptr;
    float fAlphaRef = 0.0f;
    // No sway at 0.
    float fSwayAmplitude = 0.0f;
    float fSwayFrequency = 1.0f;
    uint32 iFilteringMode = kFilteringKept;
};
}
