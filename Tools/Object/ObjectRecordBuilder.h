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

private:
    std::vector<ObjectRecordDescription*> aPath;
    uint8 iRecordVersion = EngineCore::ObjectRecord::kVersion;
};
}
