/*
 * Implements the script variable: one typed value that owns its text, table, hash table or XML
 * object and can be copied, swapped, stored and loaded. The non-text values share storage, so a
 * change of type first frees the old value and then makes an empty container of the new type. That
 * container is null when memory runs out, which is why the methods test the pointer as well as the
 * type. Text is charged to a memory account by its length, and containers drop the script handles
 * to them before they are freed. Saving and loading recurse through nested tables and must agree
 * on the order of the fields.
 */
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include "EngineCore/HighLevel/AI/AIValueHandles.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

#include <cstring>
#include <utility>

namespace Quorin::EngineCore
{
// XMLObject is polymorphic without being a TaggedObject: its exact type is known here.
XMLObject* AIVariable::NewXMLObject()
{
    // Allocated and constructed by hand, so DeleteXMLObject has to run the destructor and give
    // back the same size and tag.
    void* block = QUORIN_ALLOCATE(sizeof(XMLObject), kMemoryTagAI);
    return block ? new (block) XMLObject() : nullptr;
}

void AIVariable::DeleteXMLObject(XMLObject* object)
{
    object->~XMLObject();
    Memory::Free(object, sizeof(XMLObject), kMemoryTagAI);
}

namespace
{
// A section's size field is the least an element can take in a stored table.
constexpr uint32 kMinStoredElementSize = 4;
}

AIVariable& AIVariable::operator=(const AIVariable& source)
{
    if (this == &source)
        return *this;
    // The source may sit inside the container held (x = x[0]): that container is freed only once
    // the copy is made.
    AIVariable held;
    // Moves the container into `held` without copying it. Clearing the type and the shared storage
    // here keeps the SetType calls below from freeing it; `held` frees it on leaving the method.
    if (iType == kTypeTable || iType == kTypeHashTable)
    {
        held.iType = iType;
        if (iType == kTypeTable)
            held.pTable = pTable;
        else
            held.pHashTable = pHashTable;
        iType = kTypeNil;
        oObject = {0, 0};
    }
    // Going through nil drops the old value even when both types are equal, so the copy starts
    // from an empty one.
    SetType(kTypeNil);
    SetType(source.iType);
    iFlags = source.iFlags;
    iStatus = source.iStatus;
    switch (iType)
    {
    case kTypeNumber: fNumber = source.fNumber; break;
    case kTypeString: SetStringValue(source.sString); break;
    case kTypeBoolean: iBoolean = source.iBoolean & 1; break;
    case kTypeTable:
        if (pTable && source.pTable)
            SetTableValue(*source.pTable);
        break;
    // The IDs are looked up and read back from the object found, so a reference to an object that
    // is gone is copied as no object.
    case kTypeObject: SetObjectValue(source.GetObjectValue()); break;
    case kTypeHashTable:
        if (source.pHashTable)
            SetHashTableValue(*source.pHashTable);
        break;
    case kTypeXML:
        if (source.pXML)
            SetXMLValue(*source.pXML);
        break;
    default: break;
    }
    return *this;
}

void AIVariable::SetHashTableValue(const HashTable& entries)
{
    // When the keys do not fit, the entries held before stay as they are.
    if (iType == kTypeHashTable && pHashTable && pHashTable != &entries && KeysFit(entries))
        pHashTable->Copy(entries);
}

bool AIVariable::KeysFit(const HashTable& entries)
{
    // Summed in 64 bits, so many long keys cannot wrap the total to a small one.
    uint64 bytes = 0;
    for (const HashKey& key : entries.GetKeys())
        bytes += key.GetLength();
    if (HashKey::Fits(bytes))
        return true;
    ScriptBudget::LogRefused("keys", bytes);
    return false;
}

void AIVariable::SetXMLValue(const XMLObject& xml)
{
    if (iType != kTypeXML || !pXML || pXML == &xml)
        return;
    if (XMLTemplate* xmlTemplate = xml.GetTemplate())
        pXML->CreateFromTemplate(xmlTemplate);
    else
        pXML->CopyFrom(&xml.GetDocument());
}

// Leaves iType as it was: ChangeType sets the new one straight after.
void AIVariable::FreeValue()
{
    switch (iType)
    {
    case kTypeString:
        // The length is what was charged for the text, so it must be read before the string is
        // emptied.
        Memory::Discharge(kMemoryTag, sString.GetLength());
        sString.Empty();
        break;
    case kTypeTable:
        if (pTable)
        {
            // Handles go first, so none is left naming freed memory. The same order holds for the
            // hash table and XML cases below.
            AIValueHandles::Forget(pTable);
            Memory::Delete(pTable, kMemoryTag);
        }
        break;
    case kTypeHashTable:
        if (pHashTable)
        {
            AIValueHandles::Forget(pHashTable);
            Memory::Delete(pHashTable, kMemoryTag);
        }
        break;
    case kTypeXML:
        if (pXML)
        {
            AIValueHandles::Forget(pXML);
            AIValueHandles::ForgetXMLTree(pXML);
            DeleteXMLObject(pXML);
        }
        break;
    default: break;
    }
    // Clears the storage shared with the pointers, so a freed container can be neither reached nor
    // freed again.
    oObject = {0, 0};
}

void AIVariable::ChangeType(uint8 type)
{
    FreeValue();
    iType = type;
    switch (type)
    {
    case kTypeTable: pTable = QUORIN_NEW(Table, kMemoryTag); break;
    case kTypeHashTable: pHashTable = QUORIN_NEW(HashTable, kMemoryTag); break;
    case kTypeXML: pXML = NewXMLObject(); break;
    default: break;
    }
}

void AIVariable::Swap(AIVariable& other)
{
    std::swap(iType, other.iType);
    std::swap(iFlags, other.iFlags);
    std::swap(iStatus, other.iStatus);
    // oObject stands for the whole shared storage, so containers change owner without being
    // copied. The text lies outside it and is swapped on its own; its charge stays right because
    // the total does not change.
    std::swap(oObject, other.oObject);
    std::swap(sString, other.sString);
}

// `length` counts the terminator, so 0 and 1 both mean an empty text. Only growth is charged
// beforehand, and a refused charge leaves the held text unchanged.
void AIVariable::AssignText(const char* text, uint32 length)
{
    const uint32 held = sString.GetLength();
    const uint32 wanted = length > 1 ? length : 0;
    if (wanted > held && !Memory::Charge(kMemoryTag, wanted - held))
    {
        ScriptBudget::LogRefused("a text", wanted);
        return;
    }
    // `text` may lie in the held buffer: the string copes with that. The copy lives in the string
    // pools, which the charge stands for: it is charged to no script's account besides.
    const uint32 charged = wanted > held ? wanted : held;
    const Memory::Uncounted uncounted;
    sString.AssignChars(text, wanted ? wanted - 1 : 0);
    // Settles the charge on the length really held. Going from length 4 to 6 charges 2 and returns
    // nothing; going from 6 to 4 charges nothing and returns 2. A string that failed to grow
    // returns the unused part too.
    Memory::Discharge(kMemoryTag, charged - sString.GetLength());
}

void AIVariable::SetStringValue(const String& text)
{
    // A string set to its own text has nothing to do.
    if (iType == kTypeString && &text == &sString)
        return;
    SetType(kTypeString);
    AssignText(text.GetBuffer(), text.GetLength());
}

void AIVariable::SetStringValue(const char* text)
{
    SetType(kTypeString);
    // A null text gives length 0 and so empties the string.
    AssignText(text, text ? uint32(std::strlen(text)) + 1 : 0);
}

void AIVariable::SetStringValue(const char* text, uint32 length)
{
    SetType(kTypeString);
    AssignText(text, length);
}

void AIVariable::SetStringChars(const char* chars, uint32 count)
{
    SetType(kTypeString);
    // `count` leaves out the terminator, so 3 characters become length 4. At kMaxLength nothing is
    // added, and AssignText then drops the last character to make room for the terminator.
    AssignText(chars, count < String::kMaxLength ? count + 1 : count);
}

void AIVariable::GetObjectIDs(const Object* object, uint32& sceneID, uint32& objectID)
{
    // Zeroed first, so a null object or a missing hook yields 0, 0, which means no object.
    sceneID = objectID = 0;
    const KernelHooks& hooks = Kernel::GetInstance()->GetHooks();
    if (object && hooks.pfnGetObjectIDs)
        hooks.pfnGetObjectIDs(object, sceneID, objectID);
}

void AIVariable::SetObjectValue(const Object* object)
{
    uint32 sceneID = 0, objectID = 0;
    GetObjectIDs(object, sceneID, objectID);
    SetObjectValue(sceneID, objectID);
}

void AIVariable::SetTableValue(const Table& elements)
{
    // Each element is copied once: copying twice per level would double the cost of every level of
    // a nested table.
    if (iType == kTypeTable && pTable && pTable->GetCount())
    {
        // The elements may be this table's own or lie inside it: the old table goes only after the copy.
        Table* fresh = QUORIN_NEW(Table, kMemoryTag);
        // Without memory for the copy, the old table stays in place with its handles.
        if (!fresh)
            return;
        fresh->Copy(elements);
        AIValueHandles::Forget(pTable);
        Memory::Delete(pTable, kMemoryTag);
        pTable = fresh;
        return;
    }
    // An empty table holds nothing `elements` could lie inside, so it is filled in place and
    // handles to it stay valid.
    SetType(kTypeTable);
    if (pTable && pTable != &elements)
        pTable->Copy(elements);
}

Object* AIVariable::GetObjectValue() const { return iType == kTypeObject ? FindObject(oObject.iSceneID, oObject.iObjectID) : nullptr; }

Object* AIVariable::FindObject(uint32 sceneID, uint32 objectID)
{
    // Object ID 0 stands for no object, whatever the scene.
    if (objectID == 0)
        return nullptr;
    const Kernel* kernel = Kernel::GetInstance();
    Game* game = kernel->GetCurrentGame();
    if (!game || !kernel->GetHooks().pfnFindObject)
        return nullptr;
    // The hook takes the object ID before the scene ID, the other way round from this method.
    return kernel->GetHooks().pfnFindObject(game, objectID, sceneID);
}

// Clears the references to `object` in this value and, through nested tables and hash tables, in
// the values it contains. It has to run while the object can still give its IDs.
void AIVariable::ForgetObject(const Object* object)
{
    if (!object)
        return;
    switch (iType)
    {
    case kTypeTable:
        if (pTable)
            for (AIVariable& element : *pTable)
                element.ForgetObject(object);
        break;
    case kTypeHashTable:
        if (pHashTable)
            for (uint32 i = 0; i < pHashTable->GetCount(); ++i)
                pHashTable->GetAt(i).ForgetObject(object);
        break;
    case kTypeObject:
    {
        uint32 sceneID = 0, objectID = 0;
        const KernelHooks& hooks = Kernel::GetInstance()->GetHooks();
        if (oObject.iObjectID == 0 || !hooks.pfnGetObjectIDs)
            break;
        const bool inScene = hooks.pfnGetObjectIDs(object, sceneID, objectID);
        // An ID with the top bit set matches whatever the scene: 0x80000005 is compared alone.
        // Without that bit, as in 0x00000005, the object must be in a scene and the scene IDs must
        // match too.
        const bool runtime = (objectID & 0x80000000u) != 0;
        if (oObject.iObjectID == objectID && (runtime || (inScene && sceneID == oObject.iSceneID)))
            oObject = {0, 0};
        break;
    }
    default: break;
    }
}

// Reads the type byte, then the value as Save wrote it. Object and hash table types have no value
// in the file, so their contents do not survive storing. The result is true even after a short
// read, which the file reports through HasReadPastEnd.
bool AIVariable::Load(File& file, uint32 depth)
{
    uint8 type = kTypeNil;
    file >> type;
    SetType(type);
    switch (type)
    {
    case kTypeNumber: file >> fNumber; break;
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
        iBoolean = value ? 1 : 0;
        break;
    }
    case kTypeTable:
    {
        uint32 count = 0;
        file >> count;
        LoadTableElements(file, count, depth);
        break;
    }
    case kTypeXML:
    {
        String text;
        file >> text;
        LoadXMLText(text, true);
        break;
    }
    default: break;
    }
    return true;
}

