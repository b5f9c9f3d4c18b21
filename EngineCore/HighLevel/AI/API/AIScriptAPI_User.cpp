#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Quorin::EngineCore
{
namespace
{
namespace UserPackage
{
using UserHandle = ScriptHandle<ScriptHandleTable::kKindUser, GamePlayer>;

// A name with a "/" names the scene itself; a plain one, called from a model in folders, names it
// beside the model; either way the game references it first. Any other plain name must be a scene the
// game holds already.
ScriptNewHandle<ScriptHandleTable::kKindScene> SetScene(UserHandle user, ScriptText name)
{
    const auto change = Kernel::GetInstance()->GetHooks().pfnChangeUserScene;
    if (!change)
        return {nullptr};
    const String given = name.ToString();
    const AIInstance* running = AIInstance::GetRunningInstance();
    const String full = AIScriptAPIBuildFullResourceName(given, running ? running->GetModel() : nullptr);
    const bool reference = given.FindFirst("/") != kNotFound || !(full == given);
    return {change(user.pTarget, given, full, reference)};
}

#define QUORIN_USER_ROW(package, name, function, results, arguments) MakeScriptAPIFunction<&function>(package, #name, results, arguments),
constexpr ScriptAPIFunction kFunctions[] = {QUORIN_AISCRIPTAPI_USER(QUORIN_USER_ROW)};
#undef QUORIN_USER_ROW

constinit const AIScriptAPI_User oPackage(ScriptAPITablePackage::MakeList(kFunctions));
}
}

const AIScriptAPI_User& AIScriptAPI_User::GetInstance() { return UserPackage::oPackage; }
}
