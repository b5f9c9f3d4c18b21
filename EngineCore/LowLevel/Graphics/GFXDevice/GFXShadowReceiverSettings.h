#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXTexture;

// The shadow receiver pass's maps and filter, for up to four cascade splits; the renderer fills them
// before the pass.
struct GFXShadowReceiverSettings
{
    static constexpr uint32 kMaxSplits = 4;

    // Per split: a depth map compared by its red channel, else a colour map of packed depth.
    const GFXTexture* aDepthMaps[kMaxSplits] = {};
    const GFXTexture* aColorMaps[kMaxSplits] = {};
    // Eye distance at which each split ends.
    float aSplitDistances[kMaxSplits] = {};
    // Object space to each split's map, as generation rows: set for each receiver.
    float aTexGenRows[kMaxSplits][4][4] = {};
    float fFadeStart = 0.0f;
    float fFadeEnd = 0.0f;
    // Filter tap distance, in texels.
    float fFilterRadius = 1.0f;
    uint32 iShadowColor = 0x888888FF;
    // Percentage-closer taps: 8, 4, or a single one for anything else.
    uint8 iFilterSize = 0;
    // The shadow follows the light's angle to the surface.
    bool bLit = false;
};
}
