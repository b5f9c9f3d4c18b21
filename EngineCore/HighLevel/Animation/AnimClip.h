#pragma once

#include "EngineCore/HighLevel/Animation/AnimChannel.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
// One recorded motion (kind 9, "ani" files): channels keyed by the CRC-32 of their target's name,
// and the range of key frames that a layer plays by default.
class AnimClip : public Resource, public TaggedObject<kMemoryTagAnimations>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kAnimClip;
    // Written; every older version is read.
    static constexpr uint8 kVersion = 6;
    using ChannelTable = IntegerHashTable<AnimChannel, kMemoryTagAnimations>;

    // The create function of kind 9: a saveable, empty clip with one reference.
    static bool Create(Resource*& resource);
    // The engine-wide bake option: clips bake their channels at the end of each load.
    static void SetGlobalFlag(bool flag) { bBakeOption = flag; }
    [[nodiscard]] static bool GetGlobalFlag() { return bBakeOption; }

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    // False when the ID has a channel already or memory runs out.
    bool AddChannel(uint32 id, const String& name);
    [[nodiscard]] AnimChannel* GetChannel(uint32 id) { return aChannels.Get(id); }
    [[nodiscard]] const AnimChannel* GetChannel(uint32 id) const { return aChannels.Get(id); }
    [[nodiscard]] const ChannelTable& GetChannels() const { return aChannels; }

    [[nodiscard]] uint32 GetFirstKeyFrame() const { return iFirstKeyFrame; }
    [[nodiscard]] uint32 GetLastKeyFrame() const { return iLastKeyFrame; }
    void ComputeKeyFrameRange();
    bool Optimize();
    void BakeChannels();

    [[nodiscard]] uint32 GetObjectSize() const override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class AnimResourceSupport;
    friend class ResourceSupport;

    AnimClip() : Resource(kResourceType) {}
    ~AnimClip() override = default;

    bool LoadChannels(File& file, uint8 version);
    void WriteContent(File& file) const;

    ChannelTable aChannels;
    uint32 iFirstKeyFrame = 0;
    uint32 iLastKeyFrame = 0;

    static inline bool bBakeOption = false;
};
}
