#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Quorin::EngineCore
{
class File;
class Object;

// The engine's script value. Tables, hash tables and XML values arrive with the script host; until
// then a variable holds nil, a number, a string, a boolean or an object.
class AIVariable
{
public:
    enum Type : uint8
    {
        kTypeNil = 0,
        kTypeNumber = 1,
        kTypeString = 2,
        kTypeBoolean = 3,
        kTypeTable = 4,
        kTypeObject = 5,
        kTypeHashTable = 6,
        kTypeXML = 7
    };

    AIVariable() = default;
    AIVariable(const AIVariable& other) { *this = other; }
    // Resets to nil first, then takes the source's type, flags, status and value.
    AIVariable& operator=(const AIVariable& source);
    ~AIVariable() { SetType(kTypeNil); }

    uint8 GetType() const { return iType; }
    // Frees the current value; the new one is empty (0, false, "", no object). A type this build
    // cannot hold yet leaves the variable nil.
    void SetType(uint8 type);

    uint8 GetFlags() const { return iFlags; }
    void SetFlags(uint8 flags) { iFlags = flags; }
    uint16 GetStatus() const { return iStatus; }
    void SetStatus(uint16 status) { iStatus = status; }

    float GetNumberValue() const { return iType == kTypeNumber ? fNumber : 0.0f; }
    bool GetBooleanValue() const { return iType == kTypeBoolean && (iBoolean & 1) != 0; }
    // Empty unless the variable is a string.
    const String& GetStringValue() const { return sString; }
    // The object is referred to, not held: whoever removes an object makes the variables forget it.
    Object* GetObjectValue() const { return iType == kTypeObject ? pObject : nullptr; }

    void SetNumberValue(float value);
    void SetBooleanValue(bool value);
    void SetStringValue(const String& text);
    void SetObjectValue(Object* object);

    // The stored form: the type byte, then a float, a string, a boolean byte, or a table's element
    // count and one section per element; objects and hash tables store nothing, XML its text. Values
    // this build cannot hold yet are read past and come back nil. Both answer true.
    bool Load(File& file);
    bool Save(File& file) const;

private:
    uint8 iType = kTypeNil;
    uint8 iFlags = 0;
    uint16 iStatus = 0;
    union
    {
        float fNumber;
        uint8 iBoolean;
        Object* pObject = nullptr;
    };
    String sString;
};
}
