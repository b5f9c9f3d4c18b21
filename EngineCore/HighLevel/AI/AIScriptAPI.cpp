#include "EngineCore/HighLevel/AI/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
namespace
{
// Packages whose functions are not written yet: their names only.
const ScriptAPITablePackage kUnwritten[] = {
    {"animation"}, {"application"}, {"camera"},     {"collider"}, {"cache"},     {"debug"},   {"dynamics"}, {"group"},  {"hashtable"},
    {"hud"},       {"input"},       {"light"},      {"math"},     {"mesh"},      {"microphone"}, {"music"}, {"navigation"}, {"network"},
    {"object"},    {"pixelmap"},    {"projector"},  {"scene"},    {"sensor"},    {"server"},  {"session"},  {"sfx"},    {"shape"},
    {"sound"},     {"string"},      {"system"},     {"table"},    {"user"},      {"video"},   {"xml"}};

const ScriptAPIPackage* Package(uint32 index)
{
    // "ai" first, "log" between "light" and "math".
    constexpr uint32 kLogIndex = 13;
    if (index == 0)
        return &AIScriptAPI_AI::GetInstance();
    if (index == kLogIndex)
        return &AIScriptAPI_Log::GetInstance();
    return &kUnwritten[index - 1 - (index > kLogIndex ? 1 : 0)];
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
    if (name.FindFirst("/") != kNotFound || !model)
        return name;
    String full;
    for (const String& folder : model->GetFolders())
        (full += folder) += "/";
    return full += name;
}
}
