#pragma once

#include "EngineCore/LowLevel/Core/ResourceFactory.h"

#include <string>

namespace Quorin::EngineCore
{
class GFXMaterial;
}

namespace Quorin::Tools
{
// A material built from "--option value" pairs, in a factory of its own; the maps it shows are named
// only (the files they name need not exist), and it is saved to a chosen path.
//
// Options: --emissive, --ambient, --diffuse, --specular, --fresnel RRGGBBAA (hexadecimal); --opacity,
// --shininess, --opacity-threshold, --combine, --blending, --surface-id (what rays hitting a collider
// drawn with it report) NUMBER; --addressing wrap|clamp|mirror;
// --filtering nearest|bilinear|trilinear|nearest-flat|bilinear-flat; --effect-intensity FLOAT;
// --effect-map0, --effect-map1 KIND:NAME (texture, clip, render-map, pixel-map, movie); --normal-map,
// --specular-map KIND:NAME (texture, clip); --flag NAME and --no-flag NAME (see `kSwitches`);
// --scroll0, --scroll1 U,V (offsets moving at those speeds); --scale0, --scale1 U,V.
class MaterialDocument
{
public:
    MaterialDocument();
    ~MaterialDocument();
    MaterialDocument(const MaterialDocument&) = delete;
    MaterialDocument& operator=(const MaterialDocument&) = delete;

    EngineCore::GFXMaterial& GetMaterial() { return *pMaterial; }
    // False for an unknown option or a value it cannot take.
    bool Apply(const std::string& option, const std::string& value);
    bool Save(const std::string& path);

private:
    bool SetMap(uint32 map, const std::string& value);
    bool SetModifier(uint32 map, bool scroll, const std::string& value);

    EngineCore::ResourceFactory oFactory;
    EngineCore::GFXMaterial* pMaterial = nullptr;
};
}
