#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

namespace Quorin::EngineCore
{
namespace
{
using System = GFXParticleSystem;

// One emitter's draw, its switches and values taken from its system; local systems are drawn through
// their object's transform.
void DrawEmitter(GFXDevice& device, const Object& object, GFXParticleSystemInstance& emitter, float fade)
{
    const GFXParticleSystem* system = emitter.GetParticleSystem();
    const uint32 flags = system->iFlags;
    const bool local = (flags & System::kFlagLocalSpace) != 0;
    const Matrix44 identity;
    if (local)
        device.SetModelMatrix(object.GetTransform().GetGlobalMatrix(), &object.GetTransform().GetInverseGlobalMatrix());
    else
        device.SetModelMatrix(identity, &identity);
    const bool rotation = ((flags & System::kFlagRandomRotation) || system->iRotationSpeed) && GFXParticleOptions::IsRotationEnabled();
    device.DrawParticleSystem(emitter.GetParticles(), emitter.GetParticleCount(), system->GetTexture(), (flags & System::kFlagDepthTest) != 0,
                              (flags & System::kFlagAdditive) != 0, local, emitter.GetOpacity() * fade, (flags & System::kFlagFixedAxis) != 0,
                              &system->vDrawVector, rotation, (flags & System::kFlagVelocityAligned) != 0, (flags & System::kFlagStretch) != 0,
                              system->fDrawValue4, system->fDrawValue1, system->iDrawByte1, system->iDrawByte2, system->fDrawValue2,
                              (flags & System::kFlagAnimationInSeconds) != 0, system->fDrawValue3);
    // Drawn: the emitter is seen and steps every frame.
    emitter.ResetTime();
}
}

void Renderer::RenderEffects(const Object* camera)
{
    const ObjectCameraAttributes* lens = camera->GetCameraAttributes();
    bool open = false;
    for (uint32 i = 0; i < aVisibleEffects.GetCount(); ++i)
    {
        const ObjectSfxAttributes* sfx = aVisibleEffects[i]->GetSfxAttributes();
        for (uint32 e = 0; e < sfx->GetParticleSystemCount(); ++e)
        {
            GFXParticleSystemInstance* emitter = sfx->GetParticleSystemAt(e);
            if (!emitter->GetParticleSystem() || !emitter->GetParticleCount())
                continue;
            if (!open && !(open = pDevice->BeginParticleSystems(nullptr, lens->GetNearDistance(), lens->GetFarDistance(), false)))
                return;
            DrawEmitter(*pDevice, *aVisibleEffects[i], *emitter, aEffectFades[i]);
        }
    }
    if (open)
        pDevice->EndParticleSystems();

    open = false;
    const Matrix44 identity;
    for (uint32 i = 0; i < aVisibleEffects.GetCount(); ++i)
    {
        const ObjectSfxAttributes* sfx = aVisibleEffects[i]->GetSfxAttributes();
        for (uint32 t = 0; t < sfx->GetPolygonTrailCount(); ++t)
        {
            GFXPolygonTrailInstance* trail = sfx->GetPolygonTrailAt(t);
            if (!trail->GetTrail() || !trail->GetCount())
                continue;
            if (!open && !(open = pDevice->BeginPolygonTrails()))
                return;
            // Trail points are kept in world space.
            pDevice->SetModelMatrix(identity, &identity);
            pDevice->DrawPolygonTrail(trail, trail->GetOpacity() * aEffectFades[i]);
            trail->ResetTime();
        }
    }
    if (open)
        pDevice->EndPolygonTrails();
}
}
