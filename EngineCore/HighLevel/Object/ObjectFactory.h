#pragma once

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/LowLevel/Foundation/Pool.h"

namespace Quorin::EngineCore
{
// Makes and unmakes objects. The first 1024 live objects come from a pool of objects, each built when
// first taken, so that making and releasing them never allocates; past that they come from the heap
// and go back to it. One, owned by the kernel, which dumps it at shutdown to list the objects still alive.
class ObjectFactory
{
public:
    static constexpr uint32 kPoolCapacity = 1024;

    // Without memory for the pool the factory takes every object from the heap.
    ObjectFactory();
    ObjectFactory(const ObjectFactory&) = delete;
    ObjectFactory& operator=(const ObjectFactory&) = delete;

    // With its attributes, and the ID given to it and its group children; one reference for the
    // caller. Null only when the heap has no room for it.
    Object* CreateObject(uint32 typeFlags, uint32 id);
    // A copy of the source with its model; null for a null source.
    Object* CreateObjectCopy(const Object* source, uint32 id);
    // A copy of the model's template; null without a model.
    Object* CreateObjectFromModel(ObjectModel* model, uint32 objectID);
    // The last reference went: a pooled object is built anew in its slot, any other freed.
    bool DestroyObject(Object* object);
    // Numbers the object and its group children depth first; answers the first ID not used.
    uint32 RecursivelyAssignID(Object* object, uint32 firstID);

    void Dump() const;
    // Live objects of the pool.
    [[nodiscard]] uint32 GetUsedCount() const { return oPool.GetUsedCount(); }
    [[nodiscard]] uint32 GetCapacity() const { return oPool.GetCapacity(); }
    [[nodiscard]] bool IsPooled(const Object* object) const { return oPool.Contains(object); }

private:
    Pool<Object, kMemoryTagObjects> oPool;
};
}
