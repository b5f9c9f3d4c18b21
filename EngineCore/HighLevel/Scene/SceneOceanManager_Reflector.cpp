/*
 * Keeps the reflector object that goes with the ocean: a huge plane with a reflection map and,
 * unless the frame buffer is used instead, a refraction map. CreateReflector builds it and copies
 * the colours, the setters pass later colour changes on, and PlaceReflector moves it for a given
 * camera. `pReflector` is the shared state; the methods that use its attributes return quietly
 * when it or they are null, so settings can change before a reflector exists.
 */
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneOceanManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <numbers>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint16 kMapSize = 512;
constexpr float kReflectorScale = 100000.0f;
constexpr float kQuarterTurn = 0.5f * std::numbers::pi_v<float>;

// A temporary render map of the ocean's size, its texture made while the device can make one.
GFXRenderMap* NewRenderMap()
{
    // Null when there is no factory or it makes no map. Without an initialized device the map
    // still comes back with its size set, but CreateRenderTexture has not been called on it. The
    // caller holds the reference and has to release it.
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    GFXRenderMap* map = factory ? static_cast<GFXRenderMap*>(factory->CreateTemporaryResource(GFXRenderMap::kResourceType)) : nullptr;
    if (!map)
        return nullptr;
    map->SetWidth(kMapSize);
    map->SetHeight(kMapSize);
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (device && device->IsInitialized())
        map->CreateRenderTexture();
    return map;
}

// Takes over the caller's reference to `map`: the map is released here once the reflector has been
// given it. A null map leaves the reflector's present one in place, so a failed NewRenderMap can
// be passed straight in.
void SetMap(ObjectReflectorAttributes& reflector, bool reflection, GFXRenderMap* map)
{
    if (!map)
        return;
    if (reflection)
        reflector.SetReflectionRenderMap(map);
    else
        reflector.SetRefractionRenderMap(map);
    map->Release();
}
}

// Overwrites `pReflector`, so a reflector already held has to go through ReleaseReflector first.
// If the new object has no reflector attributes it is released again, and `pReflector` ends up
// null rather than half set up.
void SceneOceanManager::CreateReflector()
{
    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    pReflector = factory ? factory->CreateObject(Object::kTypeReflector, 0) : nullptr;
    ObjectReflectorAttributes* reflector = pReflector ? pReflector->GetReflectorAttributes() : nullptr;
    if (!reflector)
        return ReleaseReflector();
    Transform& transform = pReflector->GetTransform();
    Quaternion rotation;
    rotation.SetEuler(-kQuarterTurn, 0.0f, 0.0f);
    transform.SetTranslation(Vector3(0.0f, 0.0f, 0.0f), kGlobalSpace);
    transform.SetRotation(rotation, kGlobalSpace);
    transform.SetScale(Vector3(kReflectorScale, kReflectorScale, kReflectorScale));
    pReflector->Update(true);
    CopyColorsToReflector();
    SetMap(*reflector, true, NewRenderMap());
    // The frame buffer stands in for the refraction map where the settings ask for it.
    SetReflectorRefractionMap(!(oSettings.iFlags & kFlagFramebufferRefraction));
}

void SceneOceanManager::CopyColorsToReflector()
{
    ObjectReflectorAttributes* reflector = pReflector ? pReflector->GetReflectorAttributes() : nullptr;
    if (!reflector)
        return;
    reflector->iReflectionClearColor = oSettings.iSurfaceColor;
    // The refraction's clear colour and its fog share one value, so where nothing is drawn the map
    // shows the colour that the fog fades to.
    reflector->iRefractionClearColor = reflector->iRefractionFogColor = oSettings.iUnderwaterFogColor;
    reflector->fRefractionFogDensity = oSettings.fUnderwaterFogDensity;
}

void SceneOceanManager::SetUnderwaterFogDensity(float density)
{
    oSettings.fUnderwaterFogDensity = density;
    CopyColorsToReflector();
}

void SceneOceanManager::SetUnderwaterFogColor(uint32 color)
{
    oSettings.iUnderwaterFogColor = color;
    CopyColorsToReflector();
}

void SceneOceanManager::SetSurfaceColor(uint32 color)
{
    oSettings.iSurfaceColor = color;
    CopyColorsToReflector();
}

void SceneOceanManager::SetReflectorRefractionMap(bool own)
{
    ObjectReflectorAttributes* reflector = pReflector ? pReflector->GetReflectorAttributes() : nullptr;
    if (!reflector)
        return;
    // The old map is dropped first, so with `own` false, or on a device that runs no programs, the
    // reflector is left with no refraction map.
    reflector->SetRefractionRenderMap(nullptr);
    if (own && DeviceRunsPrograms())
        SetMap(*reflector, false, NewRenderMap());
}

void SceneOceanManager::PlaceReflector(const Object& camera)
{
    ObjectReflectorAttributes* reflector = pReflector ? pReflector->GetReflectorAttributes() : nullptr;
    if (!reflector)
        return;
    // The bias moves only the plane, not the test for which side the camera is on. With the ocean
    // at y = 10 and a bias of 0.5, the plane lies at 10.5, yet a camera at 10.2 still counts as
    // above the water.
    const float level = oSettings.vPosition.y + oSettings.fReflectorBias;
    Transform& transform = pReflector->GetTransform();
    transform.SetTranslation(Vector3(oSettings.vPosition.x, level, oSettings.vPosition.z), kGlobalSpace);
    Quaternion rotation;
    // The plane is turned to the camera's side: a quarter turn one way from below, the other way
    // from above or at exactly the ocean's height.
    rotation.SetEuler(camera.GetTransform().GetGlobalTranslation().y < oSettings.vPosition.y ? kQuarterTurn : -kQuarterTurn, 0.0f, 0.0f);
    transform.SetRotation(rotation, kGlobalSpace);
    pReflector->Update(true);
    // A camera object without camera attributes leaves the previous refraction distance standing.
    if (const ObjectCameraAttributes* attributes = camera.GetCameraAttributes())
        reflector->fRefractionMaxDistance = attributes->GetFarDistance();
    reflector->fReflectedObjectsMaxSurfaceDistance = oSettings.fReflectedObjectsMaxSurfaceDistance;
}

void SceneOceanManager::ReleaseReflector()
{
    // The member is cleared before the release, so nothing reached from Release can find the dying
    // object through it, and a second call does nothing.
    Object* reflector = pReflector;
    pReflector = nullptr;
    if (reflector)
        reflector->Release();
}
}
