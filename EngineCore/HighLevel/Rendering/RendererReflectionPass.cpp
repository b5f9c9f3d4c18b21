/*
 * Redraws the scene into the maps of the reflectors in view, using one camera object that is
 * placed anew for each image. Render refreshes the active camera, measures the target and rebuilds
 * the reflector list, then sends each listed reflector through RenderImage twice, reflection
 * first. RenderImage works on state shared with the renderer and the device: fog values, view
 * flags and the current target are set before the view is drawn, and the view flags are lowered
 * after it.
 */
#include "EngineCore/HighLevel/Rendering/RendererReflectionPass.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererViewportScope.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceInputDatas.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kSmall = 1e-6f;
constexpr uint8 kNoDiscard = 0;

bool Differs(float a, float b) { return std::fabs(a - b) >= kSmall; }

// For directions only, with n of unit length. With v = (1, -1, 0) and n = (0, 1, 0) the dot
// product is -1, which gives (1, 1, 0).
Vector3 Reflect(const Vector3& v, const Vector3& n) { return v - n * (2.0f * Dot(v, n)); }

// The map a reflector names, when it is a render map whose texture exists.
GFXRenderMap* RenderMapOf(Resource* resource)
{
    GFXRenderMap* map = GFXRenderMap::From(resource);
    return map && map->GetColorTexture() ? map : nullptr;
}
}

RendererReflectionPass::RendererReflectionPass()
{
    // Without a kernel or a factory the mirror camera stays null, and Render then returns before
    // it gathers anything.
    if (ObjectFactory* factory = Kernel::GetInstance() ? Kernel::GetInstance()->GetObjectFactory() : nullptr)
        pMirrorCamera = factory->CreateObject(Object::kTypeCamera, 0);
}

RendererReflectionPass::~RendererReflectionPass()
{
    if (pMirrorCamera)
        pMirrorCamera->Release();
}

void RendererReflectionPass::MirrorPlacement(const Vector3& normal, float distance, Vector3& position, Vector3 (&axes)[3])
{
    // Dot plus distance is the height above the plane, and twice that is taken off along the
    // normal. For the plane y = 2, normal (0, 1, 0) and distance -2, a camera at y = 5 has height
    // 3 and lands at y = -1.
    position = position - normal * (2.0f * (Dot(normal, position) + distance));
    for (Vector3& axis : axes)
        axis = Reflect(axis, normal).GetNormalized();
    // A reflection swaps the handedness of the axes, which no rotation can express; negating one
    // axis restores it before RenderImage builds a quaternion from them.
    axes[1] = axes[1] * -1.0f;
}

bool RendererReflectionPass::Render()
{
    Renderer* renderer = pRenderer;
    GFXDevice* device = renderer ? renderer->pDevice : nullptr;
    Scene* scene = renderer ? renderer->pScene : nullptr;
    Object* camera = scene ? scene->GetActiveCamera() : nullptr;
    GFXRenderTarget* target = device ? device->GetCurrentRenderTarget() : nullptr;
    // Both back ends can draw reflections, by framebuffer or by copy: an initialised device is enough.
    if (!device || !device->IsInitialized() || !camera || !camera->GetCameraAttributes() || !target || !pMirrorCamera)
        return true;
    // The camera's frustum of this frame, not of the last one, decides what is seen.
    if (!renderer->SetupCamera(camera, nullptr, nullptr))
        return true;

    // Both ratios are height over width, one scaled by the surface size and one not. A viewport of
    // 1 by 1 on a 1280 by 720 target gives a copy ratio of 0.5625 and a framebuffer ratio of 1; a
    // width of zero skips both divisions.
    Framing framing;
    framing.fWidth = float(target->GetSurfaceWidth());
    framing.fHeight = float(target->GetSurfaceHeight());
    const float fw = target->GetViewport()[2], fh = target->GetViewport()[3];
    framing.fCopyRatio = fw > 0.0f ? (fh * framing.fHeight) / (fw * framing.fWidth) : 1.0f;
    framing.fFramebufferRatio = std::fabs(fw) < kSmall ? 0.0f : fh / fw;

    GatherReflectors(camera->GetCameraAttributes()->GetOcclusionData());
    for (Object* object : aReflectors)
    {
        const ObjectReflectorAttributes& reflector = *object->GetReflectorAttributes();
        RenderImage(camera, reflector, true, framing);
        RenderImage(camera, reflector, false, framing);
        // The images were drawn through the mirror camera, so the renderer gets the real camera's
        // frustum back before the next reflector.
        renderer->oFrustum = camera->GetCameraAttributes()->GetFrustum();
    }
    return true;
}

