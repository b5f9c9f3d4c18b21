#pragma once

#include "Tools/Object/ObjectRecordDescription.h"

#include <string>

namespace Quorin::Tools
{
// The options for what the current object's record keeps beyond its place and turn: its scale and
// shear, the distance within which it is active, the distances it fades in and out between, the
// fade's time, and the turn of its particle emitters.
class ObjectPlacementOptions
{
public:
    static bool Handles(const std::string& option);
    // False, with the reason recorded, for a value the engine would change as it reads it or a field
    // the record's version lacks.
    static bool Apply(const std::string& option, const std::string& value, ObjectRecordDescription& object);
    static const char* GetUsage();
};
}
