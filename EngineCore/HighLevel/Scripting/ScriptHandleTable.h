#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

namespace Quorin::EngineCore
{
// The engine objects that script code holds during one outermost AI call: handle n is entry n-1,
// {kind, pointer}. Both faces of the script functions resolve their handle arguments here and add
// their handle results; the AI runtime owns the table and clears it when the call ends.
class ScriptHandleTable
{
public:
    enum Kind : uint8
    {
        kKindObject = 2,
        kKindUser = 3,
        kKindScene = 4,
        kKindHUDComponent = 5,
        kKindHUDAction = 6,
        kKindHUDTimer = 7,
        kKindTable = 8,
        kKindServer = 9,
        kKindSession = 10,
        kKindHashTable = 11,
        kKindXMLDocument = 12,
        kKindXMLElement = 13,
        kKindXMLAttribute = 14,
        kKindPixelMap = 15,
        kKindMesh = 16
    };

    // The handle number, 0 for a null pointer or when the table cannot grow.
    uint32 AddHandle(uint8 kind, void* pointer);
    // The pointer of handle `handle` when it is of `kind`; null otherwise (0, past the end, another
    // kind).
    void* GetHandle(uint32 handle, uint8 kind) const;
    uint32 GetCount() const { return aEntries.GetCount(); }
    void Clear() { aEntries.RemoveAll(false); }

    // The table of the game whose AI code runs; null outside AI calls.
    static ScriptHandleTable* GetCurrent() { return pCurrent; }
    static void SetCurrent(ScriptHandleTable* table) { pCurrent = table; }

private:
    struct Entry
    {
        uint8 iKind;
        void* pPointer;
    };

    Array<Entry, kMemoryTagAI> aEntries;
    static inline ScriptHandleTable* pCurrent = nullptr;
};
}
