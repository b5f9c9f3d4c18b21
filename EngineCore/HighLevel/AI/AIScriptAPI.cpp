/*
 * Builds the ordered list of script API packages, mixing those that have functions with others
 * that are only names. The constructor adds them by index, and the two getters answer from the
 * same index mapping, so a position means the same package in both. A separate helper completes a
 * resource name with the folders of the model it belongs to.
 */
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Application.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_User.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

#include <iterator>

namespace Quorin::EngineCore
{
namespace
{
// Packages whose functions are not written yet: their names only.
const ScriptAPITablePackage kUnwritten[] = {
    {"animation"}, {"camera"},     {"collider"}, {"cache"},     {"debug"},   {"dynamics"}, {"group"},  {"hashtable"},
    {"hud"},       {"light"},      {"math"},     {"mesh"},      {"microphone"}, {"music"}, {"navigation"}, {"network"},
    {"pixelmap"},    {"scene"},    {"sensor"},    {"server"},  {"session"},  {"sfx"},    {"shape"},
    {"sound"},     {"string"},      {"system"},     {"table"},    {"video"},   {"xml"}};

// Maps a position in the full list to its package. There is no range check here, so callers must
// stay below kPackageCount: the 7 written and 29 unwritten packages cover indices 0 to 35.
const ScriptAPIPackage* Package(uint32 index)
{
    // The written packages at their places: "ai" first, "application" after "animation", "log"
    // between "light" and "math", "object" between "network" and "pixelmap", "projector" between
    // "pixelmap" and "scene", "user" between "table" and "video", "input" between "hud" and "light".
    constexpr uint32 kIndices[] = {0, 2, 11, 13, 20, 22, 33};
    const ScriptAPIPackage* const written[] = {&AIScriptAPI_AI::GetInstance(),     &AIScriptAPI_Application::GetInstance(), &AIScriptAPI_Input::GetInstance(),
                                               &AIScriptAPI_Log::GetInstance(),    &AIScriptAPI_Object::GetInstance(),
                                               &AIScriptAPI_Projector::GetInstance(), &AIScriptAPI_User::GetInstance()};
    // Counts the written packages placed before `index`, which is how far the unwritten list lags
    // behind. Index 12 has 0, 2 and 11 before it, so it reads kUnwritten[9], "light". A new
    // written package needs its place in kIndices, in ascending order, and its name removed from
    // kUnwritten.
    uint32 before = 0;
    for (uint32 i = 0; i < std::size(kIndices); ++i)
    {
        if (index == kIndices[i])
            return written[i];
        before += index > kIndices[i] ? 1 : 0;
    }
    return &kUnwritten[index - before];
}
}

AIScriptAPI::AIScriptAPI()
{
    for (uint32 i = 0; i < kPackageCount; ++i)
        AddPackage(Package(i));
}

const char* AIScriptAPI::GetPackageName(uint32 index) { return index < kPackageCount ? Package(index)->GetName() : ""; }

const ScriptAPIPackage* AIScriptAPI::GetPackage(uint32 index) { return index < kPackageCount ? Package(index) : nullptr; }

String AIScriptAPIBuildFullResourceName(const String& name, const AIModel* model)
{
    // A name with a slash counts as already full. Otherwise folders "a" and "b" turn "x" into
    // "a/b/x".
    if (name.FindFirst("/") != kNotFound || !model)
        return name;
    String full;
    for (const String& folder : model->GetFolders())
        (full += folder) += "/";
    return full += name;
}
}
