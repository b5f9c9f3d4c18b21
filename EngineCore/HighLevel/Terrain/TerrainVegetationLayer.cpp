/*
 * Loads, saves and edits a layer that spreads one texture or model over listed terrain chunks.
 * Load takes the fixed fields, the parameters its version holds, the resource name, the chunks
 * with their masks and last the layer's name; Save writes the same sequence with all parameters
 * and the name. The chunk list and the mask table both go by chunk index, so RemoveChunk has to
 * renumber the two together. The destructor releases whichever resource was obtained.
 */
#include "EngineCore/HighLevel/Terrain/TerrainVegetationLayer.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectRecord.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Terrain/TerrainStreamReader.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Each parameter's default and the first record version that holds it, in number order.
struct Parameter
{
    float fDefault;
    uint8 iFirstVersion;
};

// Entries stand in stream order, and their versions do not rise along it: a version 20 record
// holds parameters 1 to 4 and 12 to 15, eight floats in all.
constexpr Parameter kParameters[TerrainVegetationLayer::kParameterCount] = {
    {0.0f, 0},  {0.5f, 0},  {0.0f, 2},      {1.0f, 2},     {0.0f, 21}, {0.0f, 21}, {1.0f, 37}, {-10000.0f, 29},
    {10000.0f, 29}, {0.0f, 29}, {0.0f, 29}, {0.2f, 3}, {1.0f, 3},  {0.0f, 20}, {0.0f, 20}, {0.7f, 33}};
// Masks follow their chunk index from this version on; the layer's name from the next.
constexpr uint8 kVersionMasks = 27;
constexpr uint8 kVersionName = 36;
// Chunk indices are 16 bits in the stream.
constexpr uint32 kChunkIndexCount = 0x10000;
}

TerrainVegetationLayer::TerrainVegetationLayer()
{
    for (uint32 i = 0; i < kParameterCount; ++i)
        aParameters[i] = kParameters[i].fDefault;
}

TerrainVegetationLayer::~TerrainVegetationLayer()
{
    if (pTexture)
        pTexture->Release();
    if (pObjectModel)
        pObjectModel->Release();
}

void TerrainVegetationLayer::LoadResource(const String& name)
{
    if (name.IsEmpty())
        return;
    Kernel* kernel = Kernel::GetInstance();
    String path(kernel->GetResourcePathPrefix());
    path += name;
    // The kind must be known before this runs, as it decides which factory is asked and which
    // pointer is filled.
    if (iKind == kKindTexture)
    {
        ResourceFactory* factory = kernel->GetResourceFactory();
        pTexture = factory ? static_cast<GFXTexture*>(factory->GetResource(GFXTexture::kResourceType, path, String(), false)) : nullptr;
    }
    else if (ObjectModelFactory* factory = kernel->GetObjectModelFactory())
        pObjectModel = factory->GetObjectModel(path, String());
}

bool TerrainVegetationLayer::GetInstanceRadius(float& radius) const
{
    if (iKind == kKindTexture)
    {
        // A size of 3 by 4 gives 5.
        radius = std::sqrt(vSize.x * vSize.x + vSize.y * vSize.y);
        return true;
    }
    // When a link of this chain is missing, `radius` is left untouched, so callers must test the
    // result before using it.
    const Object* object = pObjectModel ? pObjectModel->GetTemplateObject() : nullptr;
    const ObjectShapeAttributes* shape = object ? object->GetShapeAttributes() : nullptr;
    const GFXMesh* mesh = shape ? shape->GetMesh() : nullptr;
    if (mesh)
        radius = mesh->GetSphereRadius();
    return mesh;
}

