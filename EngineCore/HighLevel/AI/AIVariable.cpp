#include "EngineCore/HighLevel/AI/AIVariable.h"

#include "EngineCore/LowLevel/Core/File.h"

namespace Quorin::EngineCore
{
AIVariable& AIVariable::operator=(const AIVariable& source)
{
    if (this == &source)
        return *this;
    SetType(kTypeNil);
    SetType(source.iType);
    iFlags = source.iFlags;
    iStatus = source.iStatus;
    switch (iType)
    {
    case kTypeNumber: fNumber = source.fNumber; break;
    case kTypeString: sString = source.sString; break;
    case kTypeBoolean: iBoolean = source.iBoolean & 1; break;
    case kTypeObject: pObject = source.pObject; break;
    default: break;
    }
    return *this;
}

void AIVariable::SetType(uint8 type)
{
    sString.Empty();
    pObject = nullptr;
    switch (type)
    {
    case kTypeNumber: fNumber = 0.0f; break;
    case kTypeBoolean: iBoolean = 0; break;
    case kTypeNil:
    case kTypeString:
    case kTypeObject: break;
    default: type = kTypeNil; break;
    }
    iType = type;
}

void AIVariable::SetNumberValue(float value)
{
    SetType(kTypeNumber);
    fNumber = value;
}

void AIVariable::SetBooleanValue(bool value)
{
    SetType(kTypeBoolean);
    iBoolean = value ? 1 : 0;
}

void AIVariable::SetStringValue(const String& text)
{
    // The text may be this variable's own.
    String copy(text);
    SetType(kTypeString);
    sString = static_cast<String&&>(copy);
}

void AIVariable::SetObjectValue(Object* object)
{
    SetType(kTypeObject);
    pObject = object;
}
}

namespace Quorin::EngineCore
{
bool AIVariable::Load(File& file)
{
    uint8 type = kTypeNil;
    file >> type;
    SetType(kTypeNil);
    switch (type)
    {
    case kTypeNumber:
    {
        float value = 0.0f;
        file >> value;
        SetNumberValue(value);
        break;
    }
    case kTypeString:
    {
        String text;
        file >> text;
        SetStringValue(text);
        break;
    }
    case kTypeBoolean:
    {
        uint8 value = 0;
        file >> value;
        SetBooleanValue(value != 0);
        break;
    }
    case kTypeTable:
    {
        uint32 count = 0;
        file >> count;
        for (uint32 i = 0; i < count && !file.HasReadPastEnd(); ++i)
        {
            file.BeginReadSection();
            file.EndReadSection();
        }
        break;
    }
    case kTypeObject: SetObjectValue(nullptr); break;
    case kTypeXML:
    {
        String text;
        file >> text;
        break;
    }
    default: break;
    }
    return true;
}

bool AIVariable::Save(File& file) const
{
    file << iType;
    switch (iType)
    {
    case kTypeNumber: file << fNumber; break;
    case kTypeString: file << sString; break;
    case kTypeBoolean: file << uint8(iBoolean & 1); break;
    default: break;
    }
    return true;
}
}
