#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"

namespace Quorin::EngineCore
{
// The renderer's own resources: temporary ones from the factory, each let go once.
template <typename T>
T* CreateTemporary(uint32 type)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    return factory ? static_cast<T*>(factory->CreateTemporaryResource(type)) : nullptr;
}

template <typename T>
void ReleaseResource(T*& resource)
{
    if (resource)
        resource->Release();
    resource = nullptr;
}
}
