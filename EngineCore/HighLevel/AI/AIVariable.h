#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/CountedString.h"
#include "EngineCore/LowLevel/Foundation/StringHashTable.h"

namespace Quorin::EngineCore
{
class File;
class Object;
class XMLObject;

// The engine's script value: nil, a number, a string, a boolean, a table, an object named by its
// scene and object IDs, a hash table or an XML value. Tables, hash tables and XML values own their
// container, created empty when the type is set.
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

    // Containers and texts are script memory: the running game's budget may refuse them.
    static constexpr uint8 kMemoryTag = kMemoryTagScriptValues;
    using Table = Array<AIVariable, kMemoryTag>;
    // Keys count against the budget like texts.
    using HashKey = CountedString<kMemoryTag>;
    using HashTable = EngineCore::HashTable<HashKey, AIVariable, kMemoryTag, StringOrder>;

    // Tables nest without limit in memory; a stored form nested deeper than this is cut there.
    static constexpr uint32 kMaxStoredDepth = 64;

    AIVariable() = default;
    AIVariable(const AIVariable& other) { *this = other; }
    // Deep copy: the old value is freed first, even when both have the same type.
    AIVariable& operator=(const AIVariable& source);
    // Inline: argument rows are built and dropped on every handler call, mostly of plain values.
    ~AIVariable()
    {
        if (OwnsValue(iType))
            FreeValue();
    }

    // The XML values' documents, allocated as the variables allocate theirs (memory tag 11).
    static XMLObject* NewXMLObject();
    static void DeleteXMLObject(XMLObject* object);

    // Exchanges the two values whole, containers included, without copying them.
    void Swap(AIVariable& other);

    [[nodiscard]] uint8 GetType() const { return iType; }
    // No effect when the variable has that type already. Otherwise frees the current value; the new
    // one is empty (0, false, "", the null object, an empty container). Any byte is accepted; a type
    // above 7 carries no value.
    void SetType(uint8 type)
    {
        if (type != iType)
            ChangeType(type);
    }

    [[nodiscard]] uint8 GetFlags() const { return iFlags; }
    void SetFlags(uint8 flags) { iFlags = flags; }
    [[nodiscard]] uint16 GetStatus() const { return iStatus; }
    void SetStatus(uint16 status) { iStatus = status; }

    [[nodiscard]] float GetNumberValue() const { return iType == kTypeNumber ? fNumber : 0.0f; }
    [[nodiscard]] bool GetBooleanValue() const { return iType == kTypeBoolean && (iBoolean & 1) != 0; }
    // Empty unless the variable is a string.
    [[nodiscard]] const String& GetStringValue() const { return sString; }
    // The object the value names, resolved through the current game each time: null without a game,
    // when the object is gone or when its destruction is pending.
    [[nodiscard]] Object* GetObjectValue() const;
    [[nodiscard]] uint32 GetObjectSceneID() const { return iType == kTypeObject ? oObject.iSceneID : 0; }
    [[nodiscard]] uint32 GetObjectID() const { return iType == kTypeObject ? oObject.iObjectID : 0; }
    // Null unless the variable holds that container.
    [[nodiscard]] Table* GetTableValue() const { return iType == kTypeTable ? pTable : nullptr; }
    [[nodiscard]] HashTable* GetHashTableValue() const { return iType == kTypeHashTable ? pHashTable : nullptr; }
    [[nodiscard]] XMLObject* GetXMLValue() const { return iType == kTypeXML ? pXML : nullptr; }

    void SetNumberValue(float value)
    {
        SetType(kTypeNumber);
        fNumber = value;
    }
    void SetBooleanValue(bool value)
    {
        SetType(kTypeBoolean);
        iBoolean = value ? 1 : 0;
    }
    void SetStringValue(const String& text);
    // Reuses the buffer the variable holds when the text fits it; null is the empty string.
    void SetStringValue(const char* text);
    // `length` bytes of `text`, its terminator included.
    void SetStringValue(const char* text, uint32 length);
    // `count` characters of `chars`, which go on past them.
    void SetStringChars(const char* chars, uint32 count);
    // The object's current scene and object IDs; null gives the null object reference.
    void SetObjectValue(const Object* object);
    void SetObjectValue(uint32 sceneID, uint32 objectID)
    {
        SetType(kTypeObject);
        oObject = {sceneID, objectID};
    }
    // The IDs an object reference to it would hold (zeros for null), without making one.
    static void GetObjectIDs(const Object* object, uint32& sceneID, uint32& objectID);
    // The running game's object of those IDs; null when it is gone or its destruction is pending.
    [[nodiscard]] static Object* FindObject(uint32 sceneID, uint32 objectID);
    // Copies of the elements replace the previous ones.
    void SetTableValue(const Table& elements);
    // A copy of the hash table, or of the XML object (by its template when it has one), in place of
    // the one held; nothing when the variable holds no such container.
    void SetHashTableValue(const HashTable& entries);
    // Whether copies of the keys of `entries` fit the budget now; logs when they do not.
    [[nodiscard]] static bool KeysFit(const HashTable& entries);
    void SetXMLValue(const XMLObject& xml);

    // Values naming the object (in tables and hash tables too) become the null object reference.
    void ForgetObject(const Object* object);

    // The stored form: the type byte, then a float, a string, a boolean byte, a table's element
    // count and one section per element, or an XML value's text or template name; objects and hash
    // tables store nothing. Both answer true: bad data is read past, with a log line.
    bool Load(File& file) { return Load(file, 0); }
    bool Save(File& file) const;

    // Reads the XML of a stored form or model file: XML text when it holds a "<", else (when
    // `templateName` allows) the name of an XML template in the data folder. Empty text leaves the
    // value empty.
    void LoadXMLText(const String& text, bool templateName);
    // Appends `count` elements, each read from its own section in the stored form (a table only).
    void LoadTableElements(File& file, uint32 count) { LoadTableElements(file, count, 0); }
    // What `Save` writes for an XML value: the template's name while the document is still the
    // template's, else the document's text, so that edits survive.
    void GetXMLStoredText(String& text) const;

private:
    bool Load(File& file, uint32 depth);
    // Reads `count` element sections into the table, after checking the count against the bytes left.
    void LoadTableElements(File& file, uint32 count, uint32 depth);
    // Texts, tables, hash tables and XML values hold what must be freed with them.
    [[nodiscard]] static bool OwnsValue(uint8 type)
    {
        constexpr uint32 kOwning = 1u << kTypeString | 1u << kTypeTable | 1u << kTypeHashTable | 1u << kTypeXML;
        return type < 32 && ((kOwning >> type) & 1u) != 0;
    }
    void FreeValue();
    // `SetType` for another type.
    void ChangeType(uint8 type);
    // `length` bytes of `text` (terminator included) as the string value, charged to the script
    // memory first; a text past the budget is refused with a log line and the value stays as it was.
    void AssignText(const char* text, uint32 length);

    uint8 iType = kTypeNil;
    uint8 iFlags = 0;
    uint16 iStatus = 0;
    union
    {
        float fNumber;
        uint8 iBoolean;
        struct
        {
            uint32 iSceneID;
            uint32 iObjectID;
        } oObject = {0, 0};
        Table* pTable;
        HashTable* pHashTable;
        XMLObject* pXML;
    };
    String sString;

};
}
