#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Foundation/Frustum.h"
#include "EngineCore/LowLevel/Foundation/Matrix44.h"

#include <numbers>

namespace Quorin::EngineCore
{
class Resource;

// Makes its object project a picture onto the geometry in front of it, through a perspective or
// orthographic frustum that follows the object: the settings, the projected map and the projection
// the renderer hands to the graphics device.
class ObjectProjectorAttributes : public ObjectAttributes
{
public:
    static constexpr uint32 kFlagOrthographic = 0x1;
    static constexpr uint32 kFlagParentOnly = 0x2;
    static constexpr uint32 kFlagBelowParentOnly = 0x4;
    static constexpr uint32 kFlagNoObjects = 0x8;
    static constexpr uint32 kFlagNoTerrain = 0x10;

    static constexpr uint8 kMapNone = 0;
    static constexpr uint8 kMapTexture = 1;
    static constexpr uint8 kMapTextureClip = 2;
    static constexpr uint8 kMapRenderMap = 3;
    static constexpr uint8 kMapMovie = 4;
    static constexpr uint8 kMapPixelMap = 5;

    // What the setters keep: the near distance at least, the field of view (radians) between.
    static constexpr float kSmallestClipDistance = 0.001f;
    static constexpr float kSmallestFieldOfView = 0.001f;
    static constexpr float kLargestFieldOfView = 2.0f * std::numbers::pi_v<float>;

    // Records before this version hold no projector section; the clip mask joined it later.
    static constexpr uint32 kVersionSection = 38;
    static constexpr uint32 kVersionClipMask = 47;

    ObjectProjectorAttributes();
    ~ObjectProjectorAttributes() override { ClearMap(); }

    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool skipModels) const override;
    // The frustum follows the object; the projection itself does not change.
    void OnObjectUpdate() override;
    void OnObjectChanged() override;
    // The box of the frustum's eight corners.
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;

    // The resource kind each map kind is loaded as; 0 for kinds without one.
    [[nodiscard]] static uint32 GetResourceType(uint8 mapKind);

    void ClearMap();
    // Each holds the map with one reference, in place of whatever map was there.
    void SetTextureMap(Resource* texture) { SetMap(texture, kMapTexture); }
    void SetTextureClipMap(Resource* clip) { SetMap(clip, kMapTextureClip); }
    void SetRenderMap(Resource* renderMap) { SetMap(renderMap, kMapRenderMap); }
    void SetMovieMap(Resource* movie) { SetMap(movie, kMapMovie); }
    void SetPixelMap(Resource* pixelMap) { SetMap(pixelMap, kMapPixelMap); }
    [[nodiscard]] Resource* GetMap() const { return pMap; }
    [[nodiscard]] uint8 GetMapKind() const { return iMapKind; }

    // The three that shape the frustum rebuild the projection and widen the owner's bounds.
    void SetMinClipDistance(float distance);
    void SetMaxClipDistance(float distance);
    void SetFieldOfView(float radians);
    [[nodiscard]] float GetMinClipDistance() const { return fMinClipDistance; }
    [[nodiscard]] float GetMaxClipDistance() const { return fMaxClipDistance; }
    [[nodiscard]] float GetFieldOfView() const { return fFieldOfView; }
    [[nodiscard]] float GetAspectRatio() const { return fAspectRatio; }
    void SetAspectRatio(float ratio) { fAspectRatio = ratio; }
    [[nodiscard]] float GetOrthographicSize() const { return fOrthographicSize; }
    void SetOrthographicSize(float size) { fOrthographicSize = size; }

    // 0xRRGGBBAA; the alpha byte is the opacity.
    [[nodiscard]] uint32 GetColor() const { return iColor; }
    void SetColor(uint32 color) { iColor = color; }
    [[nodiscard]] uint32 GetFlags() const { return iFlags; }
    void SetFlags(uint32 flags) { iFlags = flags; }
    [[nodiscard]] uint8 GetMode() const { return iMode; }
    void SetMode(uint8 mode) { iMode = mode; }
    // The projector reaches a mesh only when this mask and the mesh's projector mask share a bit.
    [[nodiscard]] uint16 GetClipMask() const { return iClipMask; }
    void SetClipMask(uint16 mask) { iClipMask = mask; }

    void UpdateProjection();
    [[nodiscard]] const Matrix44& GetProjectionMatrix() const { return mProjection; }
    [[nodiscard]] const Frustum& GetFrustum() const { return oFrustum; }

private:
    void SetMap(Resource* map, uint8 kind);
    void BuildFrustum();
    void ShapeChanged();

    uint32 iFlags = 0;
    uint16 iClipMask = 0x1;
    uint8 iMode = 0;
    uint8 iMapKind = kMapNone;
    float fMinClipDistance = 0.1f;
    float fMaxClipDistance = 50.0f;
    float fAspectRatio = 1.0f;
    float fFieldOfView = 0.5235988f;
    float fOrthographicSize = 2.0f;
    uint32 iColor = 0x7F7F7FFF;
    Resource* pMap = nullptr;
    Matrix44 mProjection;
    Frustum oFrustum;
};
}
