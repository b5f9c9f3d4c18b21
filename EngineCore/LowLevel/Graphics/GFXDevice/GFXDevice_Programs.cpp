/*
 * Turns the state of a draw into a bound program pair. The inputs become a vertex and a fragment
 * descriptor, these are packed into two 64-bit keys, and the keys find the pair in
 * GFXProgramCaches or have the back end make it. For each pass the vertex build must run before
 * the fragment build, which reads the context and the vertex descriptor it leaves behind. Repeated
 * work is skipped at three points by remembering the last builds, the last packed keys and the
 * last pair. A pair that fails is stored under a marker name, so later draws skip it cheaply.
 */
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceLog.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXProgramCaches.h"

#include <cstddef>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
using Caches = GFXProgramCaches;
constexpr uint32 kGeneric = GFXProgramKeys::kKindGeneric;
constexpr uint32 kSpecial = GFXProgramKeys::kKindSpecial;

// The stage's cache entry after creating it when absent; null when it cannot be used.
template <typename Table, typename Create>
auto* FindOrCreate(Table& table, uint64 key, bool special, Create create)
{
    // The table is asked again after a creation because the create call reports only success, not
    // the entry. The pointer is into the table, so callers copy what they need to keep.
    auto* entry = table.Get(key);
    if (!entry && create(key))
        entry = table.Get(key);
    // A generic entry named 0 is a shader that another back end left unmade.
    return entry && entry->iName != Caches::kFailedName && (special || entry->iName != 0) ? entry : nullptr;
}

// Whether `build` was made from these very bytes; if not, it takes them and is to be built again.
template <typename Memo>
bool RecallBuild(Memo& build, const GFXProgramDescriptorInputs& inputs, const Caches::BuildContext& context, const GFXDevice::VertexProgramDescriptor& vertex)
{
    // Pointers inside the inputs are compared as addresses, so a change in what they point to does
    // not show here. The context carries the sharp light counts for that reason: they differ even
    // when the light arrays stay at the same address.
    const bool same = build.bKnown && std::memcmp(&build.oInputs, &inputs, sizeof inputs) == 0 &&
                      std::memcmp(&build.oContext, &context, sizeof context) == 0 && std::memcmp(&build.oVertex, &vertex, sizeof vertex) == 0;
    if (same)
        return true;
    // Copied as raw bytes, padding included, so that the next memcmp of an unchanged input can
    // match.
    std::memcpy(&build.oInputs, &inputs, sizeof inputs);
    std::memcpy(&build.oContext, &context, sizeof context);
    std::memcpy(&build.oVertex, &vertex, sizeof vertex);
    // The memo stays unknown until the caller has stored the new result and sets the flag again; a
    // hit before that would hand out the old result for the new inputs.
    build.bKnown = false;
    return false;
}

// Makes `linked` the context's program, or none; whether there is one.
bool BindLinkedProgram(GFXDeviceContext* context, const GFXDevice::LinkedProgram* linked)
{
    // Without a context nothing is bound, yet the result still tells whether a pair exists.
    // Clearing passes program 0 and null location tables, so none of the previous pair's locations
    // stay in use.
    if (context)
        context->SetProgram(linked ? linked->iProgram : 0, linked ? linked->aVertexUniformLocations : nullptr,
                            linked ? linked->aFragmentUniformLocations : nullptr, linked ? linked->aSamplerLocations : nullptr);
    return linked != nullptr;
}

// What a build reads of the capabilities, switches and lights.
Caches::BuildContext BuildContextOf(const GFXProgramDescriptorInputs& inputs, uint32 textureUnits, bool vertexPrograms, bool fragmentPrograms)
{
    Caches::BuildContext context;
    context.iTextureUnits = textureUnits;
    // A null light array counts as no lights, whatever its count field says.
    context.iSharpPointLights = inputs.pPointLights ? GFXProgramKeys::CountSharpLights(inputs.pPointLights, inputs.iPointLightCount) : 0;
    context.iSharpUnshadedLights = inputs.pUnshadedLights ? GFXProgramKeys::CountSharpLights(inputs.pUnshadedLights, inputs.iUnshadedLightCount) : 0;
    context.bVertexPrograms = vertexPrograms;
    context.bFragmentPrograms = fragmentPrograms;
    return context;
}
}

