#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Table.h"

#include "EngineCore/HighLevel/AI/AINativeCall.h"
#include "EngineCore/HighLevel/AI/AINativeValues.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptValue.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/LowLevel/Foundation/Math.h"

extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
namespace TablePackage
{
using Table = AIVariable::Table;
using TableHandle = ScriptHandle<ScriptHandleTable::kKindTable, Table>;

ScriptDefaulted<bool, AIScriptTrue> IsEmpty(TableHandle table) { return {table->GetCount() == 0}; }
uint32 GetSize(TableHandle table) { return table->GetCount(); }

AIScriptVariant GetAt(TableHandle table, uint32 index) { return {index < table->GetCount() ? &(*table.pTarget)[index] : nullptr}; }
AIScriptVariant GetLast(TableHandle table) { return {table->GetCount() ? &table->GetLast() : nullptr}; }
AIScriptVariant GetFirst(TableHandle table) { return {table->GetCount() ? &(*table.pTarget)[0] : nullptr}; }

void SetAt(TableHandle table, uint32 index, AIScriptValue value)
{
    if (index < table->GetCount())
        value.StoreInto((*table.pTarget)[index]);
}

// The storage stays for what comes next.
void Empty(TableHandle table) { table->RemoveAll(false); }

// The value is taken before the table grows: a table added to itself holds what it held before.
void InsertAt(TableHandle table, uint32 index, AIScriptValue value)
{
    if (index > table->GetCount())
        return;
    AIVariable element;
    const bool made = value.Make(element);
    if (table->InsertEmptyAt(index) && made)
        (*table.pTarget)[index].Swap(element);
}
void Add(TableHandle table, AIScriptValue value) { InsertAt(table, table->GetCount(), value); }

void RemoveAt(TableHandle table, uint32 index) { table->RemoveAt(index); }
void RemoveLast(TableHandle table)
{
    if (table->GetCount())
        table->RemoveLast();
}
void RemoveFirst(TableHandle table) { table->RemoveAt(0); }

bool Contains(TableHandle table, AIScriptValue value) { return value.IsIn(table->GetData(), table->GetCount()); }

// Every position swaps with one drawn from the whole table (n draws, each a far read: a table as
// large as the memory limit allows takes seconds, so the walk looks at the clock as it goes).
void Shuffle(TableHandle table)
{
    const uint32 count = table->GetCount();
    for (uint32 i = 0; i < count && !ScriptBudget::MustStopAtPass(i); ++i)
    {
        uint32 j = uint32(Math::RandomFloat() * (float(count) - 0.000001f));
        j = j < count ? j : count - 1;
        if (j != i)
            (*table.pTarget)[i].Swap((*table.pTarget)[j]);
    }
}

void Reverse(TableHandle table)
{
    const uint32 count = table->GetCount();
    for (uint32 i = 0; i < count / 2; ++i)
        (*table.pTarget)[i].Swap((*table.pTarget)[count - 1 - i]);
}

void Swap(TableHandle table, uint32 first, uint32 second)
{
    if (first < table->GetCount() && second < table->GetCount() && first != second)
        (*table.pTarget)[first].Swap((*table.pTarget)[second]);
}

bool Reserve(TableHandle table, uint32 count) { return table->Reserve(uint64(table->GetCount()) + count); }

void SetRangeAt(TableHandle table, uint32 index, ScriptArguments values)
{
    for (uint32 i = 0; i < values.GetCount() && index + uint64(i) < table->GetCount(); ++i)
        AIScriptValue(values, i).StoreInto((*table.pTarget)[index + i]);
}

AIScriptHandleNumber NewInstance() { return AIScriptNewOwnedValue(ScriptHandleTable::kKindTable); }

// Copying a table onto itself leaves it as it is. The source is copied aside first: it may lie
// inside the table it replaces.
void Copy(TableHandle table, ScriptHandle<ScriptHandleTable::kKindTable, Table> source)
{
    if (table.pTarget == source.pTarget)
        return;
    const Table copy(*source.pTarget);
    table->Copy(copy);
}

// The range [first, end) of "getRangeAt"; empty when out of the table.
struct Range
{
    const Table* pTable = nullptr;
    uint32 iFirst = 0;
    uint32 iEnd = 0;

