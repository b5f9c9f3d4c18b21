/*
 * Gives scripts the children of a group object by count and index. Both functions fetch the
 * object's group attributes first, and an object without them answers 0 or nil. The rows bind the
 * functions to their script names, and GetInstance hands out the package built from them.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Group.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"

namespace Quorin::EngineCore
{
uint32 AIScriptAPI_Group::GetSubObjectCount(AIScriptObject object)
{
    const ObjectGroupAttributes* group = object->GetGroupAttributes();
    return group ? group->GetChildCount() : 0;
}

AIScriptNewObject AIScriptAPI_Group::GetSubObjectAt(AIScriptObject object, uint32 index)
{
    const ObjectGroupAttributes* group = object->GetGroupAttributes();
    return {group ? group->GetChildAt(index) : nullptr};
}

namespace
{
namespace GroupPackage
{
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&AIScriptAPI_Group::GetSubObjectCount>("group", "getSubObjectCount", "nCount", "hObject"),
    ScriptAPIRow<&AIScriptAPI_Group::GetSubObjectAt>("group", "getSubObjectAt", "hObject", "hObject, nIndex")};

constinit const ScriptAPIPackage oPackage("group", ScriptAPIPackage::MakeList(kFunctions));
}
}

const ScriptAPIPackage& AIScriptAPI_Group::GetInstance() { return GroupPackage::oPackage; }
}
