/*
 * Implements the script package for hash tables and lists its functions for registration. A
 * script's handle resolves to a table, its key text is wrapped in a Key for the lookup, and values
 * pass in as AIScriptValue and out as AIScriptVariant. Adding and overwriting are separate calls,
 * and both Add and Copy finish building the new content before they touch the table, since the
 * source may live inside it.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_HashTable.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptValue.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

namespace Quorin::EngineCore
{
namespace
{
namespace HashTablePackage
{
using HashTable = AIVariable::HashTable;
using HashTableHandle = ScriptHandle<ScriptHandleTable::kKindHashTable, HashTable>;

// A key argument as the table compares it, without copying the text; nil reads as the empty key.
class Key
{
public:
    // The extra 1 counts the terminating zero. The string only refers to the script's text, so a
    // Key must not outlive the argument it was built from.
    explicit Key(ScriptText text) { sKey.Refer(text.pText, text.iLength + 1); }
    const String& Get() const { return sKey; }

private:
    String sKey;
};

ScriptDefaulted<bool, AIScriptTrue> IsEmpty(HashTableHandle table) { return {table->GetCount() == 0}; }
uint32 GetSize(HashTableHandle table) { return table->GetCount(); }

// The temporary Key lives until the end of the full expression, long enough for the lookup. An
// absent key gives a null entry.
AIScriptVariant Get(HashTableHandle table, ScriptText key) { return {table->Get(Key(key).Get())}; }
// The bound is checked first, so an index at or past the count gives null instead of reading
// outside the table.
AIScriptVariant GetAt(HashTableHandle table, uint32 index) { return {index < table->GetCount() ? &table->GetAt(index) : nullptr}; }

ScriptDefaulted<int32, AIScriptMinusOne> GetIndex(HashTableHandle table, ScriptText key)
{
    uint32 index = 0;
    // `index` has a meaning only when the search succeeds; otherwise -1 is returned.
    return {table->SearchIndex(Key(key).Get(), index) ? int32(index) : -1};
}

// Past the end the key reads as empty text, which looks the same as a real empty key.
const char* GetKeyAt(HashTableHandle table, uint32 index) { return index < table->GetCount() ? table->GetKeyAt(index).GetBuffer() : ""; }

void Set(HashTableHandle table, ScriptText key, AIScriptValue value)
{
    // Only an existing entry is overwritten; an absent key changes nothing, where Add does the
    // reverse and leaves an existing key alone.
    if (AIVariable* entry = table->Get(Key(key).Get()))
        value.StoreInto(*entry);
}

void Empty(HashTableHandle table) { table->RemoveAll(false); }

// The value is taken before the entry exists: a hash table added to itself holds what it held before.
void Add(HashTableHandle table, ScriptText key, AIScriptValue value)
{
    const Key name(key);
    if (table->Contains(name.Get()))
        return;
    // Checked before the table is touched, so a key that is too long is logged and adds nothing.
    if (!AIVariable::HashKey::Fits(name.Get().GetLength()))
    {
        LogRefusedText(AIVariable::kMemoryTag, name.Get().GetLength());
        return;
    }
    AIVariable entry;
    // The result is tested after AddEmpty has run, so a failed value still leaves the key in the
    // table, with the value AddEmpty gave it.
    const bool made = value.Make(entry);
    // The table stores a copy of the key, never the caller's text.
    if (!table->AddEmpty(name.Get()) || !made)
        return;
    // Looked up again because AddEmpty does not hand back the entry. The swap moves the finished
    // value in without a second copy.
    if (AIVariable* added = table->Get(name.Get()))
        added->Swap(entry);
}

void Remove(HashTableHandle table, ScriptText key) { table->Remove(Key(key).Get()); }
bool Contains(HashTableHandle table, ScriptText key) { return table->Contains(Key(key).Get()); }

AIScriptHandleNumber NewInstance() { return AIScriptNewOwnedValue(ScriptHandleTable::kKindHashTable); }

// Onto itself, nothing changes; the source is copied aside first, as it may lie inside the table it
// replaces.
void Copy(HashTableHandle table, HashTableHandle source)
{
    if (table.pTarget == source.pTarget)
        return;
    // Refused before anything is copied, so the destination keeps its content.
    if (!AIVariable::KeysFit(*source.pTarget))
        return;
    HashTable copy;
    copy.Copy(*source.pTarget);
    table->Copy(copy);
}

// A row ties a function to its package, script name, result and argument names; the names follow
// the order of the C++ parameters after the result.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&IsEmpty>("hashtable", "isEmpty", "bYes", "hHashTable"),
    ScriptAPIRow<&GetSize>("hashtable", "getSize", "nSize", "hHashTable"),
    ScriptAPIRow<&Get>("hashtable", "get", "vElement", "hHashTable, sKey"),
    ScriptAPIRow<&GetAt>("hashtable", "getAt", "vElement", "hHashTable, nIndex"),
    ScriptAPIRow<&GetIndex>("hashtable", "getIndex", "nIndex", "hHashTable, sKey"),
    ScriptAPIRow<&GetKeyAt>("hashtable", "getKeyAt", "sKey", "hHashTable, nIndex"),
    ScriptAPIRow<&Set>("hashtable", "set", "", "hHashTable, sKey, vValue"),
    ScriptAPIRow<&Empty>("hashtable", "empty", "", "hHashTable"),
    ScriptAPIRow<&Add>("hashtable", "add", "", "hHashTable, sKey, vValue"),
    ScriptAPIRow<&Remove>("hashtable", "remove", "", "hHashTable, sKey"),
    ScriptAPIRow<&Contains>("hashtable", "contains", "bYes", "hHashTable, sKey"),
    ScriptAPIRow<&NewInstance>("hashtable", "newInstance", "hHashTable", ""),
    ScriptAPIRow<&Copy>("hashtable", "copy", "", "hHashTable, hHashTableToCopy")};

constinit const ScriptAPIPackage oPackage("hashtable", ScriptAPIPackage::MakeList(kFunctions));
}
}

const ScriptAPIPackage& AIScriptAPI_HashTable::GetInstance() { return HashTablePackage::oPackage; }
}
