#include "EngineCore/HighLevel/AI/AIModel.h"

#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
uint32 AIModel::CopyTo(const String& newName)
{
    ResourceFactory* factory = GetFactory();
    if (!factory)
        return 0;
    if (!FileUtils::IsConfinedPath(newName))
    {
        Log::WarningF(LogCategory::kLoadSave, "Bad resource file name: '%s'", newName.GetBuffer());
        return 0;
    }
    if (!ResourceFactory::CopyNamedFile(kResourceType, GetName(), newName, ResourceFactory::GetTypeExtension(kResourceType)))
        return 0;

    Array<ResourceRef> scripts;
    CollectReferencedResources(Script::kResourceType, scripts, false);
    const String shortName(newName.GetBuffer() + FindShortName(newName));
    const uint32 oldLength = GetName().GetCharCount();
    Array<String, kMemoryTagAI> copies;
    for (const ResourceRef& reference : scripts)
    {
        // Every member's script is named after its model; one made in memory under another name has
        // no place among the copy's names.
        if (!reference.sName.BeginsWith(GetName()))
            continue;
        String copyName(newName);
        copyName += reference.sName.GetBuffer() + oldLength;
        CopyScript(reference.sName, copyName, shortName);
        copies.Add(copyName);
    }

    AIModel* copy = static_cast<AIModel*>(factory->GetResource(kResourceType, newName, GetDefaultPackPath(), false));
    if (!copy)
        return 0;
    for (const String& copyName : copies)
        if (Resource* script = factory->GetResource(Script::kResourceType, copyName, GetDefaultPackPath(), false))
        {
            copy->TakeCopiedScript(*this, static_cast<Script*>(script));
            script->Release();
        }
    copy->Release();
    return 1;
}

void AIModel::CopyScript(const String& from, const String& to, const String& shortName)
{
    // The chunk goes first, so that the copy loads with it: it names the packages the code uses.
    Script::CopyChunkFile(from, to);
    Resource* copied = GetFactory()->CopyResource(Script::kResourceType, from, to);
    if (!copied)
        return;
    // Renamed and saved before the copied model loads: a model loaded while its game runs builds its
    // class at once, from the declarations as they stand.
    Script* script = static_cast<Script*>(copied);
    if (script->SetModelName(shortName))
        script->Save(String());
    copied->Release();
}

void AIModel::TakeCopiedScript(const AIModel& source, Script* script)
{
    String member;
    if (!script->GetFunctionName(member))
        return;
    if (source.oFunctions.Contains(member) && oFunctions.Contains(member))
    {
        HoldScript(oFunctions.Get(member)->pScript, script);
        return;
    }
    if (source.oHandlers.Contains(member) && oHandlers.Contains(member))
    {
        HoldScript(oHandlers.Get(member)->pScript, script);
        return;
    }
    for (uint32 handler = 0; handler < AIState::kHandlerCount; ++handler)
    {
        String suffix("_");
        suffix += AIState::kHandlerNames[handler];
        if (!member.EndsWith(suffix))
            continue;
        String state;
        state.AddData(member.GetCharCount() - suffix.GetCharCount(), member.GetBuffer());
        if (source.oStates.Contains(state) && oStates.Contains(state))
            HoldScript(oStates.Get(state)->apScripts[handler], script);
        return;
    }
}
}
