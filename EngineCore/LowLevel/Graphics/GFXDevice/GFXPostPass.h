#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"

namespace Quorin::EngineCore
{
class GFXIndexBuffer;
class GFXTexture;
class GFXVertexBuffer;

// One full-screen pass: its program pair, its inputs on units 0, 1, 2 (sampled nearest where
// `iNearestUnits` has the unit's bit, wrapped as given; a volume texture bound as a 3D one), its uniform vectors and blend. Drawn with
// the fixed-function state where the pass has that form and the device no programs.
struct GFXPostPass
{
    // The special pair most passes draw with: the unit quad's coordinates scaled and offset by the
    // vertex uniforms, and the first input's texel as it is.
    static constexpr uint32 kScaledVertexProgram = 58;
    static constexpr uint32 kCopyFragmentProgram = 60;

    uint32 iVertexProgram = kScaledVertexProgram;
    uint32 iFragmentProgram = kCopyFragmentProgram;
    const GFXTexture* aInputs[3] = {};
    uint32 iInputCount = 0;
    uint32 iNearestUnits = 0;
    uint32 aWrapS[3] = {GFXStageCodes::kWrapClamp, GFXStageCodes::kWrapClamp, GFXStageCodes::kWrapClamp};
    uint32 aWrapT[3] = {GFXStageCodes::kWrapClamp, GFXStageCodes::kWrapClamp, GFXStageCodes::kWrapClamp};
    float aVertex[8][4] = {{0.0f, 0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f, 1.0f}};
    uint32 iVertexCount = 2;
    float aFragment[10][4] = {};
    uint32 iFragmentCount = 0;
    // Further fragment registers after the customs, fed to the program's uFPKernel array.
    const float (*pKernel)[4] = nullptr;
    uint32 iKernelCount = 0;
    uint32 iBlendMode = 0;
    float fOpacity = 1.0f;
    // The current and emissive colour: what the fixed pipeline modulates by, and the flat fill.
    uint32 iColor = 0xFFFFFFFF;
    bool bFixedFunction = false;
    // Triangles of these buffers in place of the unit quad.
    GFXVertexBuffer* pVertices = nullptr;
    GFXIndexBuffer* pIndices = nullptr;
    // The scissor inside the viewport, in -1..1 (left, bottom, right, top), when given.
    const float* pScissor = nullptr;
    // The units (bit per unit) whose sampling and wrap stay as the pass set them after the draw.
    uint32 iKeptSamplingUnits = 0;
};
}
