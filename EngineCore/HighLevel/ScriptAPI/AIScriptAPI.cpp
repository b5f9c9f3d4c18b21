/*
 * Holds the fixed registry of script packages and the rule that turns a resource name given by a
 * script into its stored name. The table keeps functions rather than package references, so a
 * package is asked for its instance when it is needed. The constructor and the static getters read
 * the same table, so an index means the same package to both.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Animation.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Cache.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Camera.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Collider.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Debug.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Dynamics.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Group.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Light.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Math.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Mesh.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Navigation.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sensor.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Session.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_System.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_XML.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"

#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
// A package of the registry: its instance.
using Entry = const ScriptAPIPackage& (*)();
// Yields the address of GetInstance as a compile-time constant. This lets kPackages be constinit,
// so the table is ready before any dynamic initialization runs and does not depend on the start
// order of other files.
template <typename Package>
constexpr Entry Written()
{
    return &Package::GetInstance;
}

// The packages in registration order, "ai" first (the runtime opens it whole).
constinit const Entry kPackages[] = {
    Written<AIScriptAPI_AI>(),
    Written<AIScriptAPI_Animation>(),
    Written<AIScriptAPI_Application>(),
    Written<AIScriptAPI_Camera>(),
    Written<AIScriptAPI_Collider>(),
    Written<AIScriptAPI_Cache>(),
    Written<AIScriptAPI_Debug>(),
    Written<AIScriptAPI_Dynamics>(),
    Written<AIScriptAPI_Group>(),
    Written<AIScriptAPI_HashTable>(),
    Written<AIScriptAPI_HUD>(),
    Written<AIScriptAPI_Input>(),
    Written<AIScriptAPI_Light>(),
    Written<AIScriptAPI_Log>(),
    Written<AIScriptAPI_Math>(),
    Written<AIScriptAPI_Mesh>(),
    Written<AIScriptAPI_Microphone>(),
    Written<AIScriptAPI_Music>(),
    Written<AIScriptAPI_Navigation>(),
    Written<AIScriptAPI_Network>(),
    Written<AIScriptAPI_Object>(),
    Written<AIScriptAPI_PixelMap>(),
    Written<AIScriptAPI_Projector>(),
    Written<AIScriptAPI_Scene>(),
    Written<AIScriptAPI_Sensor>(),
    Written<AIScriptAPI_Server>(),
    Written<AIScriptAPI_Session>(),
    Written<AIScriptAPI_Sfx>(),
    Written<AIScriptAPI_Shape>(),
    Written<AIScriptAPI_Sound>(),
    Written<AIScriptAPI_String>(),
    Written<AIScriptAPI_System>(),
    Written<AIScriptAPI_Table>(),
    Written<AIScriptAPI_User>(),
    Written<AIScriptAPI_Video>(),
    Written<AIScriptAPI_XML>(),
};
// Adding or dropping a row without changing kPackageCount stops the build. The constructor's loop
// and the range checks below rely on that count to stay inside the table.
static_assert(std::size(kPackages) == AIScriptAPI::kPackageCount);

// Does no range check itself: the callers below keep index under kPackageCount.
const ScriptAPIPackage* Package(uint32 index) { return &kPackages[index](); }
}

AIScriptAPI::AIScriptAPI()
{
    // Adds the packages in table order, so moving a row changes both the order seen by the runtime
    // and the index under which the getters find it.
    for (uint32 i = 0; i < kPackageCount; ++i)
        AddPackage(Package(i));
}

// The table is reached only for indices 0 to 35. Beyond that the result is a string literal rather
// than null, unlike GetPackage, so the pointer can be read without a check.
const char* AIScriptAPI::GetPackageName(uint32 index) { return index < kPackageCount ? Package(index)->GetName() : ""; }

const ScriptAPIPackage* AIScriptAPI::GetPackage(uint32 index) { return index < kPackageCount ? Package(index) : nullptr; }

String AIScriptAPIBuildFullResourceName(const String& name, const AIModel* model)
{
    // A slash anywhere marks the name as already complete. Without a model there are no folders to
    // put in front, so the name also stays as given.
    if (name.FindFirst("/") != kNotFound || !model)
        return name;
    String full;
    // Folders "A" and "B" with the name "door" give "A/B/door"; a model without folders gives
    // plain "door". The inner parentheses are needed because += groups from the right and would
    // otherwise try to append the slash to the const folder.
    for (const String& folder : model->GetFolders())
        (full += folder) += "/";
    return full += name;
}
}
