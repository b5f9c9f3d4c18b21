#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AINativeValues.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Scripting/ScriptArguments.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/QelX/AIVariable.h"

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
namespace AIPackage
{
// setget(name [, value]): the running instance's variable, assigned first when a value is given
// and it fits the variable's type.
int SetGet(lua_State* state) noexcept
{
    AIInstance* instance = AIInstance::GetRunningInstance();
    uint32 length = 0;
    const String name(ScriptValues::LuaString(state, 1, length));
    AIVariable* variable = AIScriptAPI_AI::GetInstanceVariable(instance, name);
    if (!variable)
    {
        lua_pushnil(state);
        return 1;
    }
    if (lua_gettop(state) == 2)
    {
        QelX::AIVariable value;
        ScriptArguments::FromLua(state, 1).ToNative(0, value);
        AINativeValues::FromNative(value, *variable);
    }
    AINativeValues::PushLua(state, *variable);
    return 1;
}

AIController* RunningController()
{
    const AIInstance* instance = AIInstance::GetRunningInstance();
    return instance ? instance->GetController() : nullptr;
}

int GetLinkedObject(lua_State* state) noexcept
{
    const AIController* controller = RunningController();
    ScriptValues::PushHandle(state, ScriptHandleTable::kKindObject, controller ? controller->GetObject() : nullptr);
    return 1;
}

int GetLinkedUser(lua_State* state) noexcept
{
    const AIController* controller = RunningController();
    ScriptValues::PushHandle(state, ScriptHandleTable::kKindUser, controller ? controller->GetUser() : nullptr);
    return 1;
}

// callNativePluginFunction(index, ...): the running game's plug-in function at that index with the
// other arguments; no results for an index past the list.
int CallNativePluginFunction(lua_State* state) noexcept
{
    const AIRuntime* runtime = AIRuntime::GetCurrent();
    return runtime ? runtime->CallPluginFunction(state, ScriptValues::ToUInt32(ScriptValues::LuaNumber(state, 1)), 1) : 0;
}

// Generated model code calls these; none has a native face.
constexpr ScriptAPIFunction kInternal[] = {{"setget", &SetGet, "", "", "", 1, nullptr, 0},
                                           {"getLinkedObject", &GetLinkedObject, "", "", "", 1, nullptr, 0},
                                           {"getLinkedUser", &GetLinkedUser, "", "", "", 1, nullptr, 0},
                                           {"callNativePluginFunction", &CallNativePluginFunction, "", "", "", 1, nullptr, 0}};
constexpr ScriptAPIFunction kDeprecated[] = {{"setBaseVariable", &SetGet, "", "", "", 1, nullptr, 0}};

constinit const AIScriptAPI_AI oPackage(ScriptAPITablePackage::MakeList(kInternal), ScriptAPITablePackage::MakeList(kDeprecated));
}
}

const AIScriptAPI_AI& AIScriptAPI_AI::GetInstance() { return AIPackage::oPackage; }

AIVariable* AIScriptAPI_AI::GetInstanceVariable(AIInstance* instance, const String& name)
{
    AIVariableTemplate* declared = instance && instance->GetModel() ? instance->GetModel()->GetVariable(name) : nullptr;
    if (!declared)
        return nullptr;
    // An instance holds a variable once it has been given a value; until then the model's default.
    return instance->GetVariable(name) ? instance->GetVariable(name) : instance->SetVariable(name, declared->oValue);
}
}
