#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"

namespace Quorin::EngineCore
{
class Plane;
class Resource;

// Makes its object a planar mirror and window: the renderer draws the mirrored view of the scene into
// the reflection render map and the view through the plane into the refraction render map, with the
// distances, clear colours and fog below; the object's materials then show those maps.
class ObjectReflectorAttributes : public ObjectAttributes
{
public:
    // The reflected (0x1) and refracted (0x2) views use height fog rather than distance fog.
    static constexpr uint32 kFlagReflectionHeightFog = 0x1;
    static constexpr uint32 kFlagRefractionHeightFog = 0x2;

    // Records gained the refraction map, then the refraction settings and colours, then the flags
    // and height fog levels.
    static constexpr uint32 kVersionRefractionMap = 28;
    static constexpr uint32 kVersionColors = 32;
    static constexpr uint32 kVersionFlags = 34;

    static constexpr uint32 kDefaultColor = 0x000000FF;
    static constexpr float kDefaultMaxDistance = 1000.0f;

    ObjectReflectorAttributes() = default;
    ~ObjectReflectorAttributes() override;

    bool Load(File& file, uint32 version) override;
    bool Save(File& file) override;
    bool Copy(const Object* source) override;
    [[nodiscard]] bool SearchReferencedResources(uint32 type, Array<ResourceRef>& refs, bool filtered, bool skipModels) const override;
    // The owner's X-Y square of half sides its own X and Y scale, carried to world space.
    [[nodiscard]] bool ComputeBoundingBox(Box& box) const override;

    // The mirror plane: its normal is minus the owner's global Z axis, through the owner's position.
    void ComputePlane(Plane& plane) const;

    // Each holds its map with one reference, in place of the one before.
    void SetReflectionRenderMap(Resource* renderMap);
    void SetRefractionRenderMap(Resource* renderMap);
    [[nodiscard]] Resource* GetReflectionRenderMap() const { return pReflectionRenderMap; }
    [[nodiscard]] Resource* GetRefractionRenderMap() const { return pRefractionRenderMap; }

    uint32 iFlags = 0;
    float fReflectionMaxDistance = kDefaultMaxDistance;
    float fRefractionMaxDistance = kDefaultMaxDistance;
    // How far behind the surface the mirrored view still draws; not kept in records.
    float fReflectedObjectsMaxSurfaceDistance = kDefaultMaxDistance;
    // 0xRRGGBBAA.
    uint32 iReflectionClearColor = kDefaultColor;
    uint32 iRefractionClearColor = kDefaultColor;
    uint32 iReflectionFogColor = kDefaultColor;
    uint32 iRefractionFogColor = kDefaultColor;
    float fReflectionFogDensity = 0.0f;
    float fRefractionFogDensity = 0.0f;
    float fReflectionHeightFogLevel = 0.0f;
    float fRefractionHeightFogLevel = 0.0f;

private:
    Resource* pReflectionRenderMap = nullptr;
    Resource* pRefractionRenderMap = nullptr;
};
}