const GFXDevice::VertexProgramDescriptor& GFXDevice::GetVertexProgramDescriptor() const { return pProgramCaches->oVertexDescriptor; }
// Edits need no notice to the memos, because SetupGenericProgram compares the bytes. Only the
// texture stage fields outlast the next vertex build, which writes over everything in front of
// them.
GFXDevice::VertexProgramDescriptor& GFXDevice::EditVertexProgramDescriptor() { return pProgramCaches->oVertexDescriptor; }
const GFXDevice::FragmentProgramDescriptor& GFXDevice::GetFragmentProgramDescriptor() const { return pProgramCaches->oFragmentDescriptor; }

bool GFXDevice::BuildVertexProgramDescriptor(const GFXProgramDescriptorInputs& inputs)
{
    Caches& caches = *pProgramCaches;
    auto& build = caches.oVertexBuild;
    VertexProgramDescriptor& out = caches.oVertexDescriptor;
    // Worked out on every call, even when the build is then recalled, because the fragment build
    // of the pass compares against it.
    caches.oPassContext = BuildContextOf(inputs, oCaps.iMaxTextureUnits, aProgramSwitches[0], aProgramSwitches[1]);
    // The vertex build reads no vertex descriptor: a zero one stands in for it.
    static constexpr VertexProgramDescriptor kNoVertex = {};
    if (!RecallBuild(build, inputs, caches.oPassContext, kNoVertex))
    {
        GFXProgramKeys::Skinning skinning = {};
        GFXProgramKeys::BuildVertexDescriptor(inputs, oCaps, aProgramSwitches[0], aProgramSwitches[1], out, skinning);
        // The skinning results are kept beside the descriptor, so a recalled build can restore the
        // device's flags as well.
        std::memcpy(&build.oAfter, &out, sizeof out);
        build.bSkinningNeeded = skinning.bNeeded;
        build.bSkinningOnGPU = skinning.bOnGPU;
        build.bKnown = true;
    }
    // The texture stage fields are not the build's: they stay as the pass left them.
    static_assert(offsetof(VertexProgramDescriptor, aTexMatrix) + sizeof out.aTexMatrix == sizeof out, "the stage fields end the descriptor");
    // On a hit this brings back the built fields; after a fresh build it copies them onto
    // themselves. It stops at aTexGenMode, and the assertion above ensures that nothing but stage
    // fields follows, so a new field placed after them would break the build rather than be
    // silently left out.
    std::memcpy(&out, &build.oAfter, offsetof(VertexProgramDescriptor, aTexGenMode));
    bSkinningNeeded = build.bSkinningNeeded;
    bSkinningOnGPU = build.bSkinningOnGPU;
    return true;
}

bool GFXDevice::BuildFragmentProgramDescriptor(const GFXProgramDescriptorInputs& inputs)
{
    Caches& caches = *pProgramCaches;
    auto& build = caches.oFragmentBuild;
    FragmentProgramDescriptor& out = caches.oFragmentDescriptor;
    // The vertex build of the pass worked out the context from the same inputs.
    if (!RecallBuild(build, inputs, caches.oPassContext, caches.oVertexDescriptor))
    {
        // The vertex descriptor is an input here and part of the memo, so a change in its texture
        // stage fields alone also causes a fragment rebuild.
        GFXProgramKeys::BuildFragmentDescriptor(inputs, oCaps, aProgramSwitches[1], caches.oVertexDescriptor, out);
        std::memcpy(&build.oAfter, &out, sizeof out);
        build.bKnown = true;
    }
    // Unlike the vertex descriptor, this one is restored whole, which undoes whatever was changed
    // in it since the build.
    std::memcpy(&out, &build.oAfter, sizeof out);
    return true;
}

uint64 GFXDevice::ComputeGenericVertexProgramKey(const VertexProgramDescriptor& descriptor) const
{
    // Without the capability every descriptor gets key 0, so they all share one key for this
    // stage.
    return oCaps.bVertexPrograms ? GFXProgramKeys::PackVertexKey(descriptor) : 0;
}

uint64 GFXDevice::ComputeGenericFragmentProgramKey(const FragmentProgramDescriptor& descriptor) const
{
    return oCaps.bFragmentPrograms ? GFXProgramKeys::PackFragmentKey(descriptor) : 0;
}

bool GFXDevice::IsProgramKeySupported(uint8 kind, uint8 programType, uint32 keyLow, uint32 keyHigh) const
{
    return GFXProgramKeys::IsKeySupported(oCaps, kind, programType, keyLow, keyHigh);
}

