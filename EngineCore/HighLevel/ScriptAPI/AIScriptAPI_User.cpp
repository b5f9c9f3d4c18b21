#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_User.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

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
    const String given = name.ToString();
    const AIInstance* running = AIInstance::GetRunningInstance();
    const String full = AIScriptAPIBuildFullResourceName(given, running ? running->GetModel() : nullptr);
    const bool reference = given.FindFirst("/") != kNotFound || !(full == given);
    user->ChangeScene(given, full, reference, GamePlayer::SceneChangeLog::kUser);
    return {user->GetScene()};
}

constexpr ScriptAPIFunction kFunctions[] = {ScriptAPIRow<&SetScene>("user", "setScene", "hScene", "hUser, sSceneName")};

constinit const AIScriptAPI_User oPackage(ScriptAPITablePackage::MakeList(kFunctions));
}
}

const AIScriptAPI_User& AIScriptAPI_User::GetInstance() { return UserPackage::oPackage; }
}
