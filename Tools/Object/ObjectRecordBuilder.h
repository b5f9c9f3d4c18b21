#pragma once

#include "Tools/Object/ObjectRecordDescription.h"

#include <string>
#include <vector>

namespace Quorin::Tools
{
// Walks a tree of object records as the tools' options describe it: a root, children that become
// current in turn, steps back up, and the record version that new records take.
class ObjectRecordBuilder
{
public:
    // The root becomes current; the path above it is dropped.
    void Start(ObjectRecordDescription& root);
    bool HasCurrent() const { return !aPath.empty(); }
    ObjectRecordDescription& Current() { return *aPath.back(); }
    uint8 GetRecordVersion() const { return iRecordVersion; }

    // --record-version (also before any record), --child, --up and the object options; false for any
    // other option, for a value it cannot take, or when no record is current.
    bool Apply(const std::string& option, const std::string& value);
    static const char* GetUsage();
    // The record and its children made whole before writing (ObjectRecordDescription::Complete); false,
    // with an error naming the object, the bit and the option that gives its content, when one is not.
    static bool Complete(ObjectRecordDescription& record);

private:
    // Sets the group bit (before version 8 the group kind) that children need; false, refused, for an
    // old record of another kind.
    static bool MakeGroup(ObjectRecordDescription& record);
    static const char* GetControllerOption(uint32 stateBit);

    std::vector<ObjectRecordDescription*> aPath;
    uint8 iRecordVersion = EngineCore::ObjectRecord::kVersion;
};
}
