#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// One view for two eyes: the layout (1 to 6), the eyes' separation and convergence, and the lens of
// each eye's half of the image (distortion coefficients, scale, and the offset of its centre).
struct RendererStereoscopicSettings
{
    uint8 iMode = 1;
    float fSeparation = 0.0f;
    float fConvergence = 0.0f;
    float aCoefficients[4] = {};
    float aScale[2] = {1.0f, 1.0f};
    float aCentreOffset[2] = {};
};
}
