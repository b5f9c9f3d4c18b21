/*
 * Builds a joint table, from a file or joint by joint in code, and derives each joint's rest
 * transform in skeleton space from the local ones. Load reads a section per joint through
 * ReadJoint and then runs ComputeBindPose, whose answer decides whether the load stands. AddJoint
 * leaves the bind fields untouched, so code that builds a skeleton has to call ComputeBindPose
 * after its last joint. Save writes the local values alone, since the bind pose is worked out
 * again on load.
 */
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileBounds.h"
#include "EngineCore/LowLevel/Core/ResourceSupport.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
// Version 1 names joints and parents by text; version 3 adds the name to the key.
constexpr uint8 kSkeletonVersionKeys = 2;
constexpr uint8 kSkeletonVersionNames = 3;
// A section holds at least its size and the smallest record (key, 14 floats, parent key).
constexpr uint64 kMinJointSection = 4 + 4 + 14 * 4 + 4;

uint32 KeyOf(const String& name) { return Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0); }

void LogCycle(const String& name) { Log::WarningF(LogCategory::kLoadSave, "Skeleton '%s' has joints whose parents form a cycle", name.GetBuffer()); }

Quaternion Normalized(const Quaternion& q)
{
    const float n = q.GetSquaredLength();
    // A quaternion too short to divide by comes back as it is; a squared length of 4 gives a
    // factor of 0.5.
    return n > 0.000001f ? q * (1.0f / std::sqrt(n)) : q;
}
}

bool GFXSkeleton::Create(Resource*& resource) { return ResourceSupport::Create<GFXSkeleton>(resource, "Not enough memory to allocate skeleton"); }

uint8 GFXSkeleton::GetJointIndex(uint32 key) const
{
    uint32 index = 0;
    // The cast cannot cut an index short: AddJoint and Load both stop at 255 joints, so real
    // indices run from 0 to 254.
    return aJoints.SearchIndex(key, index) ? uint8(index) : uint8(255);
}

bool GFXSkeleton::AddJoint(const String& name, const String& parent, const Vector3& translation, const Quaternion& rotation,
                           const Quaternion& orientation)
{
    if (aJoints.GetCount() >= kMaxJoints)
        return false;
    Joint joint;
    joint.oTranslation = translation;
    joint.oRotation = rotation;
    joint.oOrientation = orientation;
    // Only the parent's key is stored, so a child may be added before its parent.
    joint.iParentKey = KeyOf(parent);
    joint.sName = name;
    return aJoints.Add(KeyOf(name), joint);
}

bool GFXSkeleton::ComputeBindPose()
{
    bool ended = true;
    for (uint32 i = 0; i < aJoints.GetCount(); ++i)
    {
        Joint& joint = aJoints.GetAt(i);
        joint.oBindTranslation = joint.oTranslation;
        joint.oBindRotation = Normalized(joint.oRotation * joint.oOrientation);
        joint.oBindScale = joint.oScale;
        // The ancestors' local values, not their bind values: the joints may come in any order. A
        // tree built in code may loop; no chain without a loop is longer than the joint count.
        uint32 steps = 0;
        // Each step carries the joint into the next ancestor's space: (1, 0, 0) under (0, 2, 0)
        // under (5, 0, 0), none of them rotated, becomes (1, 2, 0) and then (6, 2, 0).
        for (uint32 parent = joint.iParentKey; parent && steps < aJoints.GetCount(); ++steps)
        {
            const Joint* ancestor = aJoints.Get(parent);
            // A key without a joint ends the chain just as a zero key does.
            if (!ancestor)
                break;
            const Quaternion r = Normalized(ancestor->oRotation * ancestor->oOrientation);
            joint.oBindRotation = Normalized(joint.oBindRotation * r);
            joint.oBindTranslation = ancestor->oTranslation + joint.oBindTranslation * r;
            parent = ancestor->iParentKey;
        }
        // Three joints without a loop need at most two steps, so reaching three means the walk
        // went round.
        ended = ended && steps < aJoints.GetCount();
    }
    if (!ended)
        LogCycle(GetName());
    return ended;
}

void GFXSkeleton::ReadJoint(File& file, uint8 version, uint32& key, Joint& joint) const
{
    String name;
    if (version < kSkeletonVersionKeys)
        file >> name;
    else
        file >> key;
    file >> joint.oTranslation >> joint.oRotation >> joint.oOrientation >> joint.oScale;
    if (version < kSkeletonVersionKeys)
    {
        String parent;
        file >> parent;
        key = KeyOf(name);
        joint.iParentKey = KeyOf(parent);
    }
    else
        file >> joint.iParentKey;
    if (version >= kSkeletonVersionNames)
        file >> joint.sName;
    // The stored scale is read only to get past it; a loaded joint rests at scale one.
    joint.oScale = Vector3(1.0f, 1.0f, 1.0f);
}

bool GFXSkeleton::Load()
{
    File file;
    uint8 version = 0;
    if (!OpenForLoadAndReadHeader(file, version, kVersion))
        return false;
    // Cleared before reading, or joints of an earlier load would count as duplicates and keep
    // their old values.
    aJoints.RemoveAll(true);
    uint32 count = 0;
    file >> iHeaderWord >> count;
    // The 64-bit section size widens the product, so a huge count cannot wrap round to a small
    // one; 255 joints need at least 255 * 68 = 17340 bytes.
    if (file.HasReadPastEnd() || !FileBounds::Holds(file, count * kMinJointSection, "Skeleton joint table") || count > kMaxJoints)
    {
        if (count > kMaxJoints)
            Log::WarningF(LogCategory::kLoadSave, "Skeleton '%s' has %u joints, more than joint indices can name", GetName().GetBuffer(), count);
        return false;
    }
    for (uint32 i = 0; i < count; ++i)
    {
        if (!file.BeginReadSection())
            continue;
        uint32 key = 0;
        Joint joint;
        ReadJoint(file, version, key, joint);
        file.EndReadSection();
        // The first joint of a key stands; a later one of the same key is left out.
        if (aJoints.Get(key))
            Log::WarningF(LogCategory::kLoadSave, "Skeleton '%s' names joint key %08X twice: the second is dropped", GetName().GetBuffer(), key);
        else if (!aJoints.Add(key, joint))
        {
            aJoints.RemoveAll(true);
            return false;
        }
    }
    // The bind pose's walk up the parents is also what finds a loop.
    if (file.HasReadPastEnd() || !ComputeBindPose())
    {
        aJoints.RemoveAll(true);
        return false;
    }
    return true;
}

bool GFXSkeleton::Reload() { return Load() && OnLoaded() != 0; }

bool GFXSkeleton::Save(const String& path)
{
    // The order of the fields has to match what ReadJoint takes for kVersion.
    return ResourceSupport::Save(*this, kVersion, path, [this](File& file) {
        file << iHeaderWord << aJoints.GetCount();
        for (uint32 i = 0; i < aJoints.GetCount(); ++i)
        {
            const Joint& joint = aJoints.GetAt(i);
            file.BeginWriteSection();
            file << aJoints.GetKeyAt(i) << joint.oTranslation << joint.oRotation << joint.oOrientation << joint.oScale << joint.iParentKey
                 << joint.sName;
            file.EndWriteSection();
        }
    });
}
}
