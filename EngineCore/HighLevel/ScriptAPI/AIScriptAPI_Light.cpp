/*
 * Lets scripts read and change the light of an object through a table of small functions. A call
 * reaches one row of kFunctions, whose function takes a Light wrapper over
 * Object::GetLightAttributes and reads or writes those attributes directly, with nothing cached
 * here. Switches and clip mask bits are changed by reading the whole word, altering one bit and
 * writing it back, so the neighbouring bits survive. Colours are converted between script numbers
 * and bytes on the way.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Light.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"

namespace Quorin::EngineCore
{
namespace
{
namespace LightPackage
{
using Conventions = AIScriptAPIConventions;
using L = ObjectLightAttributes;
using Light = AIScriptAttributes<&Object::GetLightAttributes>;

// ScriptDefaulted takes its default as a type, hence these two holders: Low uses -1 for the
// minimum edges and High uses 1 for the maximum ones.
struct MinusOneValue
{
    static constexpr float kValue = -1.0f;
};
struct OneValue
{
    static constexpr float kValue = 1.0f;
};
using Low = ScriptDefaulted<float, MinusOneValue>;
using High = ScriptDefaulted<float, OneValue>;

ScriptOptional<uint32> GetType(Light light) { return {light->GetKind(), true}; }

template <uint32 Flag>
struct Switch
{
    // Is tests the bit alone, and Set ORs it in or masks it out, so switching dynamic leaves
    // active as it was.
    static bool Is(Light light) { return (light->GetFlags() & Flag) != 0; }
    static void Set(Light light, bool on) { light->SetFlags(on ? light->GetFlags() | Flag : light->GetFlags() & ~Flag); }
};
using Dynamic = Switch<L::kFlagDynamic>;
using Active = Switch<L::kFlagActive>;

// The alpha byte stays opaque.
void SetColor(Light light, float red, float green, float blue)
{
    light->SetColor(Conventions::ColorByte(red), Conventions::ColorByte(green), Conventions::ColorByte(blue), 0xFF);
}

std::tuple<float, float, float> GetColor(Light light)
{
    // Only three bytes are read: the alpha that SetColor fixes at 0xFF is not reported.
    const uint8* color = light->GetColor();
    return {float(color[0]) * Conventions::kColorUnit, float(color[1]) * Conventions::kColorUnit, float(color[2]) * Conventions::kColorUnit};
}

// The whole number names the bit; numbers past the 16-bit mask select no bit.
uint16 MaskBit(uint32 bit) { return bit < 16 ? uint16(1u << bit) : uint16(0); }

void SetClipMaskBit(Light light, uint32 bit, bool value)
{
    // With a mask of 0x0005, clearing bit 2 gives 0x0001. A bit of 16 or more makes MaskBit return
    // 0, so the mask is written back unchanged and GetClipMaskBit answers false.
    light->SetClipMask(uint16(value ? light->GetClipMask() | MaskBit(bit) : light->GetClipMask() & ~MaskBit(bit)));
}

bool GetClipMaskBit(Light light, uint32 bit) { return (light->GetClipMask() & MaskBit(bit)) != 0; }

// Kept as given, a minimum above its maximum included.
void SetShadowsClipRectangle(Light light, float minX, float minY, float maxX, float maxY) { light->SetShadowClipRectangle(minX, minY, maxX, maxY); }

std::tuple<Low, Low, High, High> GetShadowsClipRectangle(Light light)
{
    // The four floats are in the order the setter passes them: minimum x and y, then maximum x and
    // y.
    const float* rectangle = light->GetShadowClipRectangle();
    return {{rectangle[0]}, {rectangle[1]}, {rectangle[2]}, {rectangle[3]}};
}

constexpr const char* kP = "light";

constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kTypePoint", L::kKindPoint), ScriptAPINumber("kTypeDirectional", L::kKindDirectional)};

constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&GetType>(kP, "getType", "kType", "hObject"),
    ScriptAPIRow<&Dynamic::Is>(kP, "isDynamic", "bYes", "hObject"),
    ScriptAPIRow<&Dynamic::Set>(kP, "setDynamic", "", "hObject, bDynamic"),
    ScriptAPIRow<&Active::Is>(kP, "isActive", "bYes", "hObject"),
    ScriptAPIRow<&Active::Set>(kP, "setActive", "", "hObject, bActive"),
    ScriptAPIRow<&SetColor>(kP, "setColor", "", "hObject, nRed, nGreen, nBlue"),
    ScriptAPIRow<&GetColor>(kP, "getColor", "r, g, b", "hObject"),
    ScriptAPIRow<&SetClipMaskBit>(kP, "setClipMaskBit", "", "hObject, nBit, bValue"),
    ScriptAPIRow<&GetClipMaskBit>(kP, "getClipMaskBit", "bValue", "hObject, nBit"),
    ScriptAPIRow<&SetShadowsClipRectangle>(kP, "setDynamicShadowsViewSpaceClipRectangle", "", "hObject, nMinX, nMinY, nMaxX, nMaxY"),
    ScriptAPIRow<&GetShadowsClipRectangle>(kP, "getDynamicShadowsViewSpaceClipRectangle", "nMinX, nMinY, nMaxX, nMaxY", "hObject")};

constinit const ScriptAPIPackage oPackage("light", ScriptAPIPackage::MakeList(kFunctions, kConstants));
}
}

const ScriptAPIPackage& AIScriptAPI_Light::GetInstance() { return LightPackage::oPackage; }
}
