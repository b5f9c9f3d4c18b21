#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

namespace Quorin::EngineCore
{
class GFXTexture;

// How a ribbon left behind by a moving object looks and lives (resource kind 20): how often its
// instances record a point, how long a point lives, its colours over a point's life, its width at the
// end of life, a texture and a few flags. Colours are packed R << 24 | G << 16 | B << 8 | A.
class GFXPolygonTrail : public Resource, public TaggedObject<kMemoryTagTrails>
{
public:
    static constexpr uint32 kResourceType = ResourceKind::kPolygonTrail;
    static constexpr uint8 kVersion = 1;

    // Drawn added to the frame instead of blended over it.
    static constexpr uint32 kFlagAdditive = 0x1;
    // The texture's v runs over the whole ring instead of over the points present.
    static constexpr uint32 kFlagTextureOverRing = 0x2;
    // Instances emit as soon as they take the trail.
    static constexpr uint32 kFlagEmitAtOnce = 0x4;

    static bool Create(Resource*& resource);
    void Release() override;

    // The same texture does nothing; otherwise the old one is released and the new one held.
    void SetTexture(GFXTexture* texture);
    [[nodiscard]] GFXTexture* GetTexture() const { return pTexture; }

    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    void SetFlags(uint32 flags) { iFlags = flags; }
    [[nodiscard]] uint32 GetStartColor() const { return iStartColor; }
    [[nodiscard]] uint32 GetMiddleColor() const { return iMiddleColor; }
    [[nodiscard]] uint32 GetEndColor() const { return iEndColor; }
    void SetColors(uint32 start, uint32 middle, uint32 end)
    {
        iStartColor = start;
        iMiddleColor = middle;
        iEndColor = end;
    }
    // Where the middle colour sits in a point's life, as value / 255.
    [[nodiscard]] uint8 GetMiddlePosition() const { return iMiddlePosition; }
    void SetMiddlePosition(uint8 position) { iMiddlePosition = position; }
    [[nodiscard]] float GetEndWidthFactor() const { return fEndWidthFactor; }
    void SetEndWidthFactor(float factor) { fEndWidthFactor = factor; }
    [[nodiscard]] float GetEmissionInterval() const { return fEmissionInterval; }
    void SetEmissionInterval(float seconds) { fEmissionInterval = seconds; }
    [[nodiscard]] uint16 GetPointCount() const { return iPointCount; }
    void SetPointCount(uint16 count) { iPointCount = count; }
    [[nodiscard]] float GetLifetime() const { return fLifetime; }
    void SetLifetime(float seconds) { fLifetime = seconds; }

    bool CollectReferencedResources(uint32 kind, Array<ResourceRef>& refs, bool onlyFlagged) const override;
    // A file cut short, or whose header is refused, changes nothing.
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;

private:
    friend class ResourceSupport;

    GFXPolygonTrail() : Resource(kResourceType) {}
    ~GFXPolygonTrail() override { SetTexture(nullptr); }

    uint32 iFlags = 0;
    GFXTexture* pTexture = nullptr;
    uint32 iStartColor = 0x80808080;
    uint32 iMiddleColor = 0x80808040;
    uint32 iEndColor = 0x80808000;
    float fEndWidthFactor = 0.0f;
    float fEmissionInterval = 0.1f;
    uint16 iPointCount = 32;
    uint8 iMiddlePosition = 127;
    float fLifetime = 1.0f;
};
}