bool GFXDevice::SetupGenericProgram()
{
    Caches& caches = *pProgramCaches;
    Caches::PackedKeys& packed = caches.oPackedKeys;
    // Compared byte for byte: equal bytes are equal descriptors, and a difference only in padding or in
    // the sign of a zero merely packs the keys again.
    const bool same = caches.bPackedKeysKnown && packed.bVertexPrograms == oCaps.bVertexPrograms && packed.bFragmentPrograms == oCaps.bFragmentPrograms &&
                      std::memcmp(&packed.oVertexDescriptor, &caches.oVertexDescriptor, sizeof packed.oVertexDescriptor) == 0 &&
                      std::memcmp(&packed.oFragmentDescriptor, &caches.oFragmentDescriptor, sizeof packed.oFragmentDescriptor) == 0;
    if (!same)
    {
        // The capabilities are remembered with the descriptors because they decide whether a key
        // is packed or 0: a switched capability must not reuse the old keys.
        std::memcpy(&packed.oVertexDescriptor, &caches.oVertexDescriptor, sizeof packed.oVertexDescriptor);
        std::memcpy(&packed.oFragmentDescriptor, &caches.oFragmentDescriptor, sizeof packed.oFragmentDescriptor);
        packed.bVertexPrograms = oCaps.bVertexPrograms;
        packed.bFragmentPrograms = oCaps.bFragmentPrograms;
        packed.iVertexKey = ComputeGenericVertexProgramKey(caches.oVertexDescriptor);
        packed.iFragmentKey = ComputeGenericFragmentProgramKey(caches.oFragmentDescriptor);
        caches.bPackedKeysKnown = true;
    }
    // A shadow caster's programs are of their own family: its keys are generic ones.
    if (caches.oVertexDescriptor.bShadowCaster)
        return SetupProgramPair(GFXProgramKeys::kKindCaster, packed.iVertexKey, packed.iFragmentKey);
    return SetupGenericProgramPair(packed.iVertexKey, packed.iFragmentKey);
}

bool GFXDevice::SetupProgramFromDescriptor(uint8 kind, const uint32 keys[4])
{
    // The kind becomes the index of the family's tables, so it is bounded before it goes any
    // further.
    if (!oCaps.bProgramsSupported || kind > kSpecial)
        return false;
    // The first two words form the vertex key and the last two the fragment key.
    return SetupProgramPair(kind, GFXProgramKeys::Join(keys[0], keys[1]), GFXProgramKeys::Join(keys[2], keys[3]));
}

bool GFXDevice::SetupGenericProgramPair(uint64 vertexKey, uint64 fragmentKey) { return SetupProgramPair(kGeneric, vertexKey, fragmentKey); }
bool GFXDevice::SetupSpecialProgram(uint64 vertexKey, uint64 fragmentKey) { return SetupProgramPair(kSpecial, vertexKey, fragmentKey); }

bool GFXDevice::SetupSpecialPrograms(uint32 vertexProgram, uint32 fragmentProgram)
{
    // On the fixed pipeline there is nothing to set up and the call succeeds. Otherwise the 32-bit
    // numbers are widened to keys, so their upper halves are zero.
    return oCaps.bFixedFunctionPipeline || SetupSpecialProgram(vertexProgram, fragmentProgram);
}

bool GFXDevice::SetupProgramPair(uint32 family, uint64 vertexKey, uint64 fragmentKey)
{
    // Looked up on each call, as even a remembered pair has to be bound again: another program may
    // have been set on the context since.
    GFXDeviceContext* context = GetCurrentContext();
    Caches& caches = *pProgramCaches;
    Caches::LastPair& last = caches.oLastPair;
    const bool vertexSwitch = aProgramSwitches[0], fragmentSwitch = aProgramSwitches[1];
    // Checked before anything else is set up: most passes ask again for the pair of the pass before.
    if (caches.bLastPairKnown && last.iVertexKey == vertexKey && last.iFragmentKey == fragmentKey && last.iFamily == family &&
        last.iBackend == GetBackendType() && last.bVertexSwitch == vertexSwitch && last.bFragmentSwitch == fragmentSwitch &&
        last.bProgramsSupported == oCaps.bProgramsSupported && last.bProgramBinaries == oCaps.bProgramBinaries)
    {
        // The flags tell whether the remembered set-up looked up that stage. If it did not, as
        // with a pair found by its binary, the current program is left as it is, just as the full
        // path would leave it.
        if (last.bVertexSet)
            caches.oCurrentVertexProgram = last.oVertex;
        if (last.bFragmentSet)
            caches.oCurrentFragmentProgram = last.oFragment;
        return BindLinkedProgram(context, last.pLinked);
    }
    return FindOrMakeProgramPair(family, vertexKey, fragmentKey);
}

