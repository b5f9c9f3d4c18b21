/*
 * Moves script arguments into stored variables, searches variables for an argument, and hands new
 * owned values back to scripts. Storing goes through Make, which builds a complete separate value,
 * and StoreInto, which swaps it in only on success. IsIn does not build a variable; it compares
 * the argument with each element directly, by type and then by content. Handles are resolved
 * through the current handle table, so without one no handle names anything.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptValue.h"

#include "EngineCore/HighLevel/AI/AIValueHandles.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"

#include <cstring>

// Lua's headers declare plain C functions; without this block the C++ compiler would look for
// mangled names and linking against a C build of Lua would fail.
extern "C"
{
#include <lua.h>
}

namespace Quorin::EngineCore
{
bool AIScriptValue::Make(AIVariable& out) const
{
    switch (GetType())
    {
    case ScriptArguments::kTypeBoolean: out.SetBooleanValue(oRun.GetBoolean(iIndex)); return true;
    case ScriptArguments::kTypeNumber: out.SetNumberValue(oRun.GetNumber(iIndex)); return true;
    case ScriptArguments::kTypeString:
    {
        const ScriptText text = oRun.GetText(iIndex);
        // The size passed on includes the closing zero, except for an empty text: "abc" gives 4
        // and "" gives 0.
        out.SetStringValue(text.pText, text.iLength ? text.iLength + 1 : 0);
        return true;
    }
    case ScriptArguments::kTypeHandle:
    {
        const ScriptHandleTable* handles = ScriptHandleTable::GetCurrent();
        uint8 kind = 0;
        // The kind starts at 0 and is filled in by the lookup, so the switch below picks the cast
        // that fits the target; a wrong pairing would read the target as another type.
        void* target = handles ? handles->GetEntry(oRun.GetHandle(iIndex), kind) : nullptr;
        switch (kind)
        {
        case ScriptHandleTable::kKindObject: out.SetObjectValue(static_cast<const Object*>(target)); return true;
        case ScriptHandleTable::kKindTable: out.SetTableValue(*static_cast<const AIVariable::Table*>(target)); return true;
        case ScriptHandleTable::kKindHashTable:
            out.SetType(AIVariable::kTypeHashTable);
            out.SetHashTableValue(*static_cast<const AIVariable::HashTable*>(target));
            return true;
        case ScriptHandleTable::kKindXMLDocument:
            out.SetType(AIVariable::kTypeXML);
            out.SetXMLValue(*static_cast<const XMLObject*>(target));
            return true;
        default: return false;
        }
    }
    // Nil and values no element can hold: an object value naming nothing.
    default: out.SetObjectValue(0, 0); return true;
    }
}

void AIScriptValue::StoreInto(AIVariable& element) const
{
    // Building aside matters when a table is stored into one of its own elements: the copy is
    // finished before that element changes.
    AIVariable value;
    if (Make(value))
        element.Swap(value);
}

namespace
{
template <typename Match>
bool Any(const AIVariable* elements, uint32 count, Match match)
{
    for (uint32 i = 0; i < count; ++i)
        if (match(elements[i]))
            return true;
    return false;
}
}

bool AIScriptValue::IsIn(const AIVariable* elements, uint32 count) const
{
    switch (GetType())
    {
    case ScriptArguments::kTypeNil:
        return Any(elements, count, [](const AIVariable& element) {
            // Both forms count as empty because Make stores nil as an object value that names
            // nothing.
            return element.GetType() == AIVariable::kTypeNil || (element.GetType() == AIVariable::kTypeObject && !element.GetObjectValue());
        });
    case ScriptArguments::kTypeBoolean:
    {
        const bool value = oRun.GetBoolean(iIndex);
        return Any(elements, count,
                   [value](const AIVariable& element) { return element.GetType() == AIVariable::kTypeBoolean && element.GetBooleanValue() == value; });
    }
    case ScriptArguments::kTypeNumber:
    {
        const float value = oRun.GetNumber(iIndex);
        // This is an exact float comparison without tolerance, so NaN finds nothing, not even a
        // stored NaN.
        return Any(elements, count,
                   [value](const AIVariable& element) { return element.GetType() == AIVariable::kTypeNumber && element.GetNumberValue() == value; });
    }
    case ScriptArguments::kTypeString:
    {
        const ScriptText text = oRun.GetText(iIndex);
        return Any(elements, count, [text](const AIVariable& element) {
            const String& held = element.GetStringValue();
            // Lengths are compared first, so memcmp stays inside both buffers, and texts with
            // embedded zeros are compared in full.
            return element.GetType() == AIVariable::kTypeString && held.GetCharCount() == text.iLength &&
                   std::memcmp(held.GetBuffer(), text.pText, text.iLength) == 0;
        });
    }
    case ScriptArguments::kTypeHandle:
    {
        // Only an object handle names something an element can hold.
        const Object* object =
            static_cast<const Object*>(ScriptValues::ResolveHandle(oRun.GetHandle(iIndex), ScriptHandleTable::kKindObject));
        // A handle that no longer resolves finds nothing; without the null test it would match the
        // elements that name no object.
        return object && Any(elements, count, [object](const AIVariable& element) {
                   return element.GetType() == AIVariable::kTypeObject && element.GetObjectValue() == object;
               });
    }
    default: return false;
    }
}

void AIScriptHandleNumber::Push(lua_State* state, uint64 handle)
{
    // The pointer only carries the handle's bits and is not an address to read from.
    if (handle)
        lua_pushlightuserdata(state, reinterpret_cast<void*>(uintptr_t(handle)));
    else
        lua_pushnil(state);
}

AIScriptHandleNumber AIScriptNewOwnedValue(uint8 kind)
{
    ScriptHandleTable* handles = ScriptHandleTable::GetCurrent();
    void* value = handles ? AIValueHandles::NewOwned(kind) : nullptr;
    const uint64 handle = value ? handles->AddHandle(kind, value, true) : 0;
    // A value that got no handle has no owner, so it is released here or it would leak.
    if (value && !handle)
        AIValueHandles::ReleaseOwned(kind, value);
    return {handle};
}
}
