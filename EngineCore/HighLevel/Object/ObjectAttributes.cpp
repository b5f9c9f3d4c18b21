/*
 * Creates and destroys an object's attributes from one constant table that holds the size and
 * constructor of each kind. Create takes a block of engine memory and constructs the class in it;
 * Destroy runs the virtual destructor and frees the block with the size from the table, so both
 * must be given the same kind. The remaining functions are helpers for attribute classes: reading
 * and writing colours, loading a render map, and carrying a box into world space through the
 * owner's transform.
 */
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectColliderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectOccluderAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectProjectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <new>

namespace Quorin::EngineCore
{
namespace
{
// The block is freed with the size of its class, so each kind brings its size with its constructor.
struct AttributeKind
{
    uint32 iSize;
    ObjectAttributes* (*pfnConstruct)(void* block);
};

template <typename T>
constexpr AttributeKind Kind()
{
    // The lambda captures nothing, so it converts to a plain function pointer and the table can be
    // a compile-time constant.
    return {uint32(sizeof(T)), [](void* block) -> ObjectAttributes* { return new (block) T(); }};
}

// In type-bit order.
constexpr AttributeKind kKinds[Object::kAttributeKindCount] = {
    Kind<ObjectCameraAttributes>(), Kind<ObjectGroupAttributes>(), Kind<ObjectLightAttributes>(), Kind<ObjectSfxAttributes>(), Kind<ObjectShapeAttributes>(), Kind<ObjectSensorAttributes>(), Kind<ObjectOccluderAttributes>(), Kind<ObjectColliderAttributes>(), Kind<ObjectReflectorAttributes>(), Kind<ObjectProjectorAttributes>()};
}

Box ObjectAttributes::CarryToWorld(const Box& local) const
{
    Box world;
    for (uint32 corner = 0; corner < 8; ++corner)
    {
        // Bits 0, 1 and 2 of the counter choose maximum or minimum for x, y and z: corner 5 is
        // maximum x, minimum y, maximum z.
        Vector3 point((corner & 1) ? local.oMax.x : local.oMin.x, (corner & 2) ? local.oMax.y : local.oMin.y, (corner & 4) ? local.oMax.z : local.oMin.z);
        // Needs an owner. Corners are carried one by one because after a rotation a different
        // corner may be the extreme.
        pOwner->GetTransform().LocalToGlobal(point, true, true, true, true);
        if (corner == 0)
            world = Box(point, point);
        else
            world.Merge(Box(point, point));
    }
    return world;
}

Resource* ObjectAttributes::LoadRenderMap(const String& name)
{
    if (name.IsEmpty())
        return nullptr;
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    String path = kernel->GetResourcePathPrefix();
    path += name;
    Resource* renderMap = factory ? factory->GetResource(GFXRenderMap::kResourceType, path, String(), false) : nullptr;
    if (!renderMap)
        Log::WarningF(LogCategory::kLoadSave, "Could not load render map : '%s'", name.GetBuffer());
    return renderMap;
}

uint32 ObjectAttributes::ReadColor(File& file)
{
    uint8 bytes[4] = {};
    file >> bytes[0] >> bytes[1] >> bytes[2] >> bytes[3];
    // Bytes 0x11, 0x22, 0x33, 0x44 give 0x11223344, whatever the byte order of the machine.
    return uint32(bytes[0]) << 24 | uint32(bytes[1]) << 16 | uint32(bytes[2]) << 8 | bytes[3];
}

void ObjectAttributes::WriteColor(File& file, uint32 color) { file << uint8(color >> 24) << uint8(color >> 16) << uint8(color >> 8) << uint8(color); }

ObjectAttributes* ObjectAttributes::Create(uint32 kind)
{
    if (kind >= Object::kAttributeKindCount || !kKinds[kind].pfnConstruct)
        return nullptr;
    void* block = QUORIN_ALLOCATE(kKinds[kind].iSize, kMemoryTagObjects);
    return block ? kKinds[kind].pfnConstruct(block) : nullptr;
}

void ObjectAttributes::Destroy(uint32 kind, ObjectAttributes* attributes)
{
    if (!attributes)
        return;
    // Placement new built the object in a raw block, so its destructor is called by hand, before
    // the block goes.
    attributes->~ObjectAttributes();
    Memory::Free(attributes, kKinds[kind].iSize, kMemoryTagObjects);
}
}
