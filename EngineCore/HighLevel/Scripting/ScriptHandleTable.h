#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Thread.h"

namespace Quorin::EngineCore
{
// The engine objects that script code holds during one outermost AI call. A handle carries the
// entry's index (1-based) in its low 32 bits and the table's generation in its high ones: the
// generation moves on at every clear, so a handle kept past its call names nothing rather than
// whatever entry later takes its index. Both faces of the script functions resolve their handle
// arguments here and add their handle results; the AI runtime owns the table and clears it when
// the call ends.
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

    // Frees the value of an owning entry when the table is cleared.
    using ReleaseFunction = void (*)(uint8 kind, void* pointer);

    // Resources end wherever their last holder lets go; those that end on the thread running scripts
    // reach the current table from then on.
    ScriptHandleTable();
    ~ScriptHandleTable() { Clear(); }
    ScriptHandleTable(const ScriptHandleTable&) = delete;
    ScriptHandleTable& operator=(const ScriptHandleTable&) = delete;

    // The handle, 0 for a null pointer or when the table cannot grow. An owning entry's value is
    // freed by the release function at the next clear.
    uint64 AddHandle(uint8 kind, void* pointer, bool owns = false);
    // The pointer of `handle` when it is of this generation and of `kind`; null otherwise. Inline, as
    // `GetEntry`: every handle argument of every script function is resolved here.
    [[nodiscard]] void* GetHandle(uint64 handle, uint8 kind) const
    {
        uint8 entryKind = 0;
        void* pointer = GetEntry(handle, entryKind);
        return entryKind == kind ? pointer : nullptr;
    }
    // The pointer and kind of `handle` whatever its kind; null (kind 0) when it names nothing.
    [[nodiscard]] void* GetEntry(uint64 handle, uint8& kind) const
    {
        kind = 0;
        const uint32 index = uint32(handle);
        if (uint32(handle >> 32) != iGeneration || index == 0 || index > aEntries.GetCount())
            return nullptr;
        const Entry& entry = aEntries[index - 1];
        kind = entry.iKind;
        return entry.pPointer;
    }
    [[nodiscard]] uint32 GetCount() const { return aEntries.GetCount(); }
    [[nodiscard]] uint32 GetGeneration() const { return iGeneration; }
    void SetReleaseFunction(ReleaseFunction release) { pfnRelease = release; }
    // Frees what owning entries hold, empties the table (its storage stays) and starts a new
    // generation. Inline: every outermost AI call ends here, and most made no handle.
    void Clear()
    {
        if (aEntries.GetCount())
            ClearEntries();
        // 0 is never a generation, so no handle of the high word 0 is ever valid.
        iGeneration = iGeneration == 0xFFFFFFFFu ? 1 : iGeneration + 1;
    }
    // Entries pointing at `pointer`, whatever their kind, name nothing from now on, so that a handle
    // kept past its target's end resolves to nothing instead of to freed memory. Everything scripts
    // hold handles to calls it as it goes: users, objects, scenes and resources on their way out, and
    // script values (tables, hash tables, XML documents, elements and attributes). Costs nothing
    // while the table is empty; otherwise the entries looked through count as instructions of the
    // script that runs.
    void Forget(const void* pointer);
    // `Forget` on the current table, if any.
    static void ForgetTarget(const void* pointer)
    {
        if (pCurrent)
            pCurrent->Forget(pointer);
    }
    // Whether some entry points into a script value: values are freed often, and most calls hold none.
    [[nodiscard]] bool HoldsValueEntries() const { return iValueEntries != 0; }

    // The table of the game whose AI code runs; null outside AI calls.
    [[nodiscard]] static ScriptHandleTable* GetCurrent() { return pCurrent; }
    static void SetCurrent(ScriptHandleTable* table)
    {
        pCurrent = table;
        pCurrentThread = Thread::GetCurrentThreadTag();
    }

private:
    struct Entry
    {
        uint8 iKind;
        bool bOwns;
        void* pPointer;
    };

    // Frees what owning entries hold and empties the table.
    void ClearEntries();

    Array<Entry, kMemoryTagAI> aEntries;
    uint32 iGeneration = 1;
    // Entries of the kinds that point into script values or meshes.
    uint32 iValueEntries = 0;
    bool bOwning = false;
    bool bClearing = false;
    ReleaseFunction pfnRelease = nullptr;
    static void ForgetResource(const void* resource);

    static inline ScriptHandleTable* pCurrent = nullptr;
    static inline const void* pCurrentThread = nullptr;
};
}
