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
template <typename T>
T* Resolve(const QelX::AIVariable& value, uint8 kind)
{
    return static_cast<T*>(ScriptValues::ResolveHandle(ScriptValues::NativeHandle(value), kind));
}
}

void AINativeValues::ToNative(const AIVariable& value, QelX::AIVariable& out)
{
    switch (value.GetType())
    {
    case AIVariable::kTypeNumber: ScriptValues::SetNumber(out, value.GetNumberValue()); break;
    case AIVariable::kTypeString: ScriptValues::SetString(out, value.GetStringValue().GetBuffer(), value.GetStringValue().GetCharCount()); break;
    case AIVariable::kTypeBoolean: ScriptValues::SetBoolean(out, value.GetBooleanValue()); break;
    case AIVariable::kTypeTable: ScriptValues::SetHandle(out, ScriptHandleTable::kKindTable, value.GetTableValue()); break;
    case AIVariable::kTypeObject: ScriptValues::SetHandle(out, ScriptHandleTable::kKindObject, value.GetObjectValue()); break;
    case AIVariable::kTypeHashTable: ScriptValues::SetHandle(out, ScriptHandleTable::kKindHashTable, value.GetHashTableValue()); break;
    case AIVariable::kTypeXML: ScriptValues::SetHandle(out, ScriptHandleTable::kKindXMLDocument, value.GetXMLValue()); break;
    default: ScriptValues::SetNil(out); break;
    }
}

bool AINativeValues::FromNative(const QelX::AIVariable& value, AIVariable& variable)
{
    switch (variable.GetType())
    {
    case AIVariable::kTypeNumber:
    {
        float number = value.fNumber;
        if (value.iType != QelX::AIVariable::kTypeNumber &&
            (value.iType != QelX::AIVariable::kTypeString || !ScriptValues::ParseNumber(value.pString, number)))
            return false;
        variable.SetNumberValue(number);
        return true;
    }
    case AIVariable::kTypeString:
        if (value.iType == QelX::AIVariable::kTypeString)
            variable.SetStringValue(String(value.pString ? value.pString : ""));
        else if (value.iType == QelX::AIVariable::kTypeNumber)
        {
            char text[32];
            std::snprintf(text, sizeof(text), "%g", double(value.fNumber));
            variable.SetStringValue(String(text));
        }
        else
            return false;
        return true;
    case AIVariable::kTypeBoolean:
        if (value.iType != QelX::AIVariable::kTypeBoolean)
            return false;
        variable.SetBooleanValue((value.iBoolean & 1) != 0);
        return true;
    case AIVariable::kTypeTable:
        if (const AIVariable::Table* table = Resolve<AIVariable::Table>(value, ScriptHandleTable::kKindTable))
        {
            if (table != variable.GetTableValue())
                variable.SetTableValue(*table);
            return true;
        }
        return false;
    case AIVariable::kTypeObject:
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
