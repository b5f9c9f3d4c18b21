#pragma once

#include "Tools/Common/ToolArguments.h"
#include "Tools/Object/ObjectRecordDescription.h"

#include <cstddef>
#include <string>

namespace Quorin::Tools
{
// The command-line options that describe one object record, shared by the tools that write records
// (models, scenes): type and state bits, ID, model, placement, light, AI models, resources.
class ObjectRecordOptions
{
public:
    // False for an option that is not an object's or a value it cannot take.
    static bool Apply(const std::string& option, const std::string& value, ObjectRecordDescription& object);
    static const char* GetUsage();

    // "X,Y,Z".
    static bool ParseVector(const std::string& value, EngineCore::Vector3& vector);
    // "X,Y,Z", a place in the world: each number within CheckInWorld's bound.
    static bool ParsePosition(const std::string& value, EngineCore::Vector3& position);
    // The `count` numbers read from `text` are within 1e8 of 0, past which the engine's floats are
    // units apart and its physics stops; refused with why otherwise.
    static bool CheckInWorld(const std::string& text, const float* values, uint32 count);
    // "X,Y,Z" in degrees, as a script's object.setRotation takes them.
    static bool ParseRotation(const std::string& value, EngineCore::Quaternion& rotation);
    // "X,Y,Z" twice: a box's minimum and maximum corners, refused when the minimum is beyond.
    static bool ParseCorners(const std::string& minText, const std::string& maxText, EngineCore::Vector3& min, EngineCore::Vector3& max);
    // A flags word as a number, or as names of `names` joined by '+' ("none" for no flag).
    static bool ParseFlags(const std::string& text, const ToolArguments::NamedValue* names, size_t count, uint32& flags);
    template <size_t Count>
    static bool ParseFlags(const std::string& text, const ToolArguments::NamedValue (&names)[Count], uint32& flags)
    {
        return ParseFlags(text, names, Count, flags);
    }
};
}
