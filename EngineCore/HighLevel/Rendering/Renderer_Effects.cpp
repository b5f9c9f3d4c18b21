/*
 * Turns the visible effect objects into sorted draw lists, then draws them as particles and
 * polygon trails. BuildEffectLists fills four lists, splitting both kinds by the side of the water
 * they lie on, and the render methods draw whichever list they are given. The entries hold plain
 * pointers to objects and instances, so these must outlive the lists' use, and the lists must be
 * built before they are drawn. Both render methods test depth without writing it and clear the
 * bindings left by earlier draws.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleSettings.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXTrailDrawer.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"

#include <algorithm>
#include <functional>

namespace Quorin::EngineCore
{
namespace
{
using System = GFXParticleSystem;

// At or below this, a fade or an opacity counts as invisible.
constexpr float kSmallest = 1e-6f;

// One emitter's draw, its switches and values taken from its system; local systems are drawn through
// their object's transform.
void DrawEmitter(GFXDevice& device, GFXParticleDrawer& particles, const Object& object, GFXParticleSystemInstance& emitter, float fade)
{
    const GFXParticleSystem* system = emitter.GetParticleSystem();
    const uint32 flags = system->iFlags;
    const bool local = (flags & System::kFlagLocalSpace) != 0;
    // Used as it is constructed, as the identity, which is its own inverse and so serves for both
    // arguments below.
    const Matrix44 identity;
    if (local)
        device.SetModelMatrix(object.GetTransform().GetGlobalMatrix(), &object.GetTransform().GetInverseGlobalMatrix());
    else
        device.SetModelMatrix(identity, &identity);
    // Rotation needs a cause in the system, the random flag or a nonzero speed, and the global
    // option switched on as well.
    const bool rotation = ((flags & System::kFlagRandomRotation) || system->iRotationSpeed) && GFXParticleOptions::IsRotationEnabled();
    // The object's fade scales the emitter's own opacity: 0.5 opacity at 0.5 fade draws at 0.25.
    particles.DrawParticleSystem(emitter.GetParticles(), emitter.GetParticleCount(),
                                 {.pTexture = system->GetTexture(),
                                  .bDepthTest = (flags & System::kFlagDepthTest) != 0,
                                  .bAdditive = (flags & System::kFlagAdditive) != 0,
                                  .bLocalSpace = local,
                                  .fOpacity = emitter.GetOpacity() * fade,
                                  .bFixedAxis = (flags & System::kFlagFixedAxis) != 0,
                                  .pAxis = &system->vDrawVector,
                                  .bRotation = rotation,
                                  .bVelocityAligned = (flags & System::kFlagVelocityAligned) != 0,
                                  .bStretch = (flags & System::kFlagStretch) != 0,
                                  .fMaxStretch = system->fDrawValue4,
                                  .fFadeDistance = system->fDrawValue1,
                                  .iAtlasColumns = system->iDrawByte1,
                                  .iAtlasRows = system->iDrawByte2,
                                  .fAnimationRate = system->fDrawValue2,
                                  .bAnimationInSeconds = (flags & System::kFlagAnimationInSeconds) != 0,
                                  .fAspect = system->fDrawValue3});
    // Drawn: the emitter is seen and steps every frame.
    emitter.ResetTime();
}
}

void Renderer::BuildEffectLists(const Object* camera)
{
    // Emptied on each call, so building for a second camera replaces the first camera's lists
    // instead of adding to them.
    aParticlesList.RemoveAll(false);
    aParticlesFarSideList.RemoveAll(false);
    aTrailsList.RemoveAll(false);
    aTrailsFarSideList.RemoveAll(false);
    // The camera is dereferenced without a test, so the caller must pass one.
    const Vector3 cameraPosition = camera->GetTransform().QueryGlobalTranslation();
    // Seen through water that shows the frame behind it, what lies on the far side of the surface is
    // drawn before the water, the rest after it.
    const SceneOceanManager* ocean = pScene ? &pScene->GetOceanManager() : nullptr;
    const bool split = ocean && ocean->Exists() && ocean->GetUseFramebufferAsRefractionMap();
    const float level = split ? ocean->GetSettings().vPosition.y : 0.0f;
    // A camera exactly at the water level counts as below it.
    const bool cameraAbove = level < cameraPosition.y;
    // aVisibleSfx and aSfxFades run in parallel: entry i of one belongs to entry i of the other.
    for (uint32 i = 0; i < aVisibleSfx.GetCount(); ++i)
    {
        Object* object = aVisibleSfx[i];
        const float fade = aSfxFades[i];
        // Written as a negated comparison so that a NaN fade is skipped too. Emitters and trails
        // of a skipped object do not get their time reset, unlike those skipped further down.
        if (!(fade > kSmallest))
            continue;
        const float height = object->GetSphereCenter().y;
        // With the level at 10 and the camera at 12, an object centred at 8 is on the far side;
        // with the camera at 5, one centred at 12 is. An object centred exactly at 10 stays on the
        // near side. The sphere's centre decides for the whole object, even if it straddles the
        // surface.
        const bool farSide = split && (cameraAbove ? height < level : height > level);
        const Vector3 offset = object->GetSphereCenter() - cameraPosition;
        // The squared distance orders the entries just as the distance would, without a square
        // root. It is taken once per object, so its emitters share it.
        const float distance2 = offset.x * offset.x + offset.y * offset.y + offset.z * offset.z;
        const ObjectSfxAttributes* sfx = object->GetSfxAttributes();
        for (uint32 e = 0; e < sfx->GetParticleSystemCount(); ++e)
        {
            GFXParticleSystemInstance* emitter = sfx->GetParticleSystemAt(e);
            // The system is tested first because its sort byte is read when the entry is added.
            if (!emitter->GetParticleSystem() || !emitter->GetParticleCount() || !(emitter->GetOpacity() > kSmallest))
            {
                // Not drawn, yet seen: it steps like a drawn one.
                emitter->ResetTime();
                continue;
            }
            (farSide ? aParticlesFarSideList : aParticlesList).Add(ParticleInfo{emitter->GetParticleSystem()->iExtraByte1, object, emitter, distance2, fade});
        }
        for (uint32 t = 0; t < sfx->GetPolygonTrailCount(); ++t)
        {
            GFXPolygonTrailInstance* trail = sfx->GetPolygonTrailAt(t);
            if (!trail->GetTrail() || !trail->GetCount() || !(trail->GetOpacity() > kSmallest))
            {
                // As with emitters, a trail that is not drawn still has its time reset.
                trail->ResetTime();
                continue;
            }
            (farSide ? aTrailsFarSideList : aTrailsList).Add(TrailInfo{object, trail, fade});
        }
    }
    // Far to near within a sort key, so that blending sees what lies behind.
    const auto particleOrder = [](const ParticleInfo& a, const ParticleInfo& b)
    {
        // The higher key goes first whatever the distance: key 2 at squared distance 4 comes
        // before key 1 at 100, while under equal keys 100 comes before 4.
        if (a.iSortKey != b.iSortKey)
            return a.iSortKey > b.iSortKey;
        if (a.fDistance2 != b.fDistance2)
            return a.fDistance2 > b.fDistance2;
        // Ties fall back on the object's address, which keeps one object's emitters together.
        // std::less gives a total order even for unrelated pointers, which the built-in comparison
        // does not promise.
        return std::less<const Object*>()(a.pObject, b.pObject);
    };
    const auto trailOrder = [](const TrailInfo& a, const TrailInfo& b) { return std::less<const Object*>()(a.pObject, b.pObject); };
    std::sort(aParticlesList.begin(), aParticlesList.end(), particleOrder);
    std::sort(aParticlesFarSideList.begin(), aParticlesFarSideList.end(), particleOrder);
    // Trails of one object compare equal, so the stable sort keeps them in the order in which its
    // attributes list them. Trails are grouped by object only, not by distance.
    std::stable_sort(aTrailsList.begin(), aTrailsList.end(), trailOrder);
    std::stable_sort(aTrailsFarSideList.begin(), aTrailsFarSideList.end(), trailOrder);
}

void Renderer::RenderParticleSystems(const Array<ParticleInfo>& list, const Object* camera, bool mainView)
{
    if (!GFXParticleOptions::IsEnabled() || !list.GetCount())
        return;
    pDevice->SetColorWriteEnabled(true);
    // Depth is tested but not written, so that blended particles are hidden by solid objects yet
    // do not cut holes in one another.
    pDevice->SetDepthState(true, false);
    ReleaseDrawBindings();
    // Soft particles fade where they meet the scene's depth, which only the main view's offscreen
    // buffer keeps as a texture; mirrored and refraction views draw into buffers of their own.
    const GFXRenderTarget* target = pDevice->GetCurrentRenderTarget();
    const bool soft = mainView && bUseSoftParticles && !bReflectionView && !bRefractionView;
    // Stays null when soft particles do not apply or no target is set; the particles are then
    // drawn without the scene's depth.
    const GFXTexture* depth = soft && target ? target->GetOffscreenDepthTexture() : nullptr;
    const ObjectCameraAttributes* lens = camera->GetCameraAttributes();
    GFXParticleDrawer particles(*pDevice);
    // When the start fails there is nothing to end, and the emitters' times are left as they were.
    if (!particles.BeginParticleSystems(depth, lens->GetNearDistance(), lens->GetFarDistance(), false))
        return;
    for (const ParticleInfo& entry : list)
        DrawEmitter(*pDevice, particles, *entry.pObject, *entry.pInstance, entry.fFade);
    particles.EndParticleSystems();
}

void Renderer::RenderPolygonTrails(const Array<TrailInfo>& list)
{
    if (!list.GetCount())
        return;
    // Trail points are kept in world space.
    const Matrix44 identity;
    // Set once before the loop, as the same matrix serves the whole list.
    pDevice->SetModelMatrix(identity, &identity);
    pDevice->SetColorWriteEnabled(true);
    pDevice->SetDepthState(true, false);
    ReleaseDrawBindings();
    GFXTrailDrawer trails(*pDevice);
    if (!trails.BeginPolygonTrails())
        return;
    for (const TrailInfo& entry : list)
    {
        // Reset here and not while the list is built, so only trails that reach drawing, or were
        // found to have nothing to draw, are reset.
        entry.pInstance->ResetTime();
        trails.DrawPolygonTrail(entry.pInstance, entry.pInstance->GetOpacity() * entry.fFade);
    }
    trails.EndPolygonTrails();
}

void Renderer::ReleaseDrawBindings()
{
    GFXDevice::InputDatas& inputs = pDevice->EditInputDatas();
    inputs.bFog = inputs.bHeightFog = false;
    // The pointer is borrowed, so clearing it frees nothing; the next draw that needs a material
    // has to set its own.
    inputs.pMaterial = nullptr;
    pDevice->ReleaseInputResources();
}
}
