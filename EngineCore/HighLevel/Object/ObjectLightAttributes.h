#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Quorin::EngineCore
{
// Makes its object a point or directional light for the renderer and the lightmaps.
class ObjectLightAttributes : public ObjectAttributes
{
public:
    static constexpr uint16 kKindPoint = 1;
    static constexpr uint16 kKindDirectional = 2;

    static constexpr uint32 kFlagDynamic = 0x1;
    static constexpr uint32 kFlagCastsShadows = 0x2;
    static constexpr uint32 kFlagActive = 0x4;
    // Scopes: only the parent; only what lies below the parent; both bits, the parent's family.
    static constexpr uint32 kFlagScopeParent = 0x8;
    static constexpr uint32 kFlagScopeBelowParent = 0x10;
    // The three extra values are stored, and attenuate the light.
    static constexpr uint32 kFlagExtraValues = 0x20;
    static constexpr uint32 kFlagNoObjects = 0x40;
    static constexpr uint32 kFlagNoBoxes = 0x80;
    static constexpr uint32 kFlagIgnoreNormals = 0x100;
    static constexpr uint32 kFlagSquaredFalloff = 0x200;
    static constexpr uint32 kFlagSubtractive = 0x800;

    ObjectLightAttributes() = default;

    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    // A point light's box: half size the world scale around the object.
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;

    // The range scaled by the mean scale of the object and of each of its ancestors.
    [[nodiscard]] float GetWorldScale() const;
    // Whether the scope flags let the light reach `object`; a scoped light without parent reaches none.
    [[nodiscard]] bool IsInScope(const Object* object) const;

    [[nodiscard]] uint16 GetKind() const { return iKind; }
    void SetKind(uint16 kind) { iKind = kind; }
    [[nodiscard]] uint16 GetClipMask() const { return iClipMask; }
    void SetClipMask(uint16 mask) { iClipMask = mask; }
    [[nodiscard]] float GetRange() const { return fRange; }
    void SetRange(float range) { fRange = range; }
    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    void SetFlags(uint32 flags) { iFlags = flags; }
    // Red, green, blue, alpha.
    [[nodiscard]] const uint8* GetColor() const { return aColor; }
    void SetColor(uint8 r, uint8 g, uint8 b, uint8 a);
    // Minimum x, y, maximum x, y.
    [[nodiscard]] const float* GetShadowClipRectangle() const { return aShadowClipRectangle; }
    void SetShadowClipRectangle(float minX, float minY, float maxX, float maxY);
    [[nodiscard]] const float* GetExtraValues() const { return aExtraValues; }
    void SetExtraValues(float first, float second, float third);

private:
    uint16 iKind = kKindDirectional;
    uint16 iClipMask = 0x1;
    float fRange = 1.0f;
    uint32 iFlags = 0;
    uint8 aColor[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    float aShadowClipRectangle[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    float aExtraValues[3] = {1.0f, 0.3f, 0.01f};
};
}
