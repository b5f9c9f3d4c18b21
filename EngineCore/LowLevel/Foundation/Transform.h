#pragma once

#include "EngineCore/LowLevel/Foundation/Matrix44.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
enum Space : uint32
{
    kGlobalSpace = 0,
    kParentSpace = 1,
    kLocalSpace = 2
};

// Option numbers; the option's flag is 0x10000 shifted left by its number.
enum TransformOption : uint32
{
    kTransformOptionInheritsParentTranslation = 0,
    kTransformOptionInheritsParentRotation = 1,
    kTransformOptionInheritsParentScale = 2,
    kTransformOptionTranslationAffectedByParentRotation = 3,
    kTransformOptionTranslationAffectedByParentScale = 4
};

// The placement of one scene object in a tree of transforms. The local fields are relative to the parent;
// the global rotation, matrices and axes are cached and refreshed lazily by `ComputeGlobalMatrix`.
// Not copyable: the tree links point at the transform itself.
class Transform
{
public:
    static constexpr uint32 kFlagHasParent = 0x1;
    static constexpr uint32 kFlagDirty = 0x2;
    static constexpr uint32 kFlagTranslation = 0x4;
    static constexpr uint32 kFlagRotation = 0x8;
    static constexpr uint32 kFlagScale = 0x10;
    static constexpr uint32 kFlagShear = 0x20;
    static constexpr uint32 kFlagInheritsParentTranslation = 0x10000;
    static constexpr uint32 kFlagInheritsParentRotation = 0x20000;
    static constexpr uint32 kFlagInheritsParentScale = 0x40000;
    static constexpr uint32 kFlagTranslationAffectedByParentRotation = 0x80000;
    static constexpr uint32 kFlagTranslationAffectedByParentScale = 0x100000;
    static constexpr uint32 kFlagAllOptions = 0x1F0000;

    Transform();
    // Leaves the parent's child list and lets the children go (they keep their local fields).
    ~Transform();
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    [[nodiscard]] bool IsDirty() const { return (iFlags & kFlagDirty) != 0; }
    [[nodiscard]] bool HasOption(uint32 option) const { return option <= kTransformOptionTranslationAffectedByParentScale && (iFlags & (0x10000u << option)) != 0; }
    // Refuses (false, with a warning) what would break the inheritance rules: scale only with translation
    // and rotation, rotation only with translation.
    bool SetOption(uint32 option, bool enabled);
    // A stored flags word, as records keep it; the parent and dirty bits stay the transform's own.
    void RestoreFlags(uint32 flags);

    [[nodiscard]] Transform* GetParent() const { return pParent; }
    [[nodiscard]] Transform* GetFirstChild() const { return pFirstChild; }
    [[nodiscard]] Transform* GetNextSibling() const { return pNextSibling; }

    [[nodiscard]] const Vector3& GetTranslation() const { return oTranslation; }
    [[nodiscard]] const Quaternion& GetRotation() const { return oRotation; }
    [[nodiscard]] const Vector3& GetScale() const { return oScale; }
    [[nodiscard]] const Vector3& GetShear() const { return oShear; }
    void SetScale(const Vector3& scale);
    void SetShear(const Vector3& shear);

    // Valid once `ComputeGlobalMatrix` has run and nothing invalidated the transform since.
    [[nodiscard]] const Quaternion& GetCachedGlobalRotation() const { return oGlobalRotation; }
    [[nodiscard]] const Matrix44& GetGlobalMatrix() const { return oGlobalMatrix; }
    [[nodiscard]] const Matrix44& GetInverseGlobalMatrix() const { return oInverseGlobalMatrix; }
    [[nodiscard]] const float* GetGlobalAxes() const { return aGlobalAxes; }

    // The global translation and rotation as every caller reads them: the local field at the root, the
    // cache when clean, a computation when dirty.
    [[nodiscard]] Vector3 QueryGlobalTranslation() const
    {
        if (!pParent)
            return oTranslation;
        if (IsDirty())
            return GetGlobalTranslation();
        const float w = oGlobalMatrix.m[15];
        const float inverse = (w < 0.0f ? -w : w) < 1e-6f ? 0.0f : 1.0f / w;
        return oGlobalMatrix.GetRow(3) * inverse;
    }
    [[nodiscard]] Quaternion QueryGlobalRotation() const
    {
        if (!pParent)
            return oRotation;
        return IsDirty() ? GetGlobalRotation() : oGlobalRotation;
    }

