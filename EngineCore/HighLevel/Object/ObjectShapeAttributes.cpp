/*
 * Keeps what an object shows as geometry: one mesh instance and a list of script curves, both
 * owned and deleted here. Changes to the instance and curve removals go through MeshChanged, which
 * tells the owner that its bounds are stale; ComputeBoundingBox later rebuilds the world box and
 * sphere from the mesh, its posed skeleton and the curves. iFlags mirrors what is present and
 * leads the saved section, so Load and Save settle it before they touch the instance.
 */
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXCurve.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

namespace Quorin::EngineCore
{
ObjectShapeAttributes::~ObjectShapeAttributes()
{
    ClearMesh();
    while (aCurves.GetCount())
        RemoveCurve(aCurves.GetCount() - 1);
}

GFXCurve* ObjectShapeAttributes::AddCurve()
{
    GFXCurve* curve = new (QUORIN_HERE) GFXCurve();
    if (!curve)
        return nullptr;
    // The list owns its curves, so one that it cannot take is deleted here, and the curves flag is
    // left as it was.
    if (aCurves.Add(curve) == kNotFound)
    {
        delete curve;
        return nullptr;
    }
    iFlags |= kFlagCurves;
    return curve;
}

void ObjectShapeAttributes::RemoveCurve(uint32 index)
{
    if (index >= aCurves.GetCount())
        return;
    delete aCurves[index];
    aCurves.RemoveAt(index);
    MeshChanged();
}

GFXMesh* ObjectShapeAttributes::GetMesh() const { return pMeshInstance ? pMeshInstance->GetMesh() : nullptr; }

bool ObjectShapeAttributes::SetMesh(GFXMesh* mesh)
{
    // The old instance goes first, so pointers from an earlier GetMeshInstance call are dead after
    // this, even when the new allocation fails. ClearMesh has by then cleared the mesh flag too,
    // which keeps flag and pointer in step.
    ClearMesh();
    pMeshInstance = new (QUORIN_HERE) GFXMeshInstance();
    if (!pMeshInstance)
        return false;
    pMeshInstance->SetMesh(mesh);
    iFlags |= kFlagMeshInstance;
    MeshChanged();
    return true;
}

void ObjectShapeAttributes::ClearMesh()
{
    delete pMeshInstance;
    pMeshInstance = nullptr;
    iFlags &= ~kFlagMeshInstance;
    MeshChanged();
}

// The object's box follows its mesh.
void ObjectShapeAttributes::MeshChanged()
{
    if (Object* owner = GetOwner())
        owner->InvalidateBoundingVolumesInternal(true, false);
}

bool ObjectShapeAttributes::CopyMeshInstance(const GFXMeshInstance* other)
{
    if (!other || other == pMeshInstance)
        return true;
    if (!pMeshInstance && !SetMesh(nullptr))
        return false;
    pMeshInstance->CopyFrom(*other);
    MeshChanged();
    return true;
}

bool ObjectShapeAttributes::Load(File& file, uint32 version)
{
    if (!file.BeginReadSection())
        return false;
    // Taken while the cursor stands at the section's first byte. A mesh instance that reads beyond
    // this point has run into data that is not its own, and the load is refused.
    const uint64 end = uint64(file.GetCursor()) + file.GetCurrentSectionSize();
    if (file.GetCurrentSectionSize())
    {
        // Older records have no flags byte, so nothing is read for them. With iFlags at 0x5 the
        // result is (0x5 & ~0x6) | 0x2 = 0x3: mesh flag set, curves flag cleared, other bits kept.
        if (version < kVersionFlags)
            iFlags = uint8((iFlags & ~(kFlagMeshInstance | kFlagCurves)) | kFlagMeshInstance);
        else
            file >> iFlags;
        if (iFlags & kFlagMeshInstance)
        {
            // Without memory for the instance its bytes go with the section.
            if (SetMesh(nullptr) && (!pMeshInstance->Load(file, uint8(version)) || file.HasReadPastEnd() || file.GetCursor() > end))
            {
                ClearMesh();
                Log::Warning(LogCategory::kLoadSave, "Could not load mesh instance data");
                file.EndReadSection();
                return false;
            }
        }
    }
    file.EndReadSection();
    return true;
}

bool ObjectShapeAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    // The instance is saved further down on the strength of this flag, so it must not be set while
    // the pointer is null.
    if (!pMeshInstance)
        iFlags &= ~kFlagMeshInstance;
    // Curves are made by scripts while a game runs: the flag tells they were there, their points are
    // not stored.
    if (!aCurves.GetCount())
        iFlags &= ~kFlagCurves;
    file << iFlags;
    if ((iFlags & kFlagMeshInstance) && !pMeshInstance->Save(file))
    {
        Log::Warning(LogCategory::kLoadSave, "Could not save mesh instance data");
        file.EndWriteSection();
        return false;
    }
    return file.EndWriteSection();
}

