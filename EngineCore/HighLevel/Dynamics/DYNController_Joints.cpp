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

bool DYNController::RebuildJoints(dxWorld*, dxSpace*)
{
    if (!(iChangeFlags & kChangeRebuildJoints))
        return false;
    SyncBodyFromObject();
    const bool built = oJoints.BuildMissing(pBody, *pOwner);
    iChangeFlags &= ~kChangeRebuildJoints;
    return built;
}
}
