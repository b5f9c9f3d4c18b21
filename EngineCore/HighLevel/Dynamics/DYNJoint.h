#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

struct dxBody;
struct dxJoint;

namespace Quorin::EngineCore
{
class DYNOwner;

// One named joint of a dynamics controller: the record scripts shape (anchor, axes and limits in the
// owning object's frame) and the library joint built from it once both bodies exist.
class DYNJoint
{
public:
    enum Type : uint8
    {
        kTypeNone,
        kTypeBall,
        kTypeHinge,
        kTypeHinge2,
        kTypeSlider,
        kTypeUniversal
    };

    // Limit parameters; "1" and "2" are the joint's first and second axis.
    enum Parameter : uint8
    {
        kLowStop1,
        kHighStop1,
        kStopERP1,
        kStopCFM1,
        kStopBounce,
        kLowStop2,
        kHighStop2,
        kStopERP2,
        kStopCFM2,
        kSuspensionERP,
        kSuspensionCFM,
        kMotorSpeed2,
        kMotorForce2,
        kParameterCount
    };

    enum Vector : uint8
    {
        kAnchor,
        kAxis1,
        kAxis2,
        kVectorCount
    };

    // The initial anchor and axes, from both objects' current placement; `other` may be null.
    void Init(uint8 type, const DYNOwner& owner, DYNOwner* other);

    [[nodiscard]] uint8 GetType() const { return iType; }
    [[nodiscard]] bool IsDirty() const { return bDirty; }
    [[nodiscard]] DYNOwner* GetOther() const { return pOther; }
    [[nodiscard]] dxJoint* GetJoint() const { return pJoint; }
    [[nodiscard]] float GetParameter(Parameter parameter) const { return aParameters[parameter]; }
    [[nodiscard]] const Vector3& GetVector(Vector vector) const { return aVectors[vector]; }
    void SetParameter(Parameter parameter, float value);
    void SetVector(Vector vector, const Vector3& value);

    // Builds the library joint between the bodies, the anchor and axes carried to world space by the
    // owner's transform. False when the library cannot make it, or cannot take the anchor or axes as
    // placed (not finite, of no length, or a second axis along the first): logged once until built.
    bool Build(dxBody* body, dxBody* otherBody, const DYNOwner& owner);
    // What the library could not take of a joint's two ends (objects or their bodies; null for the
    // world), or null: one end twice, or a hinge-2 held by one body.
    [[nodiscard]] static const char* FindEndsFault(uint8 type, const void* end, const void* otherEnd);
    // Whether the built joint still holds the bodies it was made for: the library lets go of a joint
    // when one of its bodies is destroyed.
    [[nodiscard]] bool IsAttachedTo(dxBody* body, dxBody* otherBody) const;
    // The limits, when they changed since they were last handed over.
    void ApplyParameters();
    // A wheel turns about the joint's second axis.
    void RefreshWheelAxis(dxBody* otherBody) const;
    void DestroyJoint();

private:
    // What the library could not take of the placed anchor and axes, or null.
    [[nodiscard]] const char* FindPlacementFault(const Vector3& anchor, const Vector3& axis1, const Vector3& axis2) const;

    uint8 iType = kTypeNone;
    bool bDirty = true;
    bool bRefused = false;
    DYNOwner* pOther = nullptr;
    dxJoint* pJoint = nullptr;
    Vector3 aVectors[kVectorCount];
    float aParameters[kParameterCount] = {};
};
}
