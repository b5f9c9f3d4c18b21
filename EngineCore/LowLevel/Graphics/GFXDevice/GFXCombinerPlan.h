#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXStageCodes.h"
#include "EngineCore/LowLevel/Graphics/GFXDeviceCaps.h"

#include <cstring>

namespace Quorin::EngineCore
{
// The texture-environment combiners that stand in for a material's fragment program on the fixed
// pipeline: unit by unit, the texture to bind and the colour and alpha functions. Pure; the device
// binds what it says.
class GFXCombinerPlan
{
public:
    // Colour and alpha functions, and their sources.
    using enum GFXStageCodes::CombineOp;
    using enum GFXStageCodes::CombineSource;
    // What a unit binds.
    enum Binding : uint8
    {
        kBindDefault,
        kBindMap0,
        kBindMap1,
        kBindLightmap
    };
    static constexpr uint32 kMaxUnits = 4;
    static constexpr uint8 kHighestMode = 11;

    // Sources past those a function reads are 0.
    struct Unit
    {
        uint8 iBinding = kBindDefault;
        uint8 iColorOp = kCombineModulate;
        uint8 aColor[3] = {};
        uint8 iAlphaOp = kCombineModulate;
        uint8 aAlpha[3] = {};
    };
    struct Inputs
    {
        uint8 iCombineMode;
        bool bVertexColorAlpha;
        bool bLightmapAdd;
        bool bLayerAlpha;
        float fOpacity;
    };

    Unit aUnits[kMaxUnits] = {};
    uint32 iCount = 0;
    // The mode drawn after the fall-backs; above 11 nothing is bound and a warning is due.
    uint8 iMode = 0;
    bool bUnsupported = false;

    static GFXCombinerPlan Build(const Inputs& inputs, const GFXDeviceCaps& caps);

    // The plan last built, below.
    struct Memo;

private:
    bool TryMode(uint8 mode, const Inputs& inputs, const GFXDeviceCaps& caps);
    Unit& Add(const Unit& unit);
};

// The plan last built and what it was built from, keyed on the inputs by value (the opacity by its
// bits) and the four capabilities a build reads: a pass combining as the one before is given it
// unbuilt. Each key is one word, so that the steady pass compares two.
struct GFXCombinerPlan::Memo
{
    uint64 iInputsKey;
    uint64 iCapsKey;
    bool bKnown;
    GFXCombinerPlan oPlan;

    [[nodiscard]] const GFXCombinerPlan& Get(const Inputs& inputs, const GFXDeviceCaps& caps)
    {
        static_assert(sizeof(Inputs) == sizeof(uint64), "the inputs have no padding and fill one word");
        uint64 inputsKey;
        std::memcpy(&inputsKey, &inputs, sizeof inputsKey);
        const uint64 capsKey = CapsKeyOf(caps);
        if (bKnown && inputsKey == iInputsKey && capsKey == iCapsKey)
            return oPlan;
        return Rebuild(inputs, caps, inputsKey, capsKey);
    }

private:
    [[nodiscard]] static uint64 CapsKeyOf(const GFXDeviceCaps& caps)
    {
        return uint64(caps.iMaxTextureUnits) | uint64(caps.bTextureCombine) << 32 | uint64(caps.bTextureCombineModes) << 40 |
               uint64(caps.bTextureCrossbar) << 48;
    }
    const GFXCombinerPlan& Rebuild(const Inputs& inputs, const GFXDeviceCaps& caps, uint64 inputsKey, uint64 capsKey);
};
}