bool RendererReflectionPass::IsShown(const Object* object) const
{
    // One hidden ancestor hides the object, so the walk goes up to the root. The visibility factor
    // counts only where the distance clipping flag is set. A null object would pass as shown; the
    // caller tests for null first.
    for (const Object* node = object; node; node = (node->GetFlags() & Object::kFlagHasParent) ? node->GetParent() : nullptr)
    {
        const uint32 flags = node->GetFlags();
        if (!(flags & Object::kFlagVisible) || ((flags & Object::kFlagDistanceClipping) && node->GetVisibilityFactor() < kSmall))
            return false;
    }
    return true;
}

void RendererReflectionPass::GatherReflectors(const ObjectCameraAttributes::OcclusionData& occlusion)
{
    aReflectors.RemoveAll();
    Scene* scene = pRenderer->pScene;
    // The ocean's surface first: it is the reflector most of the picture shows.
    if (Object* ocean = scene->GetOceanManager().GetReflector(); ocean && ocean->GetReflectorAttributes())
        aReflectors.Add(ocean);
    const SceneObjectFastAccessCache& kinds = scene->GetObjectFastAccessCache();
    for (uint32 i = 0; i < kinds.GetCount(SceneObjectFastAccessCache::kReflector); ++i)
    {
        Object* object = kinds.GetAt(SceneObjectFastAccessCache::kReflector, i);
        // A reflector the camera's queries keep finding hidden keeps last frame's images.
        if (object && object->GetReflectorAttributes() && IsShown(object) && pRenderer->IsObjectVisible(object) &&
            ((object->GetFlags() & Object::kFlagCannotBeOccluded) || !pRenderer->oOcclusionManager.IsOccluded(occlusion, object)))
            aReflectors.Add(object);
    }
}

void RendererReflectionPass::MatchCamera(const Object* camera, float aspectRatio, float farDistance)
{
    const ObjectCameraAttributes& source = *camera->GetCameraAttributes();
    ObjectCameraAttributes& mirror = *pMirrorCamera->GetCameraAttributes();
    const auto match = [](float current, float wanted, auto set) {
        if (Differs(current, wanted))
            set(wanted);
    };
    match(mirror.GetFieldOfView(), source.GetFieldOfView(), [&](float v) { mirror.SetFieldOfView(v); });
    match(mirror.GetAspectRatioScale(), source.GetAspectRatioScale() * aspectRatio, [&](float v) { mirror.SetAspectRatioScale(v); });
    match(mirror.GetNearDistance(), source.GetNearDistance(), [&](float v) { mirror.SetNearDistance(v); });
    match(mirror.GetFarDistance(), farDistance, [&](float v) { mirror.SetFarDistance(v); });
    const float* window = source.GetProjectionWindow();
    const float* current = mirror.GetProjectionWindow();
    if (Differs(current[0], window[0]) || Differs(current[1], window[1]) || Differs(current[2], window[2]) || Differs(current[3], window[3]))
        mirror.SetProjectionWindow(window[0], window[1], window[2], window[3]);
}

