#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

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
    uint32 GetReferenceCount() const { return iReferenceCount; }

    virtual void Release() = 0;

protected:
    virtual ~RefCounter() = default;
    // True when the reference dropped was the last one.
    bool DropReference() { return --iReferenceCount == 0; }

private:
    uint32 iReferenceCount = 1;
};
}