    Range(uint64 handle, uint32 first, uint32 count)
    {
        pTable = static_cast<const Table*>(ScriptValues::ResolveHandle(handle, ScriptHandleTable::kKindTable));
        const uint32 size = pTable ? pTable->GetCount() : 0;
        if (count == 0 || first >= size)
            return;
        iFirst = first;
        iEnd = first + (count < size - first ? count : size - first);
    }
};

int GetRangeAtLua(lua_State* state)
{
    const Range range(ScriptValues::LuaHandle(state, 1), ScriptValues::ToUInt32(ScriptValues::LuaNumber(state, 2)),
                      ScriptValues::ToUInt32(ScriptValues::LuaNumber(state, 3)));
    uint32 count = range.iEnd - range.iFirst;
    // Lua's C stack takes some thousands of values: a longer range gives what fits.
    while (count && !lua_checkstack(state, int(count < 0x7FFFFFFFu ? count : 0x7FFFFFFFu)))
        count /= 2;
    // A text pushed is compared with every text of its length that Lua hashes alike: the values
    // pushed before the script ran out of time are what it gets.
    for (uint32 i = 0; i < count; ++i)
    {
        if (ScriptBudget::MustStop())
            return int(i);
        AINativeValues::PushLua(state, (*range.pTable)[range.iFirst + i]);
    }
    return int(count);
}

// At most nCount values, and never more than a native call carries.
int GetRangeAtNative(int count, const QelX::AIVariable* arguments, QelX::AIVariable* outputs)
{
    const ScriptFaces::NativeSource source{count, arguments};
    const Range range(source.Handle(0), ScriptValues::ToUInt32(source.Number(1)), ScriptValues::ToUInt32(source.Number(2)));
    const uint32 written = range.iEnd - range.iFirst < AINativeCall::kMaxValues ? range.iEnd - range.iFirst : AINativeCall::kMaxValues;
    for (uint32 i = 0; i < written; ++i)
        AINativeValues::ToNative((*range.pTable)[range.iFirst + i], outputs[i]);
    return int(written);
}

constexpr ScriptRawFaces kGetRangeAt{&GetRangeAtLua, &GetRangeAtNative};

constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&IsEmpty>("table", "isEmpty", "bYes", "tTable"),
    ScriptAPIRow<&GetSize>("table", "getSize", "nSize", "tTable"),
    ScriptAPIRow<&GetAt>("table", "getAt", "vElement", "tTable, nIndex"),
    ScriptAPIRow<&GetLast>("table", "getLast", "vElement", "tTable"),
    ScriptAPIRow<&GetFirst>("table", "getFirst", "vElement", "tTable"),
    ScriptAPIRow<&SetAt>("table", "setAt", "", "tTable, nIndex, vValue"),
    ScriptAPIRow<&Empty>("table", "empty", "", "tTable"),
    ScriptAPIRow<&Add>("table", "add", "", "tTable, vValue"),
    ScriptAPIRow<&RemoveAt>("table", "removeAt", "", "tTable, nIndex"),
    ScriptAPIRow<&RemoveLast>("table", "removeLast", "", "tTable"),
    ScriptAPIRow<&RemoveFirst>("table", "removeFirst", "", "tTable"),
    ScriptAPIRow<&InsertAt>("table", "insertAt", "", "tTable, nIndex, vValue"),
    ScriptAPIRow<&Contains>("table", "contains", "bYes", "tTable, vValue"),
    ScriptAPIRow<&Shuffle>("table", "shuffle", "", "tTable"),
    ScriptAPIRow<&Reverse>("table", "reverse", "", "tTable"),
    ScriptAPIRow<&Swap>("table", "swap", "", "tTable, nIndex0, nIndex1"),
    ScriptAPIRow<&Reserve>("table", "reserve", "bOK", "tTable, nCount"),
    ScriptAPIRow<&kGetRangeAt>("table", "getRangeAt", "", "tTable, nIndex, nCount"),
    ScriptAPIRow<&SetRangeAt>("table", "setRangeAt", "", "tTable, nIndex, ..."),
    ScriptAPIRow<&NewInstance>("table", "newInstance", "tTable", ""),
    ScriptAPIRow<&Copy>("table", "copy", "", "tTable, tTableToCopy")};

constinit const ScriptAPIPackage oPackage("table", ScriptAPIPackage::MakeList(kFunctions));
}
}

const ScriptAPIPackage& AIScriptAPI_Table::GetInstance() { return TablePackage::oPackage; }
}