void ObjectShapeAttributes::OnObjectReinit()
{
    if (GFXSkinningData* skinning = pMeshInstance ? pMeshInstance->GetSkinningData() : nullptr)
        skinning->ResetToBindPose();
}

bool ObjectShapeAttributes::Copy(const Object* source)
{
    const ObjectShapeAttributes* other = source ? source->GetShapeAttributes() : nullptr;
    return !other || CopyMeshInstance(other->pMeshInstance);
}

bool ObjectShapeAttributes::SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool) const
{
    const GFXMesh* mesh = GetMesh();
    if (!mesh)
        return false;
    bool added = ResourceSupport::AppendResource(*mesh, GFXMesh::kResourceType, type, refs, filtered);
    // The call stands left of the || so that it runs even when something was added before; the
    // other way round, short-circuiting would skip it. The materials below follow the same rule.
    if ((mesh->GetFlags() & GFXMesh::kFlagSkeleton) && mesh->GetSkeleton())
        added = ResourceSupport::AppendResource(*mesh->GetSkeleton(), GFXSkeleton::kResourceType, type, refs, filtered) || added;
    for (uint32 i = 0; i < mesh->GetSubsetCount(); ++i)
        if (const GFXMaterial* material = pMeshInstance->GetSubsetMaterial(i))
            added = ResourceSupport::SearchResource(*material, GFXMaterial::kResourceType, type, refs, filtered) || added;
    return added;
}

bool ObjectShapeAttributes::ComputeBoundingBox(Box& box) const
{
    const GFXMesh* mesh = GetMesh();
    const Object* owner = GetOwner();
    Box local;
    // True until something supplies a box. Without a mesh the first curve replaces the default box
    // instead of merging with it.
    bool empty = !mesh;
    if (mesh)
    {
        local = mesh->GetBoundingBox();
        // The posed joints may reach past the mesh's rest box.
        if (const GFXSkinningData* skinning = pMeshInstance->GetSkinningData(); skinning && !skinning->GetBoundingBox().IsZero())
            local.Merge(skinning->GetBoundingBox());
    }
    for (const GFXCurve* curve : aCurves)
    {
        const Box points(curve->GetBoundingBoxMin(), curve->GetBoundingBoxMax());
        if (empty)
            local = points;
        else
            local.Merge(points);
        empty = false;
    }
    // The kept box and sphere are reset as well, so the getters do not go on giving the bounds of
    // an earlier shape.
    if (empty || !owner)
    {
        box = oBox = Box();
        oSphereCenter = Vector3();
        fSphereRadius = 0.0f;
        return false;
    }
    box = CarryToWorld(local);
    if (mesh && (pMeshInstance->GetOptions() & kOptionsWideBox))
    {
        // Half the diagonal becomes half the cube's edge, which leaves room for any turn around
        // the centre. A box from (0,0,0) to (2,4,4) has a diagonal of 6, so half is 3, the centre
        // is (1,2,2) and the cube runs from (-2,-1,-1) to (4,5,5).
        const Vector3 center = (box.oMin + box.oMax) * 0.5f;
        const float half = (box.oMax - box.oMin).GetLength() * 0.5f;
        box = Box(center - Vector3(half, half, half), center + Vector3(half, half, half));
    }
    oBox = box;
    oSphereCenter = (box.oMin + box.oMax) * 0.5f;
    fSphereRadius = (box.oMax - box.oMin).GetLength() * 0.5f;
    return true;
}
}
