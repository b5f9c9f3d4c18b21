#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/Kernel/Kernel.h"

#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
namespace ApplicationPackage
{
// The name picks a plug-in folder directly under the game's plug-in folder: the game refuses any
// name that would lead elsewhere, and a name cut short by a NUL is refused here.
bool RegisterNativePlugin(ScriptText identifier)
{
    if (std::strlen(identifier.pText) != identifier.iLength)
        return false;
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game && game->RegisterNativePlugin(identifier.ToString());
}

constexpr ScriptAPIFunction kDeprecated[] = {
    ScriptAPIRow<&RegisterNativePlugin, ScriptRowFaces::kLuaOnly>("application", "registerNativePlugin", "bOK", "sFilePath", 1)};

constinit const AIScriptAPI_Application oPackage(ScriptAPITablePackage::MakeList(kDeprecated));
}
}

const AIScriptAPI_Application& AIScriptAPI_Application::GetInstance() { return ApplicationPackage::oPackage; }
}
