#pragma once

#include "Tools/Object/ObjectRecordDescription.h"

#include <string>

namespace Quorin::Tools
{
// The options that shape the current object's rigid body beyond `--body`: a composite body and its
// geometries, and the settings its record keeps (offset, kinematic switch, friction, softness,
// bounce, damping, speed limit, auto idle, guard box, collision bits). Each reads the body the record
// holds, sets the value through the engine's controller and saves it again, so the record holds
// what a script setting it would leave.
class ObjectBodyOptions
{
public:
    static bool Handles(const std::string& option);
    // False, with the reason recorded, for a value the controller would not keep as given or a body
    // the option cannot change.
    static bool Apply(const std::string& option, const std::string& value, ObjectRecordDescription& object);
    // False, with a line naming the object, when the engine would build no body from what the options
    // left (a composite body of no geometry).
    static bool CheckComplete(const ObjectRecordDescription& object);
    static const char* GetUsage();
    // False, refused naming `text`, when a size the shape reads (1 sphere, 2 box, 3 capsule) is past
    // the farthest from 0 the physics keeps working at.
    static bool CheckSize(const std::string& text, uint8 shape, const EngineCore::Vector3& size);
};
}
