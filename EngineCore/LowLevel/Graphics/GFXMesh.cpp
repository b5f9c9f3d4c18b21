/*
 * Manages a mesh's subsets, bounding volumes and skeleton, and moves them to and from the mesh
 * file. The mesh owns its subsets and deletes them, while the skeleton is shared and held by
 * reference. SetSkeleton binds the joints of the subsets present at that moment, so Load and Copy
 * fill in the subsets first and set the skeleton last. The skeleton flag in iFlags follows
 * pSkeleton, and Save relies on this when it asks for the skeleton's name.
 */
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileBounds.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Quorin::EngineCore
{
namespace
{
// Versions from which the file holds the sphere, then the box.
constexpr uint8 kMeshVersionSphere = 3;
constexpr uint8 kMeshVersionBox = 9;
// Skinning past this many joints runs on the CPU.
constexpr uint32 kMeshMaxGPUJoints = 18;
// The smallest subset block: flags, primitive type and an old empty vertex block.
constexpr uint64 kMinSubsetSize = 4 + 4 + 4 + 1 + 1;
constexpr float kMeshFar = 9999999.0f;

}

bool GFXMesh::Create(Resource*& resource) { return ResourceSupport::Create<GFXMesh>(resource, "Not enough memory to allocate mesh."); }

GFXMesh::~GFXMesh()
{
    RemoveAllSubsets();
    SetSkeleton(nullptr);
}

GFXMeshSubset* GFXMesh::AddSubset()
{
    GFXMeshSubset* subset = QUORIN_NEW(GFXMeshSubset, kMemoryTagMeshes);
    // A subset the array could not take has no owner, so it is deleted here and the caller gets
    // null.
    if (subset && aSubsets.Add(subset) == kNotFound)
    {
        Memory::Delete(subset, kMemoryTagMeshes);
        subset = nullptr;
    }
    return subset;
}

void GFXMesh::RemoveSubset(uint32 position)
{
    if (position >= aSubsets.GetCount())
        return;
    Memory::Delete(aSubsets[position], kMemoryTagMeshes);
    aSubsets.RemoveAt(position);
}

void GFXMesh::RemoveAllSubsets()
{
    for (GFXMeshSubset* subset : aSubsets)
        Memory::Delete(subset, kMemoryTagMeshes);
    aSubsets.RemoveAll(true);
}

void GFXMesh::SetSkeleton(GFXSkeleton* skeleton)
{
    // Setting the same skeleton again does nothing, so subsets added since then stay unbound. To
    // bind them, set null first, as Copy does.
    if (skeleton == pSkeleton)
        return;
    HoldReference(pSkeleton, skeleton);
    iFlags = skeleton ? iFlags | kFlagSkeleton : iFlags & ~kFlagSkeleton;
    if (!skeleton)
        return;
    for (uint32 i = 0; i < aSubsets.GetCount(); ++i)
    {
        GFXMeshSubset* subset = aSubsets[i];
        subset->BindJoints(skeleton);
        // Only a notice, nothing is changed here: a skinned subset with 18 joints passes, one with
        // 19 is reported.
        if ((subset->GetFlags() & GFXMeshSubset::kFlagSkinned) && subset->GetJointInfos().GetCount() > kMeshMaxGPUJoints)
            Log::WarningF(LogCategory::kRendering, "Detected %d skeleton joints for subset %d of mesh '%s', skinning will be performed on the CPU",
                          int(subset->GetJointInfos().GetCount()), int(i), GetName().GetBuffer());
        uint32 first = 0;
        if (const uint32 unbound = subset->CountUnboundWeightedJoints(first))
            Log::WarningF(LogCategory::kRendering, "Mesh '%s' subset %u weights vertices to %u joints its skeleton '%s' lacks (first joint %u): those weights stay unskinned",
                          GetName().GetBuffer(), i, unbound, skeleton->GetName().GetBuffer(), first);
    }
}

void GFXMesh::UpdateBoundingVolumes()
{
    // The box starts inside out, its minimum above its maximum, so that the first merged box
    // replaces both corners. With no subsets it stays that way.
    oBox = Box(Vector3(kMeshFar, kMeshFar, kMeshFar), Vector3(-kMeshFar, -kMeshFar, -kMeshFar));
    // The sphere is centred on the origin, not on the box, so its radius is the largest distance
    // of a vertex from the origin: vertices at x = 10 and x = 12 give 12, not 1. It never falls
    // below 0.01.
    oSphereCenter = Vector3();
    fSphereRadius = 0.01f;
    for (GFXMeshSubset* subset : aSubsets)
    {
        subset->ComputeBoundingBox();
        oBox.Merge(subset->GetBoundingBox());
        const GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        if (!vertices || !vertices->HasComponent(GFXVertexBuffer::kPosition))
            continue;
        for (uint32 v = 0; v < vertices->GetVertexCount(); ++v)
        {
            const float distance = vertices->GetComponent<Vector3>(v, GFXVertexBuffer::kPosition)->GetLength();
            fSphereRadius = distance > fSphereRadius ? distance : fSphereRadius;
        }
    }
    SetModified(true, true);
}

void GFXMesh::UpdateBoundingVolumesFromSubsets()
{
    // Merges the boxes the subsets already have and reads no vertex, so they must be up to date.
    // The sphere is not fitted; it gets a fixed, very large radius.
    oBox = Box(Vector3(kMeshFar, kMeshFar, kMeshFar), Vector3(-kMeshFar, -kMeshFar, -kMeshFar));
    for (const GFXMeshSubset* subset : aSubsets)
        oBox.Merge(subset->GetBoundingBox());
    oSphereCenter = Vector3();
    fSphereRadius = 17320506.0f;
    SetModified(true, true);
}

bool GFXMesh::Copy(const GFXMesh* source)
{
    if (!source)
        return false;
    RemoveAllSubsets();
    // The flag is left out because the skeleton is not set yet; SetSkeleton below puts it back if
    // the source has one.
    iFlags = source->iFlags & ~kFlagSkeleton;
    oSphereCenter = source->oSphereCenter;
    fSphereRadius = source->fSphereRadius;
    oBox = source->oBox;
    for (const GFXMeshSubset* from : source->aSubsets)
        if (GFXMeshSubset* subset = AddSubset())
            subset->Copy(from);
    // Forces the joints to bind again, even to the skeleton this mesh had.
    SetSkeleton(nullptr);
    SetSkeleton(source->pSkeleton);
    return true;
}

uint32 GFXMesh::GetDataSize() const
{
    // Summed in 64 bits and capped at the end, so that a huge mesh reports the largest uint32 and
    // not a small wrapped number.
    uint64 size = Resource::GetDataSize();
    for (const GFXMeshSubset* subset : aSubsets)
        size += subset->GetDataSize();
    return size > 0xFFFFFFFF ? 0xFFFFFFFF : uint32(size);
}

uint32 GFXMesh::GetObjectSize() const { return Resource::GetObjectSize(); }

bool GFXMesh::CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const
{
    return pSkeleton && ResourceSupport::AppendResource(*pSkeleton, GFXSkeleton::kResourceType, kind, refs, onlyFlagged);
}

bool GFXMesh::Load()
{
    File file;
    uint8 version = 0;
    if (!OpenForLoadAndReadHeader(file, version, kVersion) || version > kVersion)
        return false;
    // Both come before iFlags is read: dropping a skeleton clears the skeleton flag, which would
    // wipe the bit just taken from the file.
    RemoveAllSubsets();
    SetSkeleton(nullptr);
    file >> iFlags;
    oSphereCenter = Vector3();
    fSphereRadius = 0.0f;
    oBox = Box();
    if (version >= kMeshVersionSphere)
        file >> oSphereCenter >> fSphereRadius;
    if (version >= kMeshVersionBox)
        file >> oBox.oMin >> oBox.oMax;
    uint32 count = 0;
    file >> count;
    // The count comes from the file, so it is held against the file's size before memory is
    // reserved for it: 1000 subsets need at least 14000 bytes. kMinSubsetSize is 64 bits wide,
    // which keeps the product from wrapping.
    bool intact = FileBounds::Holds(file, count * kMinSubsetSize, "Mesh subset table") && aSubsets.Reserve(count);
    for (uint32 i = 0; intact && i < count; ++i)
    {
        GFXMeshSubset* subset = AddSubset();
        if (!subset)
            break;
        const GFXMeshSubset::LoadResult result = subset->Load(file, version);
        // AddSubset appends, so the last position is the subset just tried. One that did not load
        // is dropped; reading goes on after it unless the result was kBroken.
        if (result != GFXMeshSubset::LoadResult::kLoaded)
            RemoveSubset(aSubsets.GetCount() - 1);
        intact = result != GFXMeshSubset::LoadResult::kBroken;
    }
    // Such a mesh keeps the subsets read so far, and Load still returns true.
    if (!intact)
        Log::WarningF(LogCategory::kLoadSave, "Mesh '%s' is cut short: %u of %u subsets read", GetName().GetBuffer(), aSubsets.GetCount(), count);
    // The skeleton flag follows the skeleton, which only an intact file names.
    const bool named = iFlags & kFlagSkeleton;
    iFlags &= ~kFlagSkeleton;
    if (named && intact)
        LoadSkeleton(file);
    file.Close();
    // Versions 3 to 8 hold a sphere but no box. Both are computed from the vertices, so the sphere
    // read above is replaced.
    if (version < kMeshVersionBox)
        UpdateBoundingVolumes();
    // Has to come after the update above, which leaves a mesh without subsets an inside-out box
    // and a radius of 0.01.
    if (!aSubsets.GetCount())
    {
        oSphereCenter = Vector3();
        fSphereRadius = 0.0f;
        oBox = Box();
    }
    if (version < kVersion)
        SetModified(true, true);
    return true;
}

void GFXMesh::LoadSkeleton(File& file)
{
    String name;
    file >> name;
    ResourceFactory* factory = GetFactory();
    if (name.IsEmpty() || !factory)
        return;
    String path = GetName().GetDirectory(false, true);
    path += name;
    Resource* skeleton = factory->GetResource(GFXSkeleton::kResourceType, path, String(), false);
    if (!skeleton)
    {
        Log::Warning(LogCategory::kLoadSave, "Could not load skeleton");
        return;
    }
    SetSkeleton(static_cast<GFXSkeleton*>(skeleton));
    // SetSkeleton holds a reference of its own, so the one from the factory is given back.
    skeleton->Release();
}

bool GFXMesh::Reload()
{
    // Load returns before touching the content when the file does not open; emptied here first,
    // the mesh does not keep its old subsets or skeleton in that case.
    RemoveAllSubsets();
    SetSkeleton(nullptr);
    return Load() && OnLoaded() != 0;
}

bool GFXMesh::Save(const String& path)
{
    return ResourceSupport::Save(*this, kVersion, path, [this](File& file) {
        file << iFlags;
        // Vertices may have changed since the last update, so the volumes are computed again just
        // before they are written.
        UpdateBoundingVolumes();
        file << oSphereCenter << fSphereRadius << oBox.oMin << oBox.oMax << aSubsets.GetCount();
        for (GFXMeshSubset* subset : aSubsets)
            subset->Save(file);
        // The flag is set only while pSkeleton is, so the pointer needs no test of its own.
        if (iFlags & kFlagSkeleton)
        {
            // Relative to the mesh's folder, as the reader resolves it.
            const String folder = GetName().GetDirectory(false, true);
            String name = pSkeleton->GetName();
            // In the folder "a/" the skeleton "a/b" is written as "b".
            if (!folder.IsEmpty() && name.BeginsWith(folder))
                name.RemoveData(0, folder.GetCharCount());
            file << name;
        }
    });
}
}
