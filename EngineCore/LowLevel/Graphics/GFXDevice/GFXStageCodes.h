#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"

namespace Quorin::EngineCore
{
// The render-state context's texture stage codes, and the coordinate planes the mesh passes build.
struct GFXStageCodes
{
    static constexpr uint32 kWrapRepeat = 19;
    static constexpr uint32 kWrapMirrored = 20;
    static constexpr uint32 kWrapClamp = 21;
    static constexpr uint32 kWrapSecondClamp = 22;
    static constexpr uint32 kMinNearest = 23;
    static constexpr uint32 kMinNearestMipmap = 24;
    static constexpr uint32 kMinLinear = 26;
    static constexpr uint32 kMinLinearMipmap = 27;
    static constexpr uint32 kMinTrilinear = 28;
    static constexpr uint32 kMagNearest = 29;
    static constexpr uint32 kMagLinear = 30;
    static constexpr uint32 kTexGenNone = 31;
    static constexpr uint32 kTexGenSphere = 32;
    static constexpr uint32 kTexGenObject = 35;
    static constexpr uint32 kTexGenEye = 36;

    // Combiner operations of a stage's colour and alpha (the alpha takes no scale 2), and the sources
    // they combine; any other source leaves the unit's setting as it was.
    enum CombineOp : uint8
    {
        kCombineModulate = 0,
        kCombineModulate2 = 1,
        kCombineAdd = 2,
        kCombineInterpolate = 3,
        kCombineReplace = 4
    };
    enum CombineSource : uint8
    {
        kSourcePrimary = 6,
        kSourcePrevious = 7,
        kSourceConstant = 8,
        kSourceTexture = 9,
        kSourceTexture0 = 10,
        kSourceTexture1 = 11
    };

    // Fragment registers of the mesh pass constants, and the uniform slots they feed. The alpha one is
    // register 0, where the apply refreshes its reference.
    static constexpr uint32 kRegisterAlpha = 0;
    static constexpr uint32 kRegisterEffect = 1;
    static constexpr uint32 kRegisterFog = 2;
    static constexpr uint32 kRegisterSpecular = 3;
    static constexpr uint32 kRegisterFresnel = 4;
    static constexpr uint32 kRegisterLights = 5;
    static constexpr uint8 kUniformEffect = 0;
    static constexpr uint8 kUniformFog = 1;
    static constexpr uint8 kUniformSpecular = 3;
    static constexpr uint8 kUniformFresnel = 4;
    static constexpr uint8 kUniformLights = 15;

    // Column `c` of a row-vector matrix: the plane that gives coordinate c of a transformed point.
    static void Column(const Matrix44& m, uint32 c, float (&plane)[4])
    {
        for (uint32 row = 0; row < 4; ++row)
            plane[row] = m.m[4 * row + c];
    }
    // Planes that give a point's clip coordinates through `clip`, x and y taken from -1..1 to 0..1 (before
    // the division by q, the last plane).
    static void ProjectivePlanes(const Matrix44& clip, float (&planes)[4][4])
    {
        float w[4];
        Column(clip, 3, w);
        for (uint32 i = 0; i < 2; ++i)
        {
            float axis[4];
            Column(clip, i, axis);
            for (uint32 c = 0; c < 4; ++c)
                planes[i][c] = 0.5f * axis[c] + 0.5f * w[c];
        }
        for (uint32 c = 0; c < 4; ++c)
        {
            planes[2][c] = 0.0f;
            planes[3][c] = w[c];
        }
    }
};

// A texture stage's sampler: wrap and filter codes, maximum anisotropy and LOD bias. The defaults are
// a reset stage's.
struct GFXSamplerSettings
{
    uint32 iWrapS = GFXStageCodes::kWrapRepeat;
    uint32 iWrapT = GFXStageCodes::kWrapRepeat;
    uint32 iMinFilter = GFXStageCodes::kMinNearest;
    uint32 iMagFilter = GFXStageCodes::kMagNearest;
    uint32 iMaxAnisotropy = 1;
    float fLodBias = 0.0f;
};
}