void AIVariable::LoadTableElements(File& file, uint32 count, uint32 depth)
{
    // Bounds the recursion on a nested file. Zeroing the count also keeps the size warning below
    // from firing.
    if (depth >= kMaxStoredDepth)
    {
        Log::WarningF(LogCategory::kLoadSave, "AI variable tables nested deeper than %u levels: the deeper elements are left out", kMaxStoredDepth);
        count = 0;
    }
    const uint32 left = file.GetDataSize() - file.GetCursor();
    // The count comes from the file and is cut before it sizes the Reserve below: with 10 bytes
    // left, at most 2 elements of 4 bytes can follow.
    if (count > left / kMinStoredElementSize)
    {
        Log::WarningF(LogCategory::kLoadSave, "AI variable table of %u elements in %u bytes: only the elements present are read", count, left);
        count = left / kMinStoredElementSize;
    }
    if (!pTable || count == 0)
        return;
    pTable->Reserve(pTable->GetCount() + count);
    for (uint32 i = 0; i < count && !file.HasReadPastEnd(); ++i)
    {
        if (!file.BeginReadSection())
            continue;
        // A section whose size lies past the data holds no element.
        if (file.HasReadPastEnd())
        {
            file.EndReadSection();
            break;
        }
        const uint32 index = pTable->AddEmpty();
        if (index != kNotFound)
            (*pTable)[index].Load(file, depth + 1);
        // Reached even when no element could be added, so each section opened is closed before the
        // next one begins.
        file.EndReadSection();
    }
}

