#pragma once

#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceBank.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
// The clips one animated object can play (kind 10, "anb" files), by clip index. The bank holds a
// reference on each clip and stores only their names.
class AnimBank : public Resource, public TaggedObject<kMemoryTagAnimations>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kAnimBank;
    // Written; every older version is read.
    static constexpr uint8 kVersion = 2;
    using Clips = ResourceBank<AnimClip, AnimClip::kResourceType, kMemoryTagAnimations>;
    using ClipTable = Clips::Table;

    // The create function of kind 10: a saveable, empty bank with one reference.
    static bool Create(Resource*& resource);

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    // A null clip removes the index. False only when the table cannot grow.
    bool SetClip(uint32 index, AnimClip* clip) { return oClips.Set(index, clip); }
    [[nodiscard]] AnimClip* GetClip(uint32 index) const { return oClips.Get(index); }
    [[nodiscard]] const ClipTable& GetClips() const { return oClips.GetTable(); }
    void Clear();

    // The clips, once each, in index order.
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const override
    {
        return oClips.CollectReferencedResources(kind, refs, onlyFlagged);
    }
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class AnimResourceSupport;
    friend class ResourceSupport;

    AnimBank() : Resource(kResourceType), oClips(*this) {}
    ~AnimBank() override;

    void WriteContent(File& file) const { oClips.Write(file); }

    Clips oClips;
};
}
