#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class GFXDevice;
class GFXTexture;
struct GFXBillboardSettings;
struct GFXParticle;
struct GFXParticleSettings;

// The particle sections on a device.
class GFXParticleDrawer
{
public:
    // Each particle section's ring, in vertices, six a particle: the most particles one draw shows.
    static constexpr uint32 kRingVertices = 4096;
    static constexpr uint32 kVerticesPerParticle = 6;
    static constexpr uint32 kMostParticlesADraw = kRingVertices / kVerticesPerParticle;

    explicit GFXParticleDrawer(GFXDevice& device) : oDevice(device) {}

    // A billboard section: each anchor record a unit quad standing on its bottom edge, placed by the
    // record's matrix (with the model matrix the caller set on the device), tinted by its colour and
    // alpha-tested. With a sway amplitude above 0 the top edge sways at the sway frequency: on the
    // processor for the fixed pipeline, in the sway program on OpenGL ES 2.0. Runs go through the ring
    // 170 quads at a time; a run without a texture samples none. `BeginParticles` is false when the
    // ring or, on OpenGL ES 2.0, its programs cannot be made; `DrawParticles` is always true, a batch
    // whose ring range cannot be locked being skipped.
    bool BeginParticles();
    bool DrawParticles(const GFXBillboardSettings& settings);
    bool EndParticles();

    // A particle section: each particle a textured quad facing the camera, a fixed axis or its motion
    // (`GFXParticleQuads`), written into one of two rings (the second for texture atlases), at most
    // 682 particles a draw. A depth texture turns soft particles on: they fade where they near the
    // scene behind them over `fadeDistance`. `BeginParticleSystems` is false when its programs cannot
    // be made current; `DrawParticleSystem` when a ring cannot be made.
    bool BeginParticleSystems(const GFXTexture* depthTexture, float nearDistance, float farDistance, bool lowResolution);
    bool DrawParticleSystem(const GFXParticle* particles, uint32 count, const GFXParticleSettings& settings);
    bool EndParticleSystems();

private:
    GFXDevice& oDevice;
    // The particle section's soft-particle and low-resolution switches.
    bool bSoftParticles = false;
    bool bLowResolutionParticles = false;
};
}