// With `templateName` set, the text is either markup or the name of a template; a "<" anywhere in
// it marks it as markup.
void AIVariable::LoadXMLText(const String& text, bool templateName)
{
    SetType(kTypeXML);
    if (!pXML || text.IsEmpty())
        return;
    if (!templateName || text.FindFirst("<") != kNotFound)
    {
        pXML->CreateFromString(text.GetBuffer());
        return;
    }
    // The name comes from a file: it may only name a template inside the data folder.
    if (!FileUtils::IsConfinedPath(text))
    {
        Log::WarningF(LogCategory::kLoadSave, "XML template name '%s' leaves the data folder: the XML value stays empty", text.GetBuffer());
        return;
    }
    ResourceFactory* factory = Resource::GetFactory();
    if (Resource* resource = factory ? factory->GetResource(XMLTemplate::kResourceType, text, String(), false) : nullptr)
    {
        pXML->CreateFromTemplate(resource);
        // Gives back the reference GetResource returned once the XML has been made from the
        // template.
        resource->Release();
    }
}

void AIVariable::GetXMLStoredText(String& text) const
{
    text.Empty();
    if (!pXML || iType != kTypeXML)
        return;
    pXML->WriteToString(text);
    const XMLTemplate* xmlTemplate = pXML->GetTemplate();
    if (!xmlTemplate)
        return;
    // The template's text is parsed and written again, so both sides have passed through the same
    // writer and differences of layout alone do not count. An unchanged document is stored as its
    // template's name, a changed one as full text; LoadXMLText tells them apart.
    XMLObject pristine;
    String pristineText;
    if (pristine.CreateFromString(xmlTemplate->GetText().GetBuffer()) && pristine.WriteToString(pristineText) && pristineText == text)
        text = xmlTemplate->GetName();
}

bool AIVariable::Save(File& file) const
{
    file << iType;
    switch (iType)
    {
    case kTypeNumber: file << fNumber; break;
    case kTypeString: file << sString; break;
    case kTypeBoolean: file << uint8(iBoolean & 1); break;
    case kTypeTable:
    {
        const uint32 count = pTable ? pTable->GetCount() : 0;
        // The count goes before the elements, each in a section of its own, as LoadTableElements
        // expects.
        file << count;
        for (uint32 i = 0; i < count; ++i)
        {
            if (!file.BeginWriteSection())
                continue;
            (*pTable)[i].Save(file);
            file.EndWriteSection();
        }
        break;
    }
    case kTypeXML:
    {
        String text;
        GetXMLStoredText(text);
        file << text;
        break;
    }
    default: break;
    }
    return true;
}
}
