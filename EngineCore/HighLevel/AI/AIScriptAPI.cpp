#include "EngineCore/HighLevel/AI/AIScriptAPI.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPITablePackage.h"

namespace Quorin::EngineCore
{
namespace
{
// Each package's rows join its entry here as its functions are written.
const ScriptAPITablePackage kPackages[AIScriptAPI::kPackageCount] = {
    {"ai"},       {"animation"}, {"application"}, {"camera"},     {"collider"}, {"cache"},   {"debug"},  {"dynamics"},  {"group"},
    {"hashtable"}, {"hud"},      {"input"},       {"light"},      {"log"},      {"math"},    {"mesh"},   {"microphone"}, {"music"},
    {"navigation"}, {"network"}, {"object"},      {"pixelmap"},   {"projector"}, {"scene"},  {"sensor"}, {"server"},    {"session"},
    {"sfx"},      {"shape"},     {"sound"},       {"string"},     {"system"},   {"table"},   {"user"},   {"video"},     {"xml"}};
}

AIScriptAPI::AIScriptAPI()
{
    for (const ScriptAPITablePackage& package : kPackages)
        AddPackage(&package);
}

const char* AIScriptAPI::GetPackageName(uint32 index) { return index < kPackageCount ? kPackages[index].GetName() : ""; }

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
