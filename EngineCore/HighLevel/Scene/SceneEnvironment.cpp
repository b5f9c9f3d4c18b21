/*
 * Stores and resets a scene's look settings according to tables expanded from the header's lists.
 * Because the enums come from the same lists, an enum value is also the row of its default and
 * rule. Float writes pass through the rule's clamp or snap, while a reset writes the table values
 * directly. Resource changes go through `SetResource`, which keeps the held pointer and the stored
 * name together.
 */
#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Math.h"

#include <algorithm>
#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
#define QUORIN_SCENE_FLOAT_RULE(Name, constructed, cleared, low, high, rules) {#Name, constructed, cleared, low, high, rules},
// One row per `FloatValue`, in enum order, so lookups need no search.
constexpr SceneEnvironment::FloatRule kFloatRules[] = {QUORIN_SCENE_FLOAT_VALUES(QUORIN_SCENE_FLOAT_RULE)};
#undef QUORIN_SCENE_FLOAT_RULE

#define QUORIN_SCENE_COLOR_DEFAULT(Name, constructed, cleared) {constructed, cleared},
// Column 0 is the value after construction, column 1 the one after Clear.
constexpr uint32 kColorDefaults[][2] = {QUORIN_SCENE_COLOR_VALUES(QUORIN_SCENE_COLOR_DEFAULT)};
#undef QUORIN_SCENE_COLOR_DEFAULT

#define QUORIN_SCENE_BYTE_DEFAULT(Name, value) value,
constexpr uint8 kByteDefaults[] = {QUORIN_SCENE_BYTE_VALUES(QUORIN_SCENE_BYTE_DEFAULT)};
#undef QUORIN_SCENE_BYTE_DEFAULT

constexpr SceneEnvironment::ResourceValue kSkyBoxFaces[] = {SceneEnvironment::kSkyBoxFrontMap, SceneEnvironment::kSkyBoxRightMap,
                                                            SceneEnvironment::kSkyBoxBackMap,  SceneEnvironment::kSkyBoxLeftMap,
                                                            SceneEnvironment::kSkyBoxTopMap,   SceneEnvironment::kSkyBoxBottomMap};

// Asked from the top so that a value that is not a number fails every test and takes the fewest.
float SnapSampleCount(float count)
{
    // The limits are midpoints between steps: 18 gives 16, 20 gives 24 and 500 gives 32.
    if (count >= 28.0f)
        return 32.0f;
    if (count >= 20.0f)
        return 24.0f;
    return count >= 12.0f ? 16.0f : 8.0f;
}
}

const SceneEnvironment::FloatRule& SceneEnvironment::GetFloatRule(FloatValue value) { return kFloatRules[value]; }

SceneEnvironment::SceneEnvironment() { ResetEnvironment(false); }

SceneEnvironment::~SceneEnvironment()
{
    // Setting null releases each reference still held; empty slots return at once.
    for (uint32 i = 0; i < kResourceValueCount; ++i)
        SetResource(ResourceValue(i), nullptr);
}

float SceneEnvironment::GetValue(FloatValue value) const
{
    const FloatRule& rule = kFloatRules[value];
    // The stored number stays unclamped: an `AmbientOcclusionNearRange` set to 20000 reads as
    // 10000.
    return (rule.iRules & kSceneValueClampOnRead) ? Math::Clamp(afValues[value], rule.fMin, rule.fMax) : afValues[value];
}

void SceneEnvironment::SetValue(FloatValue value, float number)
{
    const FloatRule& rule = kFloatRules[value];
    // A setting with neither flag is stored as given, and its limits are not looked at.
    if (rule.iRules & kSceneValueClampOnSet)
        number = Math::Clamp(number, rule.fMin, rule.fMax);
    else if (rule.iRules & kSceneValueSampleCount)
        number = SnapSampleCount(number);
    afValues[value] = number;
}

void SceneEnvironment::SetResource(ResourceValue value, Resource* resource)
{
    // The stored name is not refreshed either when the same resource is set again.
    if (apResources[value] == resource)
        return;
    HoldReference(apResources[value], resource);
    if (resource)
        asResourceNames[value] = resource->GetName();
    else
        asResourceNames[value].Empty();
}

