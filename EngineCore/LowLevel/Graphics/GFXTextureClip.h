#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class GFXTexture;

// A flip-book (resource kind 17): textures shown one after the other over a duration, looped. The
// clip holds one reference on each frame; the textures stay shared through the factory.
class GFXTextureClip : public Resource, public TaggedObject<kMemoryTagTextures>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kTextureClip;
    static constexpr uint8 kVersion = 2;

    static bool Allocate(Resource*& resource);
    void Release() override;

    // False for a null texture; `index` is where it went (-1 when the list could not grow).
    bool AddFrame(GFXTexture* texture, int32& index);
    // An index past the frames does nothing.
    void RemoveFrame(uint32 index);
    // The frame shown at `time` seconds; null without frames. Negative times wrap like positive ones.
    [[nodiscard]] GFXTexture* GetFrameAt(float time) const;

    [[nodiscard]] uint32 GetFrameCount() const { return aFrames.GetCount(); }
    [[nodiscard]] GFXTexture* GetFrame(uint32 index) const { return index < aFrames.GetCount() ? aFrames[index] : nullptr; }
    [[nodiscard]] float GetDuration() const { return fDuration; }
    void SetDuration(float duration) { fDuration = duration; }

    // The frames' textures, each once.
    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    GFXTextureClip() : Resource(kResourceType) {}
    ~GFXTextureClip() override;
    void RemoveAllFrames();

    Array<GFXTexture*, kMemoryTagNone> aFrames;
    float fDuration = 1.0f;
};
}
