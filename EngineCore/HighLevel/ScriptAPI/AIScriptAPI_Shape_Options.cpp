/*
 * Script access to a mesh instance's UV overrides, its light and projector masks and its options.
 * The UV getters read a subset's override record and, without one, answer with values that change
 * nothing; the mask and option setters read the current bits, alter them and write the whole word
 * back.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape_Functions.h"

namespace Quorin::EngineCore::ShapePackage
{
namespace
{
// Bit numbers past the 16-bit masks select no bit.
uint16 MaskBit(uint32 bit) { return bit < 16 ? uint16(1u << bit) : uint16(0); }
// Setting bit 1 in mask 5 gives 7; clearing bit 0 of that gives 6. The cast drops the upper bits
// that ~ sets once the mask is widened to int.
uint16 WithBit(uint16 mask, uint32 bit, bool value) { return uint16(value ? mask | MaskBit(bit) : mask & ~MaskBit(bit)); }
}

std::tuple<float, float> GetSubsetUVOffset(uint32 map, Instance instance, uint32 subset)
{
    const GFXMeshInstance::OverriddenParams* params = FindOverrides(instance, subset);
    // `map` indexes the record's arrays directly, so it must be a valid effect map number.
    return params ? std::tuple<float, float>{params->afUVOffset[map][0], params->afUVOffset[map][1]} : std::tuple<float, float>{};
}

std::tuple<float, float> GetSubsetUVScale(uint32 map, Instance instance, uint32 subset)
{
    const GFXMeshInstance::OverriddenParams* params = FindOverrides(instance, subset);
    // A scale that changes nothing is 1, not the 0 used for offsets.
    return params ? std::tuple<float, float>{params->afUVScale[map][0], params->afUVScale[map][1]} : std::tuple<float, float>{1.0f, 1.0f};
}

Vector GetSubsetUVRotation(uint32 map, Instance instance, uint32 subset)
{
    const GFXMeshInstance::OverriddenParams* params = FindOverrides(instance, subset);
    if (!params)
        return {};
    const float* rotation = params->afUVRotation[map];
    // Only the third number is an angle, kept in radians and handed out in degrees.
    return {rotation[0], rotation[1], rotation[2] * Conventions::kRadiansToDegrees};
}

void SetMeshLightMaskBit(Instance instance, uint32 bit, bool value) { instance->SetLightMask(WithBit(instance->GetLightMask(), bit, value)); }
bool GetMeshLightMaskBit(Instance instance, uint32 bit) { return (instance->GetLightMask() & MaskBit(bit)) != 0; }

void SetMeshProjectorMaskBit(Instance instance, uint32 bit, bool value)
{
    instance->SetProjectorMask(WithBit(instance->GetProjectorMask(), bit, value));
}
bool GetMeshProjectorMaskBit(Instance instance, uint32 bit) { return (instance->GetProjectorMask() & MaskBit(bit)) != 0; }

// A sum of options sets, clears or tests them all at once.
void SetMeshOption(Instance instance, uint32 option, bool enable)
{
    instance->SetOptions(enable ? instance->GetOptions() | option : instance->GetOptions() & ~option);
}
// One common bit is enough: options 4 tested with 6 give true.
bool GetMeshOption(Instance instance, uint32 option) { return (instance->GetOptions() & option) != 0; }
}
