#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Base of every shared engine object: created with one reference, destroyed by its last `Release`.
// The count is a plain integer: references are taken and dropped on the main thread only.
// A concrete class also derives from `TaggedObject<tag>` and releases with
// `if (DropReference()) delete this;`, so the engine allocator gets back the dynamic size.
class RefCounter
{
public:
    RefCounter() = default;
    RefCounter(const RefCounter&) = delete;
    RefCounter& operator=(const RefCounter&) = delete;

    RefCounter* AddRef()
    {
        ++iReferenceCount;
        return this;
    }
    [[nodiscard]] uint32 GetReferenceCount() const { return iReferenceCount; }

    virtual void Release() = 0;

protected:
    virtual ~RefCounter() = default;
    // True when the reference dropped was the last one.
    bool DropReference() { return --iReferenceCount == 0; }

private:
    uint32 iReferenceCount = 1;
};
}

namespace Quorin::EngineCore
{
// Points `holder` at `object`, taking a reference on the new one before dropping the old one, so that
// holding the same object again is harmless. Serves every type with `AddRef` and `Release`.
template <typename T>
void HoldReference(T*& holder, T* object)
{
    if (holder == object)
        return;
    if (object)
        object->AddRef();
    T* previous = holder;
    holder = object;
    if (previous)
        previous->Release();
}
}

namespace Quorin::EngineCore
{
// A reference held for one scope: the object outlives code that may drop every other reference to it.
template <typename T>
class ScopedReference
{
public:
    explicit ScopedReference(T* object) : pObject(object)
    {
        if (pObject)
            pObject->AddRef();
    }
    ~ScopedReference()
    {
        if (pObject)
            pObject->Release();
    }
    ScopedReference(const ScopedReference&) = delete;
    ScopedReference& operator=(const ScopedReference&) = delete;

private:
    T* pObject;
};
}
