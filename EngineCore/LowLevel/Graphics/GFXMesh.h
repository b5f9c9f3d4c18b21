/*
 * Declares the mesh resource, which owns its subsets and shares its skeleton. A mesh starts empty
 * and is filled by Load, by Copy or through AddSubset. SetSkeleton has to follow the subsets it
 * should bind, and UpdateBoundingVolumes any change to their vertices.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class GFXMeshSubset;
class GFXSkeleton;

// The mesh resource (kind 2, "msh" files): its subsets, bounding box and sphere, and the skeleton its
// skinned subsets are bound to.
class GFXMesh : public Resource, public TaggedObject<kMemoryTagMeshes>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kMesh;
    // Written; every older version is read.
    static constexpr uint8 kVersion = 10;
    static constexpr uint32 kFlagSkeleton = 0x1;

    // The create function of kind 2: a saveable, empty mesh with one reference.
    static bool Create(Resource*& resource);

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    [[nodiscard]] const Vector3& GetSphereCenter() const { return oSphereCenter; }
    [[nodiscard]] float GetSphereRadius() const { return fSphereRadius; }
    [[nodiscard]] const Box& GetBoundingBox() const { return oBox; }
    [[nodiscard]] uint32 GetSubsetCount() const { return aSubsets.GetCount(); }
    // Hands `position` straight to the array, so keep it below GetSubsetCount(); RemoveSubset does
    // check it.
    [[nodiscard]] GFXMeshSubset* GetSubset(uint32 position) const { return aSubsets[position]; }
    [[nodiscard]] GFXSkeleton* GetSkeleton() const { return pSkeleton; }

    // The new subset stays the mesh's own; null when memory runs out.
    GFXMeshSubset* AddSubset();
    void RemoveSubset(uint32 position);
    void RemoveAllSubsets();
    void SetSkeleton(GFXSkeleton* skeleton);
    void UpdateBoundingVolumes();
    void UpdateBoundingVolumesFromSubsets();
    bool Copy(const GFXMesh* source);

    [[nodiscard]] uint32 GetDataSize() const override;
    [[nodiscard]] uint32 GetObjectSize() const override;
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    // Private, as is the destructor: meshes are made through Create and go away through Release.
    GFXMesh() : Resource(kResourceType) {}
    ~GFXMesh() override;

    void LoadSkeleton(File& file);

    // Stored in the file as it is. Only SetSkeleton should set kFlagSkeleton, or Save would use a
    // null skeleton.
    uint32 iFlags = 0;
    Vector3 oSphereCenter;
    float fSphereRadius = 0.0f;
    Box oBox;
    // Owned: deleted on removal and with the mesh.
    Array<GFXMeshSubset*, kMemoryTagMeshes> aSubsets;
    GFXSkeleton* pSkeleton = nullptr;
};
}
