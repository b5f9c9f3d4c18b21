#pragma once

#include "EngineCore/LowLevel/Core/Array.h"

namespace Quorin::EngineCore
{
class Object;

// The group attribute: the children of a group object, each held with one reference.
class ObjectGroupAttributes
{
public:
    explicit ObjectGroupAttributes(Object* owner) : pOwner(owner) {}
    ~ObjectGroupAttributes() { RemoveAllChildren(true); }
    ObjectGroupAttributes(const ObjectGroupAttributes&) = delete;
    ObjectGroupAttributes& operator=(const ObjectGroupAttributes&) = delete;

    uint32 GetChildCount() const { return aChildren.GetCount(); }
    Object* GetChildAt(uint32 index) const { return index < aChildren.GetCount() ? aChildren[index] : nullptr; }

    // False for null, the owner itself, an object that already has a parent, or when the list cannot grow.
    bool AddChild(Object* child);
    // Detaches every child. The world transform is kept once objects carry transforms.
    void RemoveAllChildren(bool keepWorldTransform);

private:
    Object* pOwner;
    Array<Object*, kMemoryTagObjects> aChildren;
};
}