    // The descendants of a dirty transform are dirty already, so a dirty subtree is not walked again.
    // Inline: every placement change ends here, and most find the transform dirty.
    void Invalidate()
    {
        if (!IsDirty())
            MarkDirty();
    }
    void ComputeGlobalMatrix();
    // Takes over another transform's placement, options and cache; the tree links stay this
    // transform's own, and the result is dirty.
    void CopyFrom(const Transform& source);
    // False (nothing changes) when the new parent is this transform or one of its descendants.
    bool SetParent(Transform* newParent, bool keepGlobal);

    void LocalToParent(Vector3& v, bool translation, bool rotation, bool scale, bool shear) const;
    void ParentToLocal(Vector3& v, bool translation, bool rotation, bool scale) const;
    void LocalToGlobal(Vector3& v, bool translation, bool rotation, bool scale, bool shear) const;
    void GlobalToLocal(Vector3& v, bool translation, bool rotation, bool scale, bool shear) const;
    void GlobalToParent(Vector3& v, bool translation, bool rotation, bool scale, bool shear) const;
    void LocalToGlobal(Quaternion& q) const;
    void GlobalToLocal(Quaternion& q) const;

    // These two compute from the parent chain; callers go through the Query forms.
    [[nodiscard]] Vector3 GetGlobalTranslation() const;
    [[nodiscard]] Quaternion GetGlobalRotation() const;
    [[nodiscard]] float GetGlobalUniformScale() const;

    [[nodiscard]] Vector3 GetXAxis(Space space) const { return GetAxis(space, 0); }
    [[nodiscard]] Vector3 GetYAxis(Space space) const { return GetAxis(space, 1); }
    [[nodiscard]] Vector3 GetZAxis(Space space) const { return GetAxis(space, 2); }
    [[nodiscard]] Vector3 GetGlobalXAxis() const { return GetGlobalAxis(0); }
    [[nodiscard]] Vector3 GetGlobalYAxis() const { return GetGlobalAxis(1); }
    [[nodiscard]] Vector3 GetGlobalZAxis() const { return GetGlobalAxis(2); }

    void SetTranslation(const Vector3& v, Space space);
    void Translate(const Vector3& v, Space space);
    void SetRotation(const Quaternion& q, Space space);
    void Rotate(const Quaternion& q, Space space);
    // Moves the translation around the pivot (given in the translation's coordinates); the rotation stays.
    void RotateAround(const Vector3& pivot, const Quaternion& q, Space space);
    // Turns the -z axis towards the target; a factor under 1 turns that fraction of the way.
    void LookAt(const Vector3& target, const Vector3& up, Space space, float factor);
    // Sets the rotation the fraction `factor` (clamped to [0, 1]) of the way from a to b, along the
    // shorter arc.
    void InterpolateRotation(const Quaternion& a, const Quaternion& b, Space space, float factor);

private:
    [[nodiscard]] bool Has(uint32 flag) const { return (iFlags & flag) != 0; }
    [[nodiscard]] Vector3 GetAxis(Space space, uint32 axis) const;
    [[nodiscard]] Vector3 GetGlobalAxis(uint32 axis) const;
    void Unlink();
    void UpdatePresenceFlags();
    // Marks this clean transform and its clean descendants dirty.
    void MarkDirty();
    // A global position (or offset, without translation) into the parent's space, as the options on how
    // the parent affects the translation say.
    void CarryIntoParent(const Transform& parent, Vector3& v, bool translation) const;
    // Inline: every placement change checks its space, and the known ones pass.
    bool CheckSpace(Space space, const char* operation) const { return space <= kLocalSpace || RefuseSpace(space, operation); }
    // Logs the unknown space and answers false.
    static bool RefuseSpace(Space space, const char* operation);

    uint32 iFlags;
    Transform* pParent;
    Transform* pFirstChild;
    Transform* pNextSibling;
    Vector3 oTranslation;
    Quaternion oRotation;
    Vector3 oScale;
    Vector3 oShear;
    Quaternion oGlobalRotation;
    Matrix44 oGlobalMatrix;
    Matrix44 oInverseGlobalMatrix;
    float aGlobalAxes[9];
};
}
