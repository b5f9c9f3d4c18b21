#pragma once

#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXCombinerPlan.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramDescriptors.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GFXProgramUniforms.h"

namespace Quorin::EngineCore
{
// A compiled vertex shader; kFailedName marks a key that did not compile.
struct GFXDevice::VertexProgram
{
    uint32 iName;
    uint32 aScratch[2];
};
struct GFXDevice::FragmentProgram
{
    uint32 iName;
    uint32 iScratch;
};
// A linked pair with the location of every uniform of the tables, looked up once when it is linked.
struct GFXDevice::LinkedProgram
{
    static constexpr uint32 kVertexSlots = 96;
    static constexpr uint32 kFragmentSlots = 192;
    static constexpr uint32 kSamplerSlots = 8;

    uint32 iProgram;
    int32 aVertexUniformLocations[kVertexSlots];
    int32 aFragmentUniformLocations[kFragmentSlots];
    int32 aSamplerLocations[kSamplerSlots];
};

// The device's programs: the per-pass descriptors, the six caches of shaders and linked pairs (kept
// for the whole run, keys in ascending order), and the programs of the current pair.
struct GFXProgramCaches
{
    using VertexProgram = GFXDevice::VertexProgram;
    using FragmentProgram = GFXDevice::FragmentProgram;
    using LinkedProgram = GFXDevice::LinkedProgram;
    // A key that failed stays failed: neither compiled nor linked again until the caches are emptied.
    static constexpr uint32 kFailedName = 0xFFFFFFFF;
    // 0 generic, 1 special, 2 the shadow casters'.
    static constexpr uint32 kFamilies = 3;
    // Entries of one cache past which nothing more is made: far more than a game draws with, and a
    // bound on what made-up keys (a script's shader list) can make the driver keep.
    static constexpr uint32 kMaxEntries = 1024;

    static_assert(GFXProgramUniforms::kVertexCount <= LinkedProgram::kVertexSlots);
    static_assert(GFXProgramUniforms::kFragmentCount <= LinkedProgram::kFragmentSlots);
    static_assert(GFXProgramUniforms::kSamplerCount <= LinkedProgram::kSamplerSlots);

    static uint128 MakeLinkedKey(uint64 vertexKey, uint64 fragmentKey)
    {
        uint128 key;
        key.aWords[0] = uint32(vertexKey);
        key.aWords[1] = uint32(vertexKey >> 32);
        key.aWords[2] = uint32(fragmentKey);
        key.aWords[3] = uint32(fragmentKey >> 32);
        return key;
    }
    [[nodiscard]] static uint64 VertexKeyOf(const uint128& key) { return uint64(key.aWords[1]) << 32 | key.aWords[0]; }
    [[nodiscard]] static uint64 FragmentKeyOf(const uint128& key) { return uint64(key.aWords[3]) << 32 | key.aWords[2]; }

    GFXDevice::VertexProgramDescriptor oVertexDescriptor = {};
    GFXDevice::FragmentProgramDescriptor oFragmentDescriptor = {};
    // The generic keys last packed and what they were packed from: a pass described as the one before
    // packs nothing. Keys are pure functions of the descriptors and the two program capabilities.
    struct PackedKeys
    {
        GFXDevice::VertexProgramDescriptor oVertexDescriptor;
        GFXDevice::FragmentProgramDescriptor oFragmentDescriptor;
        bool bVertexPrograms;
        bool bFragmentPrograms;
        uint64 iVertexKey;
        uint64 iFragmentKey;
    };
    PackedKeys oPackedKeys = {};
    bool bPackedKeysKnown = false;
    // What a descriptor build reads besides the pass inputs: one capability, the two switches and the
    // leading sharp lights of two lists. No padding, so that it compares byte for byte.
    struct BuildContext
    {
        uint32 iTextureUnits;
        uint8 iSharpPointLights;
        uint8 iSharpUnshadedLights;
        bool bVertexPrograms;
        bool bFragmentPrograms;
    };
    // The descriptor last built with everything it was built from: the same again is given the same
    // result unbuilt. A build reads nothing of the descriptor it writes (the vertex build leaves the
    // texture stage fields as they are, the fragment build writes every field). For the fragment
    // descriptor `oVertex` is the vertex descriptor it read.
    template <typename Descriptor>
    struct Build
    {
        GFXProgramDescriptorInputs oInputs;
        BuildContext oContext;
        GFXDevice::VertexProgramDescriptor oVertex;
        Descriptor oAfter;
        bool bSkinningNeeded;
        bool bSkinningOnGPU;
        bool bKnown;
    };
    // The pass's inputs as its vertex step filled them, for its material step, and what the vertex
    // build worked out of them for both builds.
    GFXProgramDescriptorInputs oPassInputs;
    BuildContext oPassContext = {};
    Build<GFXDevice::VertexProgramDescriptor> oVertexBuild = {};
    Build<GFXDevice::FragmentProgramDescriptor> oFragmentBuild = {};
    // The fixed pipeline's stand-in for the fragment program, as the last pass combined.
    GFXCombinerPlan::Memo oCombinerPlan = {};
    IntegerHashTable64<VertexProgram, kMemoryTagShaders> aVertexPrograms[kFamilies];
    IntegerHashTable64<FragmentProgram, kMemoryTagShaders> aFragmentPrograms[kFamilies];
    IntegerHashTable128<LinkedProgram, kMemoryTagShaders> aLinkedPrograms[kFamilies];
    VertexProgram oCurrentVertexProgram = {};
    FragmentProgram oCurrentFragmentProgram = {};
    // The pair set up last and what it was set up from: a pass asking again for it is given it without
    // the three look-ups. The entry's address holds only while no table changes, so every change of a
    // table forgets it.
    struct LastPair
    {
        uint64 iVertexKey;
        uint64 iFragmentKey;
        uint32 iFamily;
        uint32 iBackend;
        bool bVertexSwitch;
        bool bFragmentSwitch;
        bool bProgramsSupported;
        bool bProgramBinaries;
        bool bVertexSet;
        bool bFragmentSet;
        const LinkedProgram* pLinked;
        VertexProgram oVertex;
        FragmentProgram oFragment;
    };
    LastPair oLastPair = {};
    bool bLastPairKnown = false;
    void NoteTablesEdited() { bLastPairKnown = false; }
    // Whether a cache holding `count` entries takes one more; the first refusal until the caches are
    // emptied is logged.
    bool HasRoom(uint32 count);
    bool bFullLogged = false;
    // The formats the driver takes program binaries in; a stored binary of another is never handed to it.
    Array<uint32, kMemoryTagShaders> aBinaryFormats;
};
}
