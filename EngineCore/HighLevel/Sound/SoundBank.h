#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceBank.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

namespace Quorin::EngineCore
{
// The sounds an object or a HUD can play (kind 18, "snb" files), by small index. The bank holds a
// reference on each sound, so loading a bank loads its sounds; it stores only their names.
class SoundBank : public Resource, public TaggedObject<kMemoryTagSounds>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kSoundBank;
    // Written; version 1 files give each sound its position as index.
    static constexpr uint8 kVersion = 2;

    // The create function of kind 18: a saveable, empty bank with one reference.
    static bool Create(Resource*& resource);

    void Release() override
    {
        if (DropReference())
            delete this;
    }

    // A null sound removes the index. False only when the table cannot grow.
    bool SetSound(uint32 index, SNDSound* sound) { return oSounds.Set(index, sound); }
    // Null at or past the index limit, or for an index without a sound.
    [[nodiscard]] SNDSound* GetSound(uint32 index) const { return oSounds.Get(index); }
    // One past the largest index, 0 when empty.
    [[nodiscard]] uint32 GetIndexLimit() const { return oSounds.GetIndexLimit(); }
    void Clear();

    // The sounds, once each, in index order.
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const override
    {
        return oSounds.CollectReferencedResources(kind, refs, onlyFlagged);
    }
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    SoundBank() : Resource(kResourceType), oSounds(*this) {}
    ~SoundBank() override;

    ResourceBank<SNDSound, SNDSound::kResourceType, kMemoryTagSounds> oSounds;
};
}
