#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"

namespace Quorin::EngineCore
{
class Object;

// The references plug-ins keep to objects past their handles' call. A plug-in holds a token, never
// an address: the slot index in the low 32 bits and the slot's generation in the high ones, so a
// released, stale or made-up token names nothing instead of whatever memory it points at. One slot
// per object, counting the acquisitions not yet released; each one holds a reference on the object.
class AIScriptAPI_ObjectReferences
{
public:
    AIScriptAPI_ObjectReferences() = default;
    ~AIScriptAPI_ObjectReferences();
    AIScriptAPI_ObjectReferences(const AIScriptAPI_ObjectReferences&) = delete;
    AIScriptAPI_ObjectReferences& operator=(const AIScriptAPI_ObjectReferences&) = delete;

    // The object's token, with one more reference on it; 0 for no object or when the table cannot grow.
    uint64 Acquire(Object* object);
    // The object a live token names; null otherwise.
    [[nodiscard]] Object* Resolve(uint64 token) const;
    // Drops one acquisition of a live token; a dead one does nothing.
    void Release(uint64 token);

    // The table of the native API, used on the main thread only.
    [[nodiscard]] static AIScriptAPI_ObjectReferences& GetInstance();

private:
    struct Slot
    {
        Object* pObject;
        uint32 iGeneration;
        uint32 iCount;
    };

    [[nodiscard]] Slot* Find(uint64 token);

    Array<Slot, kMemoryTagAI> aSlots;
};
}