bool TerrainVegetationLayer::Load(TerrainStreamReader& reader)
{
    const uint8 version = reader.GetVersion();
    if (!reader.Read(iKind) || !reader.Read(iFlags) || !reader.Read(iColor) || !reader.Read(vSize) || !reader.Read(fViewDistance))
        return false;
    // An older record lacks the newer values and keeps their defaults; reading one anyway would
    // take the bytes of the next field.
    for (uint32 i = 0; i < kParameterCount; ++i)
        if (version >= kParameters[i].iFirstVersion && !reader.Read(aParameters[i]))
            return false;
    // Other kinds have no name in the stream, a rule Save follows as well.
    if (iKind == kKindTexture || iKind == kKindModel)
    {
        String name;
        if (!reader.ReadString(name))
            return false;
        LoadResource(name);
    }
    if (!LoadChunks(reader))
        return false;
    return version < kVersionName || reader.ReadString(sName);
}

bool TerrainVegetationLayer::LoadChunks(TerrainStreamReader& reader)
{
    uint16 count = 0;
    const bool masks = reader.GetVersion() >= kVersionMasks;
    // Tested before Reserve, so that a count alone cannot cause a large allocation: with masks, a
    // count of 1000 is refused when fewer than 3000 bytes are left.
    if (!reader.Read(count) || !reader.Holds(count, masks ? 3 : 2) || !aChunks.Reserve(count))
        return false;
    for (uint32 i = 0; i < count; ++i)
    {
        uint16 chunk = 0;
        if (!reader.Read(chunk))
            return false;
        aChunks.Add(chunk);
        // A record from before masks still gets an entry here, of size 0, which means full
        // coverage.
        if (oMasks.AddEmpty(chunk) && masks)
            oMasks.Get(chunk)->Load(reader);
    }
    return true;
}

bool TerrainVegetationLayer::Save(File& file)
{
    file << iKind << iFlags << iColor << vSize << fViewDistance;
    for (float parameter : aParameters)
        file << parameter;
    if (iKind == kKindTexture || iKind == kKindModel)
    {
        const Resource* resource = iKind == kKindTexture ? static_cast<const Resource*>(pTexture) : nullptr;
        String name = resource ? resource->GetName() : (pObjectModel ? pObjectModel->GetName() : String());
        ObjectRecord::StripImportPrefix(name);
        file << name;
    }
    file << uint16(aChunks.GetCount());
    // A chunk listed again carries no mask record: reading adds its mask once.
    Array<uint8, kMemoryTagTerrain> written;
    // One bit for each possible index, 8192 bytes in all: chunk 19 is bit 3 of byte 2.
    written.AddEmpty(kChunkIndexCount / 8);
    for (uint32 chunk : aChunks)
    {
        file << uint16(chunk);
        const uint16 index = uint16(chunk);
        if (written.GetCount() && (written[index / 8] & (1u << (index % 8))))
            continue;
        if (written.GetCount())
            written[index / 8] |= uint8(1u << (index % 8));
        // A chunk without a mask still needs a size byte of 0, since LoadChunks expects a mask
        // after the index.
        if (TerrainMaskMap* mask = oMasks.Get(chunk))
            mask->Save(file);
        else
            file << uint8(0);
    }
    file << sName;
    return true;
}

void TerrainVegetationLayer::RemoveChunk(uint32 chunk)
{
    // Goes backwards so that a removal does not disturb the entries still to be visited. Removing
    // chunk 5 from 3, 5 and 7 leaves 3 and 6.
    for (uint32 i = aChunks.GetCount(); i-- > 0;)
        if (aChunks[i] == chunk)
            aChunks.RemoveAt(i);
        else if (aChunks[i] > chunk)
            --aChunks[i];
    // The masks need the same renumbering, or the chunk that is now 6 would be looked up under its
    // old index 7.
    oMasks.RemoveAndRenumber(chunk);
}

bool TerrainVegetationLayer::SearchReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool loadedOnly) const
{
    if (iKind == kKindModel)
        return pObjectModel && pObjectModel->SearchReferencedResources(kind, refs, loadedOnly);
    return iKind == kKindTexture && pTexture && ResourceSupport::AppendResource(*pTexture, GFXTexture::kResourceType, kind, refs, loadedOnly);
}
}
