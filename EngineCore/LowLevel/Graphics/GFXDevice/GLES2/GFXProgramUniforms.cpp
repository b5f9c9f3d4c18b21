/*
 * Writes the uniform names once into fixed tables and resolves them to locations for a given
 * program. The position of a name in its table is its slot number, so the constructor, the slot
 * constants of the class and the location arrays filled by LookUp must keep the same layout. The
 * name getters and LookUp share one table object, which is built on first use.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
// The longest names, such as uVPModelViewITRow0, take 18 characters plus the terminator. snprintf
// would silently cut a name of 24 or more, and its lookup would then fail.
constexpr uint32 kNameSize = 24;

// Every name, written once from the patterns of the tables.
struct UniformNames
{
    char aVertex[GFXProgramUniforms::kVertexCount][kNameSize];
    char aFragment[GFXProgramUniforms::kFragmentCount][kNameSize];
    char aSampler[GFXProgramUniforms::kSamplerCount][kNameSize];

    UniformNames()
    {
        using U = GFXProgramUniforms;
        constexpr const char* kParts[4] = {"Dir", "Half", "Color", "Pos"};
        for (uint32 row = 0; row < 4; ++row)
        {
            std::snprintf(aVertex[U::kModelViewRow0 + row], kNameSize, "uVPModelViewRow%u", row);
            // Row 3 would land on slot 7, which belongs to kModelViewProj.
            if (row < 3)
                std::snprintf(aVertex[U::kModelViewITRow0 + row], kNameSize, "uVPModelViewITRow%u", row);
            for (uint32 stage = 0; stage < 4; ++stage)
            {
                // Slots run row by row, although the name puts the stage first: stage 2, row 1 is
                // slot 9 + 4 + 2 = 15, "uVPTexGen2Row1".
                std::snprintf(aVertex[U::kTexGen + 4 * row + stage], kNameSize, "uVPTexGen%uRow%u", stage, row);
                if (row < 2)
                    std::snprintf(aVertex[U::kTexMod + 4 * row + stage], kNameSize, "uVPTexMod%uRow%u", stage, row);
            }
        }
        std::snprintf(aVertex[U::kModelViewProj], kNameSize, "uVPModelViewProj");
        std::snprintf(aVertex[U::kModelMatrixRow1], kNameSize, "uVPModelMatrixRow1");
        constexpr const char* kMaterial[4] = {"uVPHeightFogParams", "uVPEmissive", "uVPShininess", "uVPSpecular"};
        for (uint32 i = 0; i < 4; ++i)
            std::snprintf(aVertex[U::kHeightFogParams + i], kNameSize, "%s", kMaterial[i]);
        // Light 5 ends at slot 37 + 20 + 3 = 60, right before kCustom0.
        for (uint32 light = 0; light < U::kVertexLights; ++light)
            for (uint32 k = 0; k < 4; ++k)
                std::snprintf(aVertex[U::kLight + 4 * light + k], kNameSize, "uVPLight%u%s", light, kParts[k]);
        for (uint32 i = 0; i < 8; ++i)
            std::snprintf(aVertex[U::kCustom0 + i], kNameSize, "uVPCustom%u", i);
        // For an array, the bare name yields the location of its first element.
        std::snprintf(aVertex[U::kSkinMatrices], kNameSize, "uVPSkinMatrices");

        constexpr const char* kFragment[5] = {"uFPEffectParams", "uFPFogParams", "uFPAlphaParams", "uFPSpecular", "uFPFresnel"};
        for (uint32 i = 0; i < 5; ++i)
            std::snprintf(aFragment[i], kNameSize, "%s", kFragment[i]);
        for (uint32 i = 0; i < 10; ++i)
            std::snprintf(aFragment[5 + i], kNameSize, "uFPCustom%u", i);
        // Light 31 ends at slot 15 + 124 + 3 = 142, right before kKernel.
        for (uint32 light = 0; light < 32; ++light)
            for (uint32 k = 0; k < 4; ++k)
                std::snprintf(aFragment[15 + 4 * light + k], kNameSize, "uFPLight%u%s", light, kParts[k]);
        std::snprintf(aFragment[U::kKernel], kNameSize, "uFPKernel");
        for (uint32 i = 0; i < U::kSamplerCount; ++i)
            std::snprintf(aSampler[i], kNameSize, "uFPTexture%u", i);
    }
};

const UniformNames& Names()
{
    // Initialised on the first call, and by one thread only, so returned name pointers stay valid
    // from then on.
    static const UniformNames names;
    return names;
}
}

const char* GFXProgramUniforms::GetVertexName(uint32 slot) { return slot < kVertexCount ? Names().aVertex[slot] : nullptr; }
const char* GFXProgramUniforms::GetFragmentName(uint32 slot) { return slot < kFragmentCount ? Names().aFragment[slot] : nullptr; }
const char* GFXProgramUniforms::GetSamplerName(uint32 slot) { return slot < kSamplerCount ? Names().aSampler[slot] : nullptr; }

void GFXProgramUniforms::LookUp(uint32 program, int32* vertex, int32* fragment, int32* sampler)
{
    const GFXGLFunctions& gl = GL();
    const UniformNames& names = Names();
    // `program` must already be linked, and the arrays must hold 70, 144 and 8 entries.
    for (uint32 i = 0; i < kVertexCount; ++i)
        vertex[i] = gl.pfnGetUniformLocation(program, names.aVertex[i]);
    for (uint32 i = 0; i < kFragmentCount; ++i)
        fragment[i] = gl.pfnGetUniformLocation(program, names.aFragment[i]);
    for (uint32 i = 0; i < kSamplerCount; ++i)
        sampler[i] = gl.pfnGetUniformLocation(program, names.aSampler[i]);
}
}