void SceneEnvironment::SetSkyBoxFaceMap(uint32 face, Resource* resource)
{
    if (face < std::size(kSkyBoxFaces))
        SetResource(kSkyBoxFaces[face], resource);
}

void SceneEnvironment::SetColorGradingTexture(Resource* texture, uint32 depth)
{
    if (texture == apResources[kColorGradingTexture])
        return;
    // Null passes this test, so a table can be removed, and that also restarts the fade. The
    // generated one-argument setter only swaps the texture, with no depth test, previous table or
    // fade.
    if (texture && depth <= 1)
    {
        Log::WarningF(LogCategory::kRendering, "Volume texture required for color grading LUT, ignoring this one: %s", texture->GetName().GetBuffer());
        return;
    }
    // The current table is held as the previous one before the new one takes its place.
    SetResource(kPreviousColorGradingTexture, apResources[kColorGradingTexture]);
    SetResource(kColorGradingTexture, texture);
    afValues[kColorGradingFadeTimer] = 0.0f;
}

uint8 SceneEnvironment::MakeColorByte(float channel)
{
    // n = channel x 255 truncated toward zero (saturated to 32 bits, NaN as 0); 0 when bit 15 of n is
    // set, else the low byte of min(n, 255). In the usual range a clamp to 0..255, but 200 gives 0.
    const float scaled = channel * 255.0f;
    // Stays 0 for NaN. The range tests come first because converting an out-of-range float to an
    // integer is undefined.
    int32 n = 0;
    if (scaled >= 2147483648.0f)
        n = 0x7FFFFFFF;
    else if (scaled <= -2147483648.0f)
        n = int32(-0x7FFFFFFF - 1);
    else if (scaled == scaled)
        n = int32(scaled);
    // Bit 15 is set for -1 to -32768, which makes small negatives 0, but also for 32768 to 65535:
    // 200 x 255 = 51000 gives 0, while 300 x 255 = 76500 gives 255.
    if (n & 0x8000)
        return 0;
    return uint8(std::min(n, 255));
}

uint32 SceneEnvironment::MakeColor(float red, float green, float blue, uint8 alpha)
{
    // (1, 0.5, 0) with alpha 255 gives 0xFF7F00FF.
    return uint32(MakeColorByte(red)) << 24 | uint32(MakeColorByte(green)) << 16 | uint32(MakeColorByte(blue)) << 8 | alpha;
}

float SceneEnvironment::GetColorChannel(uint32 color, uint32 channel)
{
    // Channel 1 shifts by 16. The mask wraps larger numbers, so 4 reads red again.
    return float((color >> (24 - 8 * (channel & 3))) & 0xFF) / 255.0f;
}

void SceneEnvironment::SetBackgroundOpacity(float opacity)
{
    uint32& color = aiColors[kBackgroundColor];
    // An opacity of 0.5 turns 0x303030FF into 0x3030307F.
    color = (color & 0xFFFFFF00u) | MakeColorByte(opacity);
}

void SceneEnvironment::ResetEnvironment(bool cleared)
{
    for (uint32 i = 0; i < kFloatValueCount; ++i)
    {
        const FloatRule& rule = kFloatRules[i];
        if (!cleared)
            afValues[i] = rule.fConstructed;
        else if (!(rule.iRules & kSceneValueKeptByClear))
            afValues[i] = rule.fCleared;
    }
    for (uint32 i = 0; i < kColorValueCount; ++i)
        aiColors[i] = kColorDefaults[i][cleared ? 1 : 0];
    std::copy(std::begin(kByteDefaults), std::end(kByteDefaults), aiBytes);
    for (uint32 i = 0; i < kResourceValueCount; ++i)
        SetResource(ResourceValue(i), nullptr);
    oBackgroundTextureUVOffset = Vector2(0.0f, 0.0f);
    oBackgroundTextureUVScale = Vector2(1.0f, 1.0f);
}
}