// Out of line: inlined, its set-up would be paid by every pass that finds its pair at once.
[[gnu::noinline]] bool GFXDevice::FindOrMakeProgramPair(uint32 family, uint64 vertexKey, uint64 fragmentKey)
{
    GFXDeviceContext* context = GetCurrentContext();
    Caches& caches = *pProgramCaches;
    Caches::LastPair& last = caches.oLastPair;
    const bool vertexSwitch = aProgramSwitches[0], fragmentSwitch = aProgramSwitches[1];
    const bool special = family == kSpecial;
    const auto bind = [context](const LinkedProgram* linked) { return BindLinkedProgram(context, linked); };
    // Both stage keys go into one 128-bit key, so a shader can be part of many pairs while each
    // pair has a single entry in its family.
    const uint128 linkedKey = Caches::MakeLinkedKey(vertexKey, fragmentKey);
    auto& linkedPrograms = caches.aLinkedPrograms[family];
    // Remembers a pair found or made, with what the look-ups left current, for the passes after.
    const auto remember = [&](const LinkedProgram* found, bool vertexSet, bool fragmentSet)
    {
        // The values follow the field order of LastPair, and neighbours of the same type would
        // swap without an error. Only pairs that exist get here, so a failed pair takes the table
        // look-up each time instead.
        last = {vertexKey, fragmentKey, family, GetBackendType(), vertexSwitch, fragmentSwitch, oCaps.bProgramsSupported, oCaps.bProgramBinaries,
                vertexSet, fragmentSet, found, caches.oCurrentVertexProgram, caches.oCurrentFragmentProgram};
        caches.bLastPairKnown = true;
        return bind(found);
    };
    // A pair that could not be made is not tried again: its draws are skipped quietly.
    const LinkedProgram* linked = linkedPrograms.Get(linkedKey);
    if (linked && linked->iProgram == Caches::kFailedName)
        return bind(nullptr);
    // With binaries the pair is asked for first, so that a stored one spares compiling its shaders.
    if (oCaps.bProgramsSupported && oCaps.bProgramBinaries)
    {
        // If neither the table nor the back end has the pair, control falls through to the shader
        // look-ups below, and the link is tried again once they exist.
        if (!linked && LinkProgramPair(family, linkedKey))
            linked = linkedPrograms.Get(linkedKey);
        if (linked)
            return remember(linked, false, false);
    }

    const auto fail = [&]
    {
        // Without a back end nothing is recorded as failed, so the pair can still be made once
        // there is one.
        if (!HasProgramBackend())
            return false;
        // A full cache was logged once; its refusals are not logged again with every draw.
        if (!caches.HasRoom(linkedPrograms.GetCount()))
            return bind(nullptr);
        LinkedProgram failed;
        failed.iProgram = Caches::kFailedName;
        // The remembered pair points into the table that is about to grow, so the edit is
        // announced first.
        caches.NoteTablesEdited();
        linkedPrograms.Add(linkedKey, failed);
        // The fragment key is printed before the vertex key, each with its high word first: a key
        // of 0x100000002 reads 0x0000000100000002.
        Log::WarningF(LogCategory::kRendering, "Could not set up %s program pair : 0x%08x%08x - 0x%08x%08x, its draws are skipped",
                      GFXProgramKeys::GetKindName(family), GFXProgramKeys::High(fragmentKey), GFXProgramKeys::Low(fragmentKey),
                      GFXProgramKeys::High(vertexKey), GFXProgramKeys::Low(vertexKey));
        return bind(nullptr);
    };
    // Binds the family and the stage, leaving a function of the key alone, which is what
    // FindOrCreate calls.
    const auto creator = [this, family](uint8 type) { return [this, family, type](uint64 key) { return CheckCreateProgram(family, type, key); }; };
    // Special pairs use both stages whatever the switches say; for the other families a stage that
    // is switched off is neither looked up nor changed.
    if (special || aProgramSwitches[0])
    {
        const VertexProgram* vertex = FindOrCreate(caches.aVertexPrograms[family], vertexKey, special, creator(GFXProgramKeys::kTypeVertex));
        // Set before the failure check, so that a missing shader leaves an empty current program
        // and not the one of an earlier pass.
        caches.oCurrentVertexProgram = vertex ? *vertex : VertexProgram{};
        if (!vertex)
            return fail();
    }
    if (special || aProgramSwitches[1])
    {
        const FragmentProgram* fragment = FindOrCreate(caches.aFragmentPrograms[family], fragmentKey, special, creator(GFXProgramKeys::kTypeFragment));
        caches.oCurrentFragmentProgram = fragment ? *fragment : FragmentProgram{};
        if (!fragment)
            return fail();
    }
    // With no linked programs the separate stages are all there is. The pair is not remembered, so
    // the next pass looks its stages up again.
    if (!oCaps.bProgramsSupported)
        return true;
    // The stored binary was asked for above: a damaged one is read and reported once.
    const bool binaryTried = oCaps.bProgramBinaries;
    // The last argument is false just when LinkProgramPair has already passed true for this pair
    // above.
    if (!linked && HasProgramBackend() && pBackend->pfnLinkProgramPair(*this, family, linkedKey, !binaryTried))
        linked = linkedPrograms.Get(linkedKey);
    // The two flags repeat the conditions under which the stages were looked up, so a later hit
    // restores exactly the programs set here. They must change together with those conditions.
    return linked && linked->iProgram != Caches::kFailedName ? remember(linked, special || vertexSwitch, special || fragmentSwitch) : fail();
}

