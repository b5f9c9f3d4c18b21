#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Box.h"

namespace Quorin::EngineCore
{
class GFXCurve;
class GFXMesh;
class GFXMeshInstance;

// Makes its object visible as geometry: owns the object's mesh instance and keeps the world box and
// sphere last computed from it.
class ObjectShapeAttributes : public ObjectAttributes
{
public:
    static constexpr uint8 kFlagMeshInstance = 0x2;
    static constexpr uint8 kFlagCurves = 0x4;
    // Records from this version store the flags byte; older ones always hold a mesh instance.
    static constexpr uint32 kVersionFlags = 29;
    // Mesh instance options that make the box a cube around its centre (the mesh may turn in it).
    static constexpr uint32 kOptionsWideBox = 0x2 | 0x10;

    ObjectShapeAttributes() = default;
    ~ObjectShapeAttributes() override;

    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool skipModels) const override;
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;
    // The skeleton goes back to its bind pose.
    void OnObjectReinit() override;

    // Replaces the mesh instance with a new one showing `mesh` (none: an empty instance); false, with
    // no mesh instance, when memory runs out.
    bool SetMesh(GFXMesh* mesh);
    void ClearMesh();
    // Takes over the other instance's mesh, materials and settings; true and nothing for none.
    bool CopyMeshInstance(const GFXMeshInstance* other);

    // Curves that scripts add while the game runs, in the order added; they are neither stored nor
    // copied. Adding sets the curves flag, which stays. None when the list cannot grow.
    GFXCurve* AddCurve();
    // An index at or past the count changes nothing.
    void RemoveCurve(uint32 index);
    [[nodiscard]] uint32 GetCurveCount() const { return aCurves.GetCount(); }
    // What the renderer's curve pass draws, in the object's local space.
    [[nodiscard]] GFXCurve* GetCurve(uint32 index) const { return index < aCurves.GetCount() ? aCurves[index] : nullptr; }

    [[nodiscard]] GFXMeshInstance* GetMeshInstance() const { return pMeshInstance; }
    [[nodiscard]] GFXMesh* GetMesh() const;
    [[nodiscard]] uint8 GetFlags() const { return iFlags; }
    // World space, as the last `ComputeBoundingBox` left them.
    [[nodiscard]] const Box& GetBoundingBox() const { return oBox; }
    [[nodiscard]] const Vector3& GetSphereCenter() const { return oSphereCenter; }
    [[nodiscard]] float GetSphereRadius() const { return fSphereRadius; }

private:
    void MeshChanged();

    uint8 iFlags = 0;
    GFXMeshInstance* pMeshInstance = nullptr;
    Array<GFXCurve*, kMemoryTagMeshes> aCurves;
    mutable Box oBox;
    mutable Vector3 oSphereCenter;
    mutable float fSphereRadius = 0.0f;
};
}