void RendererReflectionPass::RenderImage(Object* camera, const ObjectReflectorAttributes& reflector, bool reflection, const Framing& framing)
{
    GFXRenderMap* map = RenderMapOf(reflection ? reflector.GetReflectionRenderMap() : reflector.GetRefractionRenderMap());
    if (!map)
        return;
    Plane plane;
    reflector.ComputePlane(plane);
    const Vector3 n(plane.a, plane.b, plane.c);
    const Transform& cameraTransform = camera->GetTransform();
    // A copy, because MirrorPlacement changes it in place. The side test comes before that and
    // needs the real position; its negated comparison also returns on a NaN distance.
    Vector3 position = cameraTransform.GetGlobalTranslation();
    // Seen from behind, the reflector shows neither image.
    if (!(plane.GetDistance(position) > kSmall))
        return;

    Renderer& renderer = *pRenderer;
    GFXDevice& device = *renderer.pDevice;
    GFXRenderTarget& target = *device.GetCurrentRenderTarget();
    float viewport[4];
    bool framebuffer = false;
    // Once this succeeds with the framebuffer flag set, each way out of the function has to call
    // DisableRenderTextureFramebuffer.
    if (!renderer.OpenRenderMap(*map, target, framebuffer, viewport))
        return;
    const RendererViewportScope scope(target, viewport);

    Transform& mirrorTransform = pMirrorCamera->GetTransform();
    Quaternion rotation = cameraTransform.GetGlobalRotation();
    if (reflection)
    {
        Vector3 axes[3] = {cameraTransform.GetGlobalXAxis(), cameraTransform.GetGlobalYAxis(), cameraTransform.GetGlobalZAxis()};
        MirrorPlacement(n, plane.d, position, axes);
        rotation.SetFromAxes(axes[0], axes[1], axes[2]);
    }
    mirrorTransform.SetTranslation(position, kGlobalSpace);
    mirrorTransform.SetRotation(rotation, kGlobalSpace);
    pMirrorCamera->Update(true);
    MatchCamera(camera, framebuffer ? framing.fFramebufferRatio : framing.fCopyRatio,
                reflection ? reflector.fReflectionMaxDistance : reflector.fRefractionMaxDistance);

    device.SetDefaultClearColor(reflection ? reflector.iReflectionClearColor : reflector.iRefractionClearColor);
    if (!device.BeginScene(true, true, 1))
    {
        if (framebuffer)
            device.DisableRenderTextureFramebuffer(kNoDiscard);
        return;
    }
    ObjectCameraAttributes& mirror = *pMirrorCamera->GetCameraAttributes();
    GFXDevice::InputDatas& inputs = device.EditInputDatas();
    const float fogLevel = reflection ? reflector.fReflectionHeightFogLevel : reflector.fRefractionHeightFogLevel;
    inputs.iFogColor = reflection ? reflector.iReflectionFogColor : reflector.iRefractionFogColor;
    inputs.fFogDensity = reflection ? reflector.fReflectionFogDensity : reflector.fRefractionFogDensity;
    // The same three values go into the renderer's height fog level, density factor and distance
    // fog start below; change both places together.
    inputs.aFogParams[0] = fogLevel;
    inputs.aFogParams[1] = 1.0f;
    inputs.aFogParams[2] = 0.0f;
    const bool heightFog = (reflector.iFlags & (reflection ? ObjectReflectorAttributes::kFlagReflectionHeightFog : ObjectReflectorAttributes::kFlagRefractionHeightFog)) != 0;
    renderer.bFogFlag1 = heightFog;
    renderer.bFogFlag0 = !heightFog;
    renderer.bFogFlag2 = false;
    renderer.fHeightFogLevel = fogLevel;
    renderer.fHeightFogDensityFactor = 1.0f;
    renderer.fDistanceFogStart = 0.0f;
    (reflection ? renderer.bReflectionView : renderer.bRefractionView) = true;
    // This flag and the view flag above hold for this one view. A return added between here and
    // the reset below would leave them raised for later views.
    renderer.bSkipViewFog = true;
    mirror.SetRenderMap(map);
    if (reflection)
    {
        // The mirrored view keeps what lies in front of the surface, and no farther behind it than
        // the depth limit.
        const Plane extra(-plane.a, -plane.b, -plane.c, reflector.fReflectedObjectsMaxSurfaceDistance - plane.d);
        // For a surface at y = 0 facing up and a limit of 5, the first plane is positive above y =
        // 0 and the second, (0, -1, 0, 5), is positive below y = 5. Both are positive only between
        // the two heights.
        renderer.RenderView(pMirrorCamera, &plane, &extra);
    }
    else
    {
        // Refraction shows what lies beyond the surface, so the signs turn round: for the plane y
        // = 2, a point at y = -1 has distance -3 to the plane and 3 to the reversed one.
        const Plane reversed(-plane.a, -plane.b, -plane.c, -plane.d);
        renderer.RenderView(pMirrorCamera, &reversed, nullptr);
    }
    mirror.SetRenderMap(nullptr);
    renderer.bSkipViewFog = renderer.bReflectionView = renderer.bRefractionView = false;
    device.EndScene();
    // Without a framebuffer the image lies in the current target and must be copied out now,
    // before the next image is drawn over it. The colour texture exists, since RenderMapOf turned
    // away maps without one.
    if (framebuffer)
        device.DisableRenderTextureFramebuffer(kNoDiscard);
    else
        target.CopyToTexture(*map->GetColorTexture());
}
}
