#pragma once

namespace Quorin::EngineCore
{
class GFXDevice;
struct GFXOceanSettings;

// The ocean surface on a device: the device's current buffers drawn as a triangle list with the water
// programs (or, on the fixed pipeline, the first texture times the vertex colours). Textures without a
// GL object leave their unit out; the foam unit then samples the default texture. A depth texture fades
// the water by the scene depth behind it and blends it; with `bFramebufferRefraction` the refraction
// is the scene colour seen through it. False without a context.
class GFXOceanDrawer
{
public:
    explicit GFXOceanDrawer(GFXDevice& device) : oDevice(device) {}

    bool DrawOcean(const GFXOceanSettings& settings);

private:
    GFXDevice& oDevice;
};
}
