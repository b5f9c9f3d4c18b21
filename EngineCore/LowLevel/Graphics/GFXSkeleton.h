#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/HashTable.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::EngineCore
{
class File;

// The joint hierarchy a skinned mesh is bound to (kind 11, "ske" files): joints keyed by the CRC-32 of
// their names, indexed by their place in key order, with the rest pose worked out in skeleton space.
class GFXSkeleton : public Resource, public TaggedObject<kMemoryTagMeshes>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kSkeleton;
    // Written; versions 1 to 3 are read.
    static constexpr uint8 kVersion = 3;
    // Joint indices are bytes and 255 means none.
    static constexpr uint32 kMaxJoints = 255;

    struct Joint
    {
        Vector3 oTranslation;
        Quaternion oRotation;
        Quaternion oOrientation;
        Vector3 oScale{1.0f, 1.0f, 1.0f};
        Vector3 oBindTranslation;
        Quaternion oBindRotation;
        Vector3 oBindScale{1.0f, 1.0f, 1.0f};
        uint32 iParentKey = 0;
        String sName;
    };
    using JointTable = IntegerHashTable<Joint, kMemoryTagMeshes>;

    // The create function of kind 11: a saveable, empty skeleton with one reference.
    static bool Create(Resource*& resource);

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    [[nodiscard]] uint32 GetHeaderWord() const { return iHeaderWord; }
    void SetHeaderWord(uint32 word) { iHeaderWord = word; }
    [[nodiscard]] const JointTable& GetJoints() const { return aJoints; }
    [[nodiscard]] uint32 GetJointCount() const { return aJoints.GetCount(); }
    // The joint's index, or 255 when the key names none.
    [[nodiscard]] uint8 GetJointIndex(uint32 key) const;

    // Adds a joint named `name` under the joint named `parent` ("" for a root) with its local rest
    // transform; false for a name already present or a full skeleton. The writers build with it.
    bool AddJoint(const String& name, const String& parent, const Vector3& translation, const Quaternion& rotation, const Quaternion& orientation);
    // False, with a log line, when parent keys loop: each walk then stops after as many steps as
    // there are joints.
    bool ComputeBindPose();

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    GFXSkeleton() : Resource(kResourceType) {}
    ~GFXSkeleton() override = default;

    void ReadJoint(File& file, uint8 version, uint32& key, Joint& joint) const;

    uint32 iHeaderWord = 0;
    JointTable aJoints;
};
}
