#include "EngineCore/HighLevel/Dynamics/DYNController.h"

#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
bool DYNController::CreateJoint(uint32 key, uint8 type, DYNOwner* other)
{
    if (iShapeKind == kShapeNone)
        return false;
    // The physics library ends the process on a joint between a body and itself, and on a hinge-2
    // with one body.
    if (const char* fault = DYNJoint::FindEndsFault(type, pOwner, other))
    {
        char name[128];
        pOwner->WriteLogName(name, sizeof(name));
        Log::WarningF(LogCategory::kNone, "Dynamics joint refused (%s): %s; no joint is made", name, fault);
        return false;
    }
    if (!oJoints.Create(key, type, *pOwner, other))
        return false;
    iChangeFlags |= kChangeRebuildJoints;
    return true;
}
}
