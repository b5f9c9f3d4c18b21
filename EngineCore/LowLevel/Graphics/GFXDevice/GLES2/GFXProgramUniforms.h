#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The uniform tables every linked program is looked up against, once, when it is linked: slot i of a
// location array holds the location of the i-th name (-1 when the program lacks it). The apply
// uploads through the slots and never asks the driver for a location.
class GFXProgramUniforms
{
public:
    static constexpr uint32 kVertexCount = 70;
    static constexpr uint32 kFragmentCount = 144;
    static constexpr uint32 kSamplerCount = 8;

    // Vertex slots.
    static constexpr uint32 kModelViewRow0 = 0;
    static constexpr uint32 kModelViewITRow0 = 4;
    // One mat4 whose column i is row i of the product, so that programs take row i as `[i]`: set
    // with one call where four rows took one each.
    static constexpr uint32 kModelViewProj = 7;
    static constexpr uint32 kModelMatrixRow1 = 8;
    // Slot kTexGen + 4 * row + stage, rows 0-3, stages 0-3.
    static constexpr uint32 kTexGen = 9;
    // Slot kTexMod + 4 * row + stage, rows 0-1.
    static constexpr uint32 kTexMod = 25;
    static constexpr uint32 kHeightFogParams = 33;
    static constexpr uint32 kEmissive = 34;
    static constexpr uint32 kShininess = 35;
    static constexpr uint32 kSpecular = 36;
    // Slot kLight + 4 * light + k for Dir, Half, Color, Pos (k 0-3), lights 0-5.
    static constexpr uint32 kLight = 37;
    static constexpr uint32 kVertexLights = 6;
    static constexpr uint32 kCustom0 = 61;
    static constexpr uint32 kSkinMatrices = 69;
    // Fragment slots.
    static constexpr uint32 kAlphaParams = 2;
    // The ambient-occlusion kernel array: the register tagged with it and those after it tagged with
    // the next numbers (past the table) go up in one call.
    static constexpr uint32 kKernel = 143;

    [[nodiscard]] static const char* GetVertexName(uint32 slot);
    [[nodiscard]] static const char* GetFragmentName(uint32 slot);
    [[nodiscard]] static const char* GetSamplerName(uint32 slot);
    // Fills the three arrays (of the counts above) for `program` through glGetUniformLocation.
    static void LookUp(uint32 program, int32* vertex, int32* fragment, int32* sampler);
};
}
