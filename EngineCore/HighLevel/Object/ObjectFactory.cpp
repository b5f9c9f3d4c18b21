/*
 * Creates, copies, numbers and destroys objects, taking them from the pool first and from the heap
 * when the pool gives none. The copying calls go through CreateObject, so that choice is made in
 * one place. DestroyObject must then find out where an object came from, since a pool slot is
 * rebuilt and returned while a heap object is deleted.
 */
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore
{
ObjectFactory::ObjectFactory() { oPool.Create(kPoolCapacity); }

Object* ObjectFactory::CreateObject(uint32 typeFlags, uint32 id)
{
    Object* object = oPool.Take();
    if (!object)
        object = QUORIN_NEW(Object, kMemoryTagObjects);
    if (!object)
        return nullptr;
    object->CreateAttributes(typeFlags, true);
    // An ID of zero means that no number is asked for, and the object's ID is left alone.
    if (id)
        RecursivelyAssignID(object, id);
    return object;
}

Object* ObjectFactory::CreateObjectCopy(const Object* source, uint32 id)
{
    if (!source)
        return nullptr;
    Object* object = CreateObject(source->GetTypeFlags(), id);
    if (object)
        object->Copy(source, true);
    return object;
}

// Callers rely on a missing model giving no object.
Object* ObjectFactory::CreateObjectFromModel(ObjectModel* model, uint32 objectID)
{
    if (!model)
        return nullptr;
    Object* object = CreateObject(0, objectID);
    if (object && model->GetTemplateObject())
        object->Copy(model->GetTemplateObject(), true);
    return object;
}

bool ObjectFactory::DestroyObject(Object* object)
{
    if (!object)
        return true;
    // Contains tells the two origins apart: deleting a pooled object would hand the heap memory it
    // never gave.
    if (oPool.GetUsedCount() && oPool.Contains(object))
    {
        // Rebuilt before the slot is free, so that what the destruction releases cannot take it.
        object->~Object();
        new (object) Object();
        oPool.Return(object);
        return true;
    }
    Memory::Delete(object, kMemoryTagObjects);
    return true;
}

uint32 ObjectFactory::RecursivelyAssignID(Object* object, uint32 firstID)
{
    object->SetID(firstID++);
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
            firstID = RecursivelyAssignID(group->GetChildAt(i), firstID);
    return firstID;
}

void ObjectFactory::Dump() const
{
    constexpr const char* kRule = "========================";
    Log::MessageHeading(LogCategory::kDebug, kRule, "Dumping Object Factory :");
    Log::MessageF(LogCategory::kDebug, "%d Objects :", int(oPool.GetUsedCount()));
    oPool.ForEachUsed([](const Object& object) { Log::MessageF(LogCategory::kDebug, "    -> '%s' (%d)", "", int(object.GetReferenceCount())); });
    Log::Message(LogCategory::kDebug, kRule);
}
}
