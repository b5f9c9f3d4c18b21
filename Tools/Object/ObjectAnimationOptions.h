#pragma once

#include "Tools/Object/ObjectRecordDescription.h"

#include <string>

namespace Quorin::Tools
{
// The options for the current object's animation controller: the bank it plays with its object
// channel, then its flags and the thinning that poses a small object less often.
class ObjectAnimationOptions
{
public:
    static bool Handles(const std::string& option);
    // False, with the reason recorded, for a value the engine would change as it reads it or a field
    // the record's version lacks.
    static bool Apply(const std::string& option, const std::string& value, ObjectRecordDescription& object);
    // False, with a line naming the object, when its controller's thinning settings would be ignored:
    // a near interval above 0 with a far interval not above it.
    static bool CheckComplete(const ObjectRecordDescription& object);
    static const char* GetUsage();
};
}
