#include "EngineCore/HighLevel/Dynamics/DYNController.h"

namespace Quorin::EngineCore
{
bool DYNController::CreateJoint(uint32 key, uint8 type, DYNOwner* other)
{
    if (iShapeKind == kShapeNone || !oJoints.Create(key, type, *pOwner, other))
        return false;
    iChangeFlags |= kChangeRebuildJoints;
    return true;
}
}
