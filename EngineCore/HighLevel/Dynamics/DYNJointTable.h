#pragma once

#include "EngineCore/HighLevel/Dynamics/DYNJoint.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
// A controller's joints by key. Each record holds a reference on its other object, so that a joint
// never points at an object that is gone.
class DYNJointTable
{
public:
    enum Clamp : uint8
    {
        kClampNone,
        kClampAngle,
        kClampUnit,
        kClampPositive
    };

    DYNJointTable() = default;
    ~DYNJointTable() { DestroyAll(); }
    DYNJointTable(const DYNJointTable&) = delete;
    DYNJointTable& operator=(const DYNJointTable&) = delete;

    // False when the key is taken.
    bool Create(uint32 key, uint8 type, const DYNOwner& owner, DYNOwner* other);
    void Destroy(uint32 key);
    void DestroyAll();
    [[nodiscard]] uint32 GetCount() const { return oJoints.GetCount(); }
    [[nodiscard]] const DYNJoint* Get(uint32 key) const { return oJoints.Get(key); }
    // Nothing happens for an unknown key or a joint of another type.
    void SetParameter(uint32 key, uint8 type, DYNJoint::Parameter parameter, float value, Clamp clamp);
    void SetVector(uint32 key, uint8 type, DYNJoint::Vector vector, const Vector3& value);

    // The library joints go before the body they hold; the records stay to be built again.
    void DropBuilt();
    // Builds the joints that have no library joint, or whose library joint lost a body; true when
    // one was built.
    bool BuildMissing(dxBody* body, const DYNOwner& owner);
    void ApplyParameters();
    void RefreshWheelAxes();

private:
    [[nodiscard]] DYNJoint* Find(uint32 key, uint8 type);

    IntegerHashTable<DYNJoint, kMemoryTagDynamics> oJoints;
};
}
