#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"

namespace Quorin::EngineCore
{
bool ObjectGroupAttributes::AddChild(Object* child)
{
    if (!child || child == pOwner || child->pParent || aChildren.Add(child) == kNotFound)
        return false;
    child->AddRef();
    child->pParent = pOwner;
    child->SetFlags(Object::kFlagHasParent, true);
    return true;
}

void ObjectGroupAttributes::RemoveAllChildren(bool)
{
    // Each child leaves the list before its release, which may send it back to the pool.
    while (aChildren.GetCount())
    {
        Object* child = aChildren[0];
        aChildren.RemoveAt(0);
        child->pParent = nullptr;
        child->SetFlags(Object::kFlagHasParent, false);
        child->Release();
    }
    aChildren.RemoveAll(true);
}
}
