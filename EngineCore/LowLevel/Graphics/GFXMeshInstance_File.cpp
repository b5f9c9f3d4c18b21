/*
 * Reads and writes a mesh instance as a block inside a larger file, whose version decides which
 * parts are present. Load takes options, mesh, materials, vertex colours and lightmap coordinates
 * in that order, and each stage relies on the earlier ones: colours are checked against the mesh,
 * and the upgrade of old baked lighting needs both materials and colours. Save writes the newest
 * layout in the same order, so the two must change together. Missing resources are logged and left
 * as null entries, so that list positions keep matching mesh subsets.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
// Tag ahead of each list entry: this value means data follows. The loaders treat any other value
// as an empty entry.
constexpr uint8 kEntryPresent = 255;
constexpr uint8 kEntryEmpty = 0;
// Options older blocks keep.
constexpr uint32 kOldOptions = 0x2 | 0x10;

// Versions of the enclosing file from which a part of the block is present.
constexpr uint8 kVersionOptions = 2;
constexpr uint8 kVersionSections = 4;
constexpr uint8 kVersionMesh = 5;
constexpr uint8 kVersionFloatOpacity = 9;
constexpr uint8 kVersionByteOpacity = 11;
constexpr uint8 kVersionOneSkippedByte = 14;
constexpr uint8 kVersionLightmaps = 23;

// The end of the section just begun, held to the bytes present.
uint64 SectionEnd(const File& file)
{
    // The sum is made in 64 bits so that a huge stored size cannot wrap round. With the cursor at
    // 100, a size of 1000 and 600 bytes of data, the result is 600.
    const uint64 end = uint64(file.GetCursor()) + file.GetCurrentSectionSize();
    return end < file.GetDataSize() ? end : file.GetDataSize();
}
}

// Starts from a released instance and returns true even if parts were discarded, which shows only
// in the log. Each version test must consume exactly the bytes that version stored, or all later
// reads are shifted.
bool GFXMeshInstance::Load(File& file, uint8 version)
{
    ReleaseAll();
    if (version >= kVersionOptions)
    {
        file >> iOptions;
        if (version >= kVersionWholeOptions)
        {
            file >> iOpacity;
            if (version >= kVersionLightMask)
                file >> iLightMask;
            if (version >= kVersionProjectorMask)
                file >> iProjectorMask;
        }
        else
        {
            // Only bits 1 and 4 survive from older blocks, so stored options of 0x1F become 0x12.
            iOptions &= kOldOptions;
            if (version >= kVersionFloatOpacity && version < kVersionByteOpacity)
            {
                float opacity = 0.0f;
                float ignored = 0.0f;
                file >> opacity >> ignored;
                const float scaled = opacity * 255.0f;
                // The range is checked before the cast because converting an out-of-range float to
                // uint8 is undefined. An opacity of 0.5 gives 127.5 and is stored as 127; 1.2
                // gives 255 and negative values give 0.
                iOpacity = scaled > 0.0f ? (scaled < 255.0f ? uint8(scaled) : 255) : 0;
            }
            else if (version >= kVersionByteOpacity)
            {
                uint8 ignored = 0;
                file >> iOpacity;
                // Versions 11 to 13 carry two extra bytes after the opacity and version 14 carries
                // one; they are read only to move the cursor past them.
                for (uint32 i = version < kVersionOneSkippedByte ? 2 : (version == kVersionOneSkippedByte ? 1 : 0); i > 0; --i)
                    file >> ignored;
            }
        }
        if (version >= kVersionMesh)
            LoadMesh(file);
    }
    if (version >= kVersionSections)
        LoadMaterials(file);
    // Before version 4 the colour list has no section around it, so it is bounded by the file's
    // data instead.
    LoadBufferEntries(file, version >= kVersionSections, aVertexColors, kColorFormat, kStateVertexColors);
    if (version >= kVersionLightmaps)
        LoadBufferEntries(file, true, aLightmapUVs, kLightmapUVFormat, kStateLightmapUVs);
    // Version 23 already has lightmaps but still goes through the upgrade, hence the inclusive
    // test.
    if (version <= kVersionLightmaps)
        UpgradeBakedLighting();
    return true;
}

// If the name is empty or unknown the instance stays without a mesh and loading goes on; vertex
// colours are then accepted without a check against vertex counts.
void GFXMeshInstance::LoadMesh(File& file)
{
    file.BeginReadSection();
    String name;
    file >> name;
    file.EndReadSection();
    if (name.IsEmpty())
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a mesh instance with empty mesh name");
        return;
    }
    Resource* mesh = GFXMaterialMaps::FetchByName(GFXMesh::kResourceType, name);
    if (!mesh)
    {
        Log::Warning(LogCategory::kLoadSave, "Trying to load a mesh instance with unknown mesh name");
        return;
    }
    SetMesh(static_cast<GFXMesh*>(mesh));
    // Gives back the reference from FetchByName, as SetMesh has taken its own hold on the mesh.
    mesh->Release();
}

// Appends one entry per stored material. A name that is empty or cannot be found still takes up
// its place as null, so the materials after it stay with their subsets.
void GFXMeshInstance::LoadMaterials(File& file)
{
    file.BeginReadSection();
    const uint64 end = SectionEnd(file);
    uint32 count = 0;
    file >> count;
    // Each entry takes at least its tag byte.
    for (uint32 i = 0; i < count && file.GetCursor() < end && !file.HasReadPastEnd(); ++i)
    {
        uint8 tag = 0;
        file >> tag;
        GFXMaterial* material = nullptr;
        if (tag == kEntryPresent)
        {
            String name;
            file >> name;
            if (name.IsEmpty())
                Log::Warning(LogCategory::kLoadSave, "Null material name, discarding it.");
            else if (!(material = static_cast<GFXMaterial*>(GFXMaterialMaps::FetchByName(GFXMaterial::kResourceType, name))))
                Log::WarningF(LogCategory::kLoadSave, "Invalid material '%s', discarding it.", name.GetBuffer());
        }
        const uint32 index = aMaterials.GetCount();
        SetSubsetMaterial(index, material);
        if (material)
            material->Release();
        // If the list did not grow, later materials would land on the wrong subset, so reading
        // stops here.
        if (index >= aMaterials.GetCount())
            break;
    }
    file.EndReadSection();
}

// Serves both colours and lightmap coordinates; the expected format tells them apart and also
// selects the log messages and the extra checks for colours.
void GFXMeshInstance::LoadBufferEntries(File& file, bool section, Array<GFXVertexBuffer*, kMemoryTagMeshes>& array, uint8 format, uint8 state)
{
    const bool colors = format == kColorFormat;
    const char* meshName = pMesh ? pMesh->GetName().GetBuffer() : "";
    if (section)
        file.BeginReadSection();
    const uint64 end = section ? SectionEnd(file) : file.GetDataSize();
    uint32 count = 0;
    file >> count;
    // The stored count is not relied on alone. Each pass reads at least one byte, so a count in
    // the millions with 10 bytes left ends after at most 10 passes.
    for (uint32 i = 0; i < count && file.GetCursor() < end && !file.HasReadPastEnd(); ++i)
    {
        uint8 tag = 0;
        file >> tag;
        GFXVertexBuffer* buffer = nullptr;
        bool readable = true;
        if (tag == kEntryPresent)
        {
            buffer = GFXVertexBuffer::Allocate();
            // A buffer that loads but has another format is rejected too, since later code reads
            // fixed components from it.
            readable = buffer && buffer->Load(file, GFXBufferData::GetDefaultHost()) && buffer->GetFormat() == format;
            if (!readable)
            {
                if (colors)
                    Log::WarningF(LogCategory::kLoadSave, "Could not load mesh instance vertex colors (%s.msh)", meshName);
                else
                    Log::Warning(LogCategory::kLoadSave, "Could not load mesh instance lightmap UVs.");
                HoldReference(buffer, static_cast<GFXVertexBuffer*>(nullptr));
            }
        }
        if (buffer && colors && pMesh)
        {
            const GFXVertexBuffer* own = i < pMesh->GetSubsetCount() ? pMesh->GetSubset(i)->GetVertexBuffer() : nullptr;
            // For a mesh with 3 subsets, entry 3 and beyond are discarded, though a null is still
            // added for each.
            if (i >= pMesh->GetSubsetCount())
            {
                Log::WarningF(LogCategory::kLoadSave, "Invalid mesh instance vertex colors : discarded (%s.msh)", meshName);
                HoldReference(buffer, static_cast<GFXVertexBuffer*>(nullptr));
            }
            else if (own && own->GetVertexCount() != buffer->GetVertexCount())
            {
                Log::WarningF(LogCategory::kLoadSave, "Invalid mesh instance vertex colors : fixed (%s.msh)", meshName);
                // Makes the colour count equal to the vertex count, because CleanUpBakedLighting
                // removes colours whose count differs.
                buffer->Resize(own->GetVertexCount());
            }
        }
        if (array.Add(buffer) == kNotFound)
        {
            HoldReference(buffer, static_cast<GFXVertexBuffer*>(nullptr));
            break;
        }
        // After a block that could not be read, the rest of the list cannot be found.
        if (!readable)
            break;
    }
    if (count)
        iState |= state;
    if (section)
        file.EndReadSection();
}

// Older files do not record in the material that baked colours are in use, so this finds out from
// the colours themselves. The settings are changed on the material object, so they affect every
// instance that holds it.
void GFXMeshInstance::UpgradeBakedLighting()
{
    // A subset needs both a material and colours to be upgraded, so 5 materials and 3 colour
    // entries give 3 passes.
    const uint32 shared = aMaterials.GetCount() < aVertexColors.GetCount() ? aMaterials.GetCount() : aVertexColors.GetCount();
    for (uint32 i = 0; i < shared; ++i)
    {
        GFXMaterial* material = aMaterials[i];
        bool color = false, alpha = false;
        if (aVertexColors[i] && material && !(material->GetFlags() & GFXMaterial::kFlagDynamicLighting))
            aVertexColors[i]->ScanVertexColors(color, alpha);
        if (color)
        {
            material->SetFlagBit11(true);
            material->SetBlendingMode(1);
        }
    }
    // Has to come last, because it decides by the material settings just changed which colours to
    // keep.
    CleanUpBakedLighting();
}

// Saving also changes the instance: unused baked data is dropped, and entries beyond the mesh's
// subsets are removed. The version is not written here, so the enclosing file has to supply it to
// Load.
bool GFXMeshInstance::Save(File& file)
{
    CleanUpBakedLighting();
    file << iOptions << iOpacity << iLightMask << iProjectorMask;
    file.BeginWriteSection();
    // A missing or unnamed mesh is written as an empty name, which LoadMesh reports and skips.
    file << ((pMesh && (pMesh->GetStateFlags() & Resource::kStateNamed)) ? GFXMaterialMaps::GetNameForFile(pMesh) : String());
    file.EndWriteSection();

    const uint32 subsets = pMesh ? pMesh->GetSubsetCount() : 0;
    // Without a mesh the subset count is 0, and trimming to it would wipe the whole list, so the
    // materials are then kept as they are.
    if (pMesh)
        while (aMaterials.GetCount() > subsets)
        {
            // The entry is cleared first so its material is let go before the slot disappears.
            // With 4 materials and 2 subsets, entries 3 and 2 are removed in that order.
            SetSubsetMaterial(aMaterials.GetCount() - 1, nullptr);
            aMaterials.RemoveLast();
        }
    file.BeginWriteSection();
    file << aMaterials.GetCount();
    for (const GFXMaterial* material : aMaterials)
    {
        const String name = GFXMaterialMaps::GetNameForFile(material);
        if (name.IsEmpty())
            file << kEntryEmpty;
        else
            file << kEntryPresent << name;
    }
    file.EndWriteSection();
    // A failure in the colours stops here, and the lightmap section is then not written at all.
    return SaveBufferEntries(file, aVertexColors, subsets, "Could not save mesh instance vertex colors.") &&
           SaveBufferEntries(file, aLightmapUVs, subsets, "Could not save mesh instance lightmap UVs.");
}

// Writes the count, then a tag for each entry and the buffer's data where there is one, as
// LoadBufferEntries expects. The array is trimmed to the mesh's subsets beforehand, so that the
// count matches what follows.
bool GFXMeshInstance::SaveBufferEntries(File& file, Array<GFXVertexBuffer*, kMemoryTagMeshes>& array, uint32 subsets, const char* failure)
{
    if (pMesh)
        while (array.GetCount() > subsets)
        {
            ReleaseEntry(array, array.GetCount() - 1);
            array.RemoveLast();
        }
    file.BeginWriteSection();
    file << array.GetCount();
    bool saved = true;
    for (GFXVertexBuffer* buffer : array)
    {
        file << (buffer ? kEntryPresent : kEntryEmpty);
        if (buffer && !buffer->Save(file))
        {
            Log::Warning(LogCategory::kLoadSave, failure);
            saved = false;
            // The section is still closed after a failed entry, which keeps begin and end calls
            // paired.
            break;
        }
    }
    file.EndWriteSection();
    return saved;
}
}