bool GFXDevice::CheckCreateProgram(uint32 family, uint8 programType, uint64 key)
{
    if (!IsProgramKeySupported(uint8(family), programType, GFXProgramKeys::Low(key), GFXProgramKeys::High(key)) || !HasProgramBackend())
        return false;
    Caches& caches = *pProgramCaches;
    // Any type other than fragment is counted against the vertex table.
    const uint32 count = programType == GFXProgramKeys::kTypeFragment ? caches.aFragmentPrograms[family].GetCount() : caches.aVertexPrograms[family].GetCount();
    const bool present = programType == GFXProgramKeys::kTypeFragment ? caches.aFragmentPrograms[family].Contains(key) : caches.aVertexPrograms[family].Contains(key);
    // Room matters only for a new key. One already in the table adds no entry, so it goes to the
    // back end even when the table is full.
    if (!present && !caches.HasRoom(count))
        return false;
    return pBackend->pfnCreateProgram(*this, family, programType, key);
}

bool GFXDevice::CheckCreateGenericVertexProgram(uint64 key) { return CheckCreateProgram(kGeneric, GFXProgramKeys::kTypeVertex, key); }
bool GFXDevice::CheckCreateSpecialVertexProgram(uint64 key) { return CheckCreateProgram(kSpecial, GFXProgramKeys::kTypeVertex, key); }
bool GFXDevice::CheckCreateGenericFragmentProgram(uint64 key) { return CheckCreateProgram(kGeneric, GFXProgramKeys::kTypeFragment, key); }
bool GFXDevice::CheckCreateSpecialFragmentProgram(uint64 key) { return CheckCreateProgram(kSpecial, GFXProgramKeys::kTypeFragment, key); }

bool GFXDevice::LinkProgramPair(uint32 family, const uint128& linkedKey)
{
    // Passes true for the last argument, so the back end may use a stored binary. Both the first
    // attempt of FindOrMakeProgramPair and the reload in DestroyAllShaders come through here.
    return family < GFXProgramCaches::kFamilies && HasProgramBackend() && pBackend->pfnLinkProgramPair(*this, family, linkedKey, true);
}

bool GFXDevice::SaveLinkedProgramBinary(const uint128& linkedKey, uint32 program, uint32 family)
{
    return HasProgramBackend() && pBackend->pfnSaveLinkedProgramBinary(*this, linkedKey, program, family);
}

uint32 GFXDevice::LoadLinkedProgramBinary(const uint128& linkedKey, uint32 family)
{
    // The 0 returned without a back end is never the name of an OpenGL program, so callers can
    // read it as nothing loaded.
    return HasProgramBackend() ? pBackend->pfnLoadLinkedProgramBinary(*this, linkedKey, family) : 0;
}
}
