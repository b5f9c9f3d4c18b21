/*
 * Keeps a table that maps 64-bit tokens to objects held for plug-ins. Acquire finds or makes an
 * object's slot and counts one more reference; Resolve and Release both go through Find, which
 * decides whether a token is live. The last Release empties the slot for reuse, and the destructor
 * returns what is left.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_ObjectReferences.h"

#include "EngineCore/HighLevel/Object/Object.h"

namespace Quorin::EngineCore
{
AIScriptAPI_ObjectReferences::~AIScriptAPI_ObjectReferences()
{
    // Plug-ins that never released keep nothing alive past the table.
    for (Slot& slot : aSlots)
        for (; slot.iCount; --slot.iCount)
            slot.pObject->Release();
}

uint64 AIScriptAPI_ObjectReferences::Acquire(Object* object)
{
    if (!object)
        return 0;
    // The first empty slot is only remembered, because the object may still sit further on.
    uint32 free = kNotFound;
    uint32 index = 0;
    for (; index < aSlots.GetCount() && aSlots[index].pObject != object; ++index)
        if (free == kNotFound && !aSlots[index].pObject)
            free = index;
    if (index == aSlots.GetCount())
    {
        index = free != kNotFound ? free : aSlots.Add(Slot{nullptr, 1, 0});
        if (index == kNotFound)
            return 0;
        aSlots[index].pObject = object;
    }
    object->AddRef();
    ++aSlots[index].iCount;
    // The index is stored plus one so that 0 is no token: slot 0 at generation 1 gives
    // 0x100000001.
    return uint64(aSlots[index].iGeneration) << 32 | (index + 1);
}

AIScriptAPI_ObjectReferences::Slot* AIScriptAPI_ObjectReferences::Find(uint64 token)
{
    const uint32 index = uint32(token) - 1;
    if (index >= aSlots.GetCount() || aSlots[index].iGeneration != uint32(token >> 32) || !aSlots[index].pObject)
        return nullptr;
    return &aSlots[index];
}

Object* AIScriptAPI_ObjectReferences::Resolve(uint64 token) const
{
    const Slot* slot = const_cast<AIScriptAPI_ObjectReferences*>(this)->Find(token);
    return slot ? slot->pObject : nullptr;
}

void AIScriptAPI_ObjectReferences::Release(uint64 token)
{
    Slot* slot = Find(token);
    if (!slot)
        return;
    Object* object = slot->pObject;
    if (--slot->iCount == 0)
    {
        slot->pObject = nullptr;
        // Tokens already handed out stop matching before the slot is reused.
        ++slot->iGeneration;
    }
    object->Release();
}

AIScriptAPI_ObjectReferences& AIScriptAPI_ObjectReferences::GetInstance()
{
    static AIScriptAPI_ObjectReferences oReferences;
    return oReferences;
}
}
