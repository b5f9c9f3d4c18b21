#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

namespace Quorin::EngineCore
{
uint32 ScriptHandleTable::AddHandle(uint8 kind, void* pointer)
{
    if (!pointer)
        return 0;
    const uint32 index = aEntries.Add({kind, pointer});
    return index == kNotFound ? 0 : index + 1;
}

void* ScriptHandleTable::GetHandle(uint32 handle, uint8 kind) const
{
    if (handle == 0 || handle > aEntries.GetCount())
        return nullptr;
    const Entry& entry = aEntries[handle - 1];
    return entry.iKind == kind ? entry.pPointer : nullptr;
}
}
