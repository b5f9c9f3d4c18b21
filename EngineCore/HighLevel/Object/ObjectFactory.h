#pragma once

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Core/Pool.h"

namespace Quorin::EngineCore
{
// Makes objects from models out of a fixed pool, and takes them back; one, owned by the kernel,
// which dumps it at shutdown to list the objects still alive.
class ObjectFactory
{
public:
    static constexpr uint32 kDefaultCapacity = 4096;

    // The pool is built with the first object.
    explicit ObjectFactory(uint32 capacity = kDefaultCapacity) : iCapacity(capacity) {}
    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

    // A new object copying the model's template (a group gets its child objects, an AI model list
    // an AI controller), with the ID and one reference for the caller. Null when the model is
    // missing or the pool has no room for the object and its children.
    Object* CreateObjectFromModel(ObjectModel* model, uint32 objectID);

    void Dump() const;
    uint32 GetUsedCount() const { return oPool.GetUsedCount(); }

private:
    friend class Object;
    void DestroyObject(Object* object);

    Pool<Object, kMemoryTagObjects> oPool;
    uint32 iCapacity;
};
}
