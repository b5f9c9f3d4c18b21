#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"

namespace Quorin::EngineCore
{
namespace
{
// Kinds whose targets may end within the call that handed them out.
bool IsValueKind(uint8 kind)
{
    return kind == ScriptHandleTable::kKindTable || (kind >= ScriptHandleTable::kKindHashTable && kind <= ScriptHandleTable::kKindXMLAttribute) ||
           kind == ScriptHandleTable::kKindMesh;
}
}

ScriptHandleTable::ScriptHandleTable() { CoreServices::SetResourceEndedCallback(&ForgetResource); }

void ScriptHandleTable::ForgetResource(const void* resource)
{
    if (pCurrent && pCurrentThread == Thread::GetCurrentThreadTag())
        pCurrent->Forget(resource);
}

uint64 ScriptHandleTable::AddHandle(uint8 kind, void* pointer, bool owns)
{
    if (!pointer)
        return 0;
    const uint32 index = aEntries.Add({kind, owns, pointer});
    if (index == kNotFound)
        return 0;
    bOwning = bOwning || owns;
    iValueEntries += IsValueKind(kind) ? 1 : 0;
    return (uint64(iGeneration) << 32) | (index + 1);
}

void ScriptHandleTable::ClearEntries()
{
    // What the owned values free on their way out is forgotten with the whole table.
    bClearing = true;
    if (bOwning && pfnRelease)
        for (const Entry& entry : aEntries)
            if (entry.bOwns && entry.pPointer)
                pfnRelease(entry.iKind, entry.pPointer);
    bClearing = false;
    bOwning = false;
    iValueEntries = 0;
    aEntries.RemoveAll(false);
}

void ScriptHandleTable::Forget(const void* pointer)
{
    if (aEntries.GetCount() == 0 || bClearing || !pointer)
        return;
    // Every end of an object a script call brings looks through all the handles it holds: paid from
    // its instruction budget, so that a call making and losing objects by the hundred thousand stops.
    ScriptBudget::SpendForCurrent(aEntries.GetCount());
    for (Entry& entry : aEntries)
        if (entry.pPointer == pointer)
        {
            entry.iKind = 0;
            entry.pPointer = nullptr;
        }
}
}
