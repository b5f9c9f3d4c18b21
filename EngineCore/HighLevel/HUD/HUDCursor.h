#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
// The resource kind of HUD cursor images (15, "cur" files). It carries nothing: it never loads, and
// saving it makes an empty file.
class HUDCursor : public Resource, public TaggedObject<kMemoryTagHUD>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kHUDCursor;

    // The create function of kind 15; the cursor is not marked saveable.
    static bool Create(Resource*& resource);
    void Release() override
    {
        if (DropReference())
            delete this;
    }

    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    HUDCursor() : Resource(kResourceType) {}
    ~HUDCursor() override = default;
};
}
