#pragma once

#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "Tools/Common/DocumentResourceFactory.h"

#include <string>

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
// --scroll0, --scroll1 U,V (offsets moving at those speeds); --scale0, --scale1 U,V; --generation0,
// --generation1 0..8 (the device's texture-coordinate generation); --wave0, --wave1
// PART=KIND:BASE:AMPLITUDE:PHASE:FREQUENCY (PART offset-u, offset-v, scale-u, scale-v or rotation; see
// `kWaveKinds`); --alpha-mode 0..3 (flag bits 28-29).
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
    bool SetWave(uint32 map, const std::string& value);
    // The modifier of effect map `map`, made when the material has none; null when it cannot be.
    EngineCore::GFXMaterial::TexCoordModifier* Modifier(uint32 map);

    DocumentResourceFactory oFactory;
    EngineCore::GFXMaterial* pMaterial = nullptr;
};
}
