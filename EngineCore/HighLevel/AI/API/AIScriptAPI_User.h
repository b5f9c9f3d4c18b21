#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

// The package's rows: package, name, function, results, arguments; read by the package and by the
// native key check.
#define QUORIN_AISCRIPTAPI_USER(F) F("user", setScene, SetScene, "hScene", "hUser, sSceneName")

namespace Quorin::EngineCore
{
// The "user" package: a user's scene change.
class AIScriptAPI_User : public ScriptAPITablePackage
{
public:
    static const AIScriptAPI_User& GetInstance();

    constexpr explicit AIScriptAPI_User(List publicList) : ScriptAPITablePackage("user", publicList) {}
};
}
