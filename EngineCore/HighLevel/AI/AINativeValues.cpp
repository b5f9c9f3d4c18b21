/*
 * Converts engine script variables to their native and Lua forms, and takes native values back.
 * Outgoing values pass through Visit, which picks the case by type and calls a sink, so ToNative
 * and PushLua differ just in the writer they supply. Incoming values pass through FromNative,
 * where the destination's current type decides what is accepted and handles are resolved against
 * the kind that type expects.
 */
#include "EngineCore/HighLevel/AI/AINativeValues.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptValues.h"
#include "EngineCore/QelX/AIVariable.h"

#include <cstdio>

namespace Quorin::EngineCore
{
namespace
{
// The cast has only the kind to go by, so T must be the type that Visit hands out under the same
// kind.
template <typename T>
T* Resolve(const QelX::AIVariable& value, uint8 kind)
{
    return static_cast<T*>(ScriptValues::ResolveHandle(ScriptValues::NativeHandle(value), kind));
}
}

namespace
{
// One walk over a value's types for both faces; `sink` is the face's writer.
template <typename Sink>
void Visit(const AIVariable& value, const Sink& sink)
{
    switch (value.GetType())
    {
    case AIVariable::kTypeNumber: sink.Number(value.GetNumberValue()); break;
    // The length goes along with the text, so a sink need not measure it again.
    case AIVariable::kTypeString: sink.String(value.GetStringValue().GetBuffer(), value.GetStringValue().GetCharCount()); break;
    case AIVariable::kTypeBoolean: sink.Boolean(value.GetBooleanValue()); break;
    case AIVariable::kTypeTable: sink.Handle(ScriptHandleTable::kKindTable, value.GetTableValue()); break;
    case AIVariable::kTypeObject: sink.Handle(ScriptHandleTable::kKindObject, value.GetObjectValue()); break;
    case AIVariable::kTypeHashTable: sink.Handle(ScriptHandleTable::kKindHashTable, value.GetHashTableValue()); break;
    case AIVariable::kTypeXML: sink.Handle(ScriptHandleTable::kKindXMLDocument, value.GetXMLValue()); break;
    default: sink.Nil(); break;
    }
}

// Refers to the caller's value and must not outlive it. Its methods have to match those of
// LuaSink, since Visit is instantiated with both.
struct NativeSink
{
    QelX::AIVariable& oOut;

    void Number(float number) const { ScriptValues::SetNumber(oOut, number); }
    void String(const char* text, uint32 length) const { ScriptValues::SetString(oOut, text, length); }
    void Boolean(bool flag) const { ScriptValues::SetBoolean(oOut, flag); }
    void Handle(uint8 kind, void* pointer) const { ScriptValues::SetHandle(oOut, kind, pointer); }
    void Nil() const { ScriptValues::SetNil(oOut); }
};

struct LuaSink
{
    lua_State* pState;

    void Number(float number) const { ScriptValues::PushNumber(pState, number); }
    void String(const char* text, uint32 length) const { ScriptValues::PushString(pState, text, length); }
    void Boolean(bool flag) const { ScriptValues::PushBoolean(pState, flag); }
    void Handle(uint8 kind, void* pointer) const { ScriptValues::PushHandle(pState, kind, pointer); }
    void Nil() const { ScriptValues::PushNil(pState); }
};
}

void AINativeValues::ToNative(const AIVariable& value, QelX::AIVariable& out) { Visit(value, NativeSink{out}); }

void AINativeValues::PushLua(lua_State* state, const AIVariable& value) { Visit(value, LuaSink{state}); }

bool AINativeValues::FromNative(const QelX::AIVariable& value, AIVariable& variable)
{
    // The switch is on the destination, not on the incoming value: a store never changes the
    // variable's type, and a mismatch returns before a setter runs.
    switch (variable.GetType())
    {
    case AIVariable::kTypeNumber:
    {
        float number = value.fNumber;
        // The type is tested before pString is used, so a boolean or handle never reaches
        // ParseNumber. For text, the fNumber read above is just a starting value that the parsed
        // number replaces.
        if (value.iType != QelX::AIVariable::kTypeNumber &&
            (value.iType != QelX::AIVariable::kTypeString || !ScriptValues::ParseNumber(value.pString, number)))
            return false;
        variable.SetNumberValue(number);
        return true;
    }
    case AIVariable::kTypeString:
        if (value.iType == QelX::AIVariable::kTypeString)
            variable.SetStringValue(value.pString);
        else if (value.iType == QelX::AIVariable::kTypeNumber)
        {
            char text[32];
            // The format keeps six significant digits: 0.5 gives "0.5", while 1234567 gives
            // "1.23457e+06" and loses its last digit. The longest such text fits well within the
            // 32 characters.
            std::snprintf(text, sizeof(text), "%g", double(value.fNumber));
            variable.SetStringValue(String(text));
        }
        else
            return false;
        return true;
    case AIVariable::kTypeBoolean:
        if (value.iType != QelX::AIVariable::kTypeBoolean)
            return false;
        // Just the lowest bit counts: 3 is stored as true, 2 as false.
        variable.SetBooleanValue((value.iBoolean & 1) != 0);
        return true;
    case AIVariable::kTypeTable:
        if (const AIVariable::Table* table = Resolve<AIVariable::Table>(value, ScriptHandleTable::kKindTable))
        {
            // The handle may name this variable's own table, which already has the wanted content;
            // the copy is skipped and the store still succeeds.
            if (table != variable.GetTableValue())
                variable.SetTableValue(*table);
            return true;
        }
        return false;
    case AIVariable::kTypeObject:
        // Nil is handled before Resolve so that it clears the reference, whereas a handle that
        // does not resolve is refused and leaves the old object in place.
        if (value.iType == QelX::AIVariable::kTypeNil)
        {
            variable.SetObjectValue(nullptr);
            return true;
        }
        if (const Object* object = Resolve<Object>(value, ScriptHandleTable::kKindObject))
        {
            variable.SetObjectValue(object);
            return true;
        }
        return false;
    case AIVariable::kTypeHashTable:
        if (const AIVariable::HashTable* entries = Resolve<AIVariable::HashTable>(value, ScriptHandleTable::kKindHashTable))
        {
            variable.SetHashTableValue(*entries);
            return true;
        }
        return false;
    case AIVariable::kTypeXML:
        if (const XMLObject* xml = Resolve<XMLObject>(value, ScriptHandleTable::kKindXMLDocument))
        {
            variable.SetXMLValue(*xml);
            return true;
        }
        return false;
    default: return false;
    }
}
}
