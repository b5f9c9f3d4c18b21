/*
 * Gives scripts access to a camera object's lens, post-effect, distortion and render map settings,
 * and answers projection and frustum questions for it. Most settings are served by small templates
 * that take a member or accessor of the camera attributes as a parameter, so the table at the end
 * decides which field a script name reaches and how its value is bounded. Plain fields are written
 * directly, while projection settings go through accessors. The projection and frustum functions
 * first bring the camera's matrices up to date for the current render target, then read them.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Camera.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Quorin::EngineCore
{
namespace
{
namespace CameraPackage
{
using Conventions = AIScriptAPIConventions;
using C = ObjectCameraAttributes;
using Camera = AIScriptAttributes<&Object::GetCameraAttributes>;
using Triple = std::tuple<float, float, float>;
using MeshHandle = ScriptNewHandle<ScriptHandleTable::kKindMesh>;

// SetDistortionMap compares against these two values and the constant table publishes the same
// ones, so both sides change together.
constexpr uint32 kMapTypeTexture = 1;
constexpr uint32 kMapTypePixelMap = 5;

// How a setter bounds its value: kept as given, or clamped (NaN to the bottom).
struct AsGiven
{
    static float Bound(float value) { return value; }
};
// Limits supplies kMin and kMax, both of which are themselves allowed values.
template <typename Limits>
struct Clamped
{
    // The lower test is written as a negated >= on purpose: every comparison with NaN is false, so
    // NaN takes the first branch and becomes kMin. Written as value < kMin, it would pass both
    // tests and be stored. With UnitLimits, 1.5 gives 1, -2 gives 0 and NaN gives 0.
    static float Bound(float value) { return !(value >= Limits::kMin) ? Limits::kMin : value > Limits::kMax ? Limits::kMax : value; }
};
struct UnitLimits
{
    static constexpr float kMin = 0.0f, kMax = 1.0f;
};
// The upper limit is the largest finite float, so only infinity is lowered by it.
struct NotNegativeLimits
{
    static constexpr float kMin = 0.0f, kMax = 3.4028235e38f;
};
// An offset may be negative, unlike a scale, whose range starts at 0.
struct UVOffsetLimits
{
    static constexpr float kMin = -64.0f, kMax = 64.0f;
};
struct UVScaleLimits
{
    static constexpr float kMin = 0.0f, kMax = 64.0f;
};
using Unit = Clamped<UnitLimits>;
using NotNegative = Clamped<NotNegativeLimits>;
// Passed as a type because ScriptDefaulted takes its default as a template argument;
// GetAspectRatioScale uses it.
struct OneValue
{
    static constexpr float kValue = 1.0f;
};

// Post-effect fields, written as bounded.
template <float C::*Field, typename Bounds = AsGiven>
void SetField(Camera camera, float value)
{
    camera.pTarget->*Field = Bounds::Bound(value);
}
// Returns the stored value as it is; the bounds were applied when it was set.
template <float C::*Field>
float GetField(Camera camera)
{
    return camera.pTarget->*Field;
}

// Numbers whose record names them "v" or "b", the letters of other kinds.
using Misnamed = ScriptMisnamed<float>;

template <float (C::*Field)[2], typename Bounds>
void SetPair(Camera camera, float u, Misnamed v)
{
    (camera.pTarget->*Field)[0] = Bounds::Bound(u);
    (camera.pTarget->*Field)[1] = Bounds::Bound(v.oValue);
}
// Gives both elements in index order, u from 0 and v from 1, matching SetPair.
template <float (C::*Field)[2]>
std::tuple<float, float> GetPair(Camera camera)
{
    return {(camera.pTarget->*Field)[0], (camera.pTarget->*Field)[1]};
}

// Projection settings: only a new value is written, so an unchanged one costs no rebuild.
template <float (C::*Get)() const, void (C::*Set)(float)>
void SetProjectionSetting(Camera camera, float value)
{
    // The comparison is exact, with no tolerance, so even the smallest change is written. It
    // compares with what the getter returns now, not with what a script last asked for.
    if (value != (camera.pTarget->*Get)())
        (camera.pTarget->*Set)(value);
}
// Reads through the accessor because the projection settings are reached by methods, not by public
// fields as the post effects are.
template <float (C::*Get)() const>
float GetProjectionSetting(Camera camera)
{
    return (camera.pTarget->*Get)();
}

void SetFieldOfView(Camera camera, float degrees)
{
    // Scripts work in degrees and the camera in radians. The conversion comes first so that the
    // test for a new value compares radians with radians: 90 is compared as about 1.5708.
    SetProjectionSetting<&C::GetFieldOfView, &C::SetFieldOfView>(camera, degrees * Conventions::kDegreesToRadians);
}
// The angle has been through two float conversions, so a script may read back a value that differs
// in the last digits from the one it set.
float GetFieldOfView(Camera camera) { return camera->GetFieldOfView() * Conventions::kRadiansToDegrees; }

// Has its own getter, unlike the near and far distances, because its result carries a default of
// 1.
ScriptDefaulted<float, OneValue> GetAspectRatioScale(Camera camera) { return {camera->GetAspectRatioScale()}; }

void SetAddressingModes(Camera camera, int32 u, int32 v)
{
    // Index 0 is the U direction and index 1 the V direction. Each mode is kept in one byte, which
    // holds the published values 0 and 1.
    camera->aDistortionMapAddressingModes[0] = uint8(u);
    camera->aDistortionMapAddressingModes[1] = uint8(v);
}
std::tuple<uint32, uint32> GetAddressingModes(Camera camera)
{
    return {camera->aDistortionMapAddressingModes[0], camera->aDistortionMapAddressingModes[1]};
}

// Projections ---------------------------------------------------------------------------------------

int16 ScreenRotation()
{
    // Without a device the rotation is 0, for which Turn gives the point back unchanged.
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    return device ? device->GetScreenRotation() : 0;
}

// The camera's matrices for the target the device draws into now, as the renderer will set them up
// (a render map is square); left as they are while there is no target to measure.
void UpdateCameraProjection(C& camera)
{
    // Called at the start of each projection and frustum query, because the target, its shape or
    // the screen rotation may have changed since the last one. It writes to the camera, so even
    // these queries are not read-only.
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (!device)
        return;
    // A camera with a render map is measured by that map and not by the device's current target,
    // so this case must be settled first.
    if (camera.GetRenderMap())
    {
        camera.UpdateProjection(1.0f, device->GetScreenRotation());
        return;
    }
    // The aspect ratio is used only when the target could compute one; the 1.0 is just a starting
    // value and is never applied on failure.
    const GFXRenderTarget* target = device->GetCurrentRenderTarget();
    float aspect = 1.0f;
    if (target && target->ComputeViewAspectRatio(device->GetPixelAspectRatio(), aspect))
        camera.UpdateProjection(aspect, device->GetScreenRotation());
}

// A screen point turned by quarter turns of `rotation` degrees (90, 180 or -90; any other leaves it),
// or back when `inverse`.
std::tuple<float, float> Turn(float x, float y, int16 rotation, bool inverse)
{
    // Undoing a turn is done by completing the circle: one quarter is undone by three more. The
    // remainder keeps 0 at 0, since 4 - 0 would otherwise give 4. For a rotation of 90, (0.5,
    // 0.25) turns to (-0.25, 0.5); the inverse uses 3 quarters and gives (0.5, 0.25) again.
    uint32 quarters = rotation == 90 ? 1 : rotation == 180 ? 2 : rotation == -90 ? 3 : 0;
    if (inverse)
        quarters = (4 - quarters) % 4;
    switch (quarters)
    {
    case 1: return {-y, x};
    case 2: return {-x, -y};
    case 3: return {y, -x};
    default: return {x, y};
    }
}

// Goes from world to screen: the matrices are refreshed, the point is projected, and only then are
// x and y turned to the screen's rotation. The turn does not touch z.
Triple ProjectPoint(Camera camera, float x, float y, float z)
{
    UpdateCameraProjection(*camera.pTarget);
    Vector3 p;
    p.Project(camera->GetViewProjectionMatrix(), Vector3(x, y, z));
    const auto [tx, ty] = Turn(p.x, p.y, ScreenRotation(), false);
    return {tx, ty, p.z};
}

// Runs the steps of ProjectPoint backwards. The screen turn must be undone before the inverse
// matrix is applied, because that matrix expects coordinates as they were before the turn. z
// should be the depth that ProjectPoint returned for the point to come back to the same place.
Triple UnprojectPoint(Camera camera, float x, float y, float z)
{
    UpdateCameraProjection(*camera.pTarget);
    const auto [tx, ty] = Turn(x, y, ScreenRotation(), true);
    Vector3 p;
    p.Project(camera->GetInverseViewProjectionMatrix(), Vector3(tx, ty, z));
    return {p.x, p.y, p.z};
}

// Whether every frustum plane has the point at more than `outside` (a point on a plane is in).
template <typename Inside>
bool EveryPlane(Camera camera, float x, float y, float z, Inside&& inside)
{
    // The refresh must come before the frustum is read, or the planes could belong to an earlier
    // target. The loop stops at the first plane that rejects the point, so the order of the planes
    // affects only the cost.
    UpdateCameraProjection(*camera.pTarget);
    for (const Plane& plane : camera->GetFrustum().aPlanes)
        if (!inside(plane.GetDistance(Vector3(x, y, z))))
            return false;
    return true;
}

bool IsPointInFrustum(Camera camera, float x, float y, float z)
{
    // Distances are positive on the inner side, so 0 or more on every plane means inside.
    return EveryPlane(camera, x, y, z, [](float distance) { return distance >= 0.0f; });
}

bool IsSphereInFrustum(Camera camera, float x, float y, float z, float radius)
{
    // The sphere is kept while its centre is less than one radius behind each plane. With a radius
    // of 2, a centre at -1.5 passes because -2 < -1.5, while one at -2, just touching from
    // outside, fails. A large sphere near a corner can pass every plane and still miss the
    // frustum, so true means possibly visible and false means certainly not.
    return EveryPlane(camera, x, y, z, [radius](float distance) { return -radius < distance; });
}

void SetFrustumMargins(Camera camera, float left, float right, float top, float bottom) { camera->SetFrustumMargins(left, right, top, bottom); }

// Maps and the mesh ---------------------------------------------------------------------------------

void SetRenderMap(Camera camera, ScriptText name)
{
    // An empty name is the script's way to detach the map; it is handled apart so that no resource
    // lookup is made for it.
    if (!name.iLength)
        camera->SetRenderMap(nullptr);
    else
        Conventions::UseResource(GFXRenderMap::kResourceType, name, [&](Resource* map) {
            camera->SetRenderMap(map);
            return true;
        });
}

// The empty string means no render map, the same text that detaches one in SetRenderMap, so a
// script can save the name and set it again later.
String GetRenderMapName(Camera camera) { return camera->GetRenderMap() ? camera->GetRenderMap()->GetName() : String(); }

void SetDistortionMap(Camera camera, ScriptText name, uint32 type)
{
    // The empty name is tested before the type, so clearing works with any type value. With a
    // name, the type picks both the kind of resource looked up and the camera setter that takes
    // it. Any other type, kMapTypeUnknown included, leaves the camera as it is.
    if (!name.iLength)
        camera->SetDistortionTexture(nullptr);
    else if (type == kMapTypeTexture)
        Conventions::UseResource(GFXTexture::kResourceType, name, [&](Resource* map) {
            camera->SetDistortionTexture(map);
            return true;
        });
    else if (type == kMapTypePixelMap)
        Conventions::UseResource(ResourceKind::kPixelMap, name, [&](Resource* map) {
            camera->SetDistortionPixelMap(map);
            return true;
        });
}

MeshHandle CreateDistortionMesh(Camera camera)
{
    // Without a factory, or when no mesh can be created, the script gets an empty handle and the
    // camera keeps the mesh it had.
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    Resource* mesh = factory ? factory->CreateTemporaryResource(GFXMesh::kResourceType) : nullptr;
    if (!mesh)
        return {};
    // A mesh the camera held last may go with it: its handles name nothing from then on.
    camera->SetDistortionMesh(mesh);
    // Gives up the reference that came with creation, leaving the camera as the holder. It has to
    // follow SetDistortionMesh: released earlier, the mesh could be destroyed before the camera
    // took hold of it. The returned handle does not keep the mesh alive by itself.
    mesh->Release();
    return {mesh};
}

MeshHandle GetDistortionMesh(Camera camera) { return {camera->GetDistortionMesh()}; }

void EnableDistortionMesh(Camera camera, bool enable) { camera->bDistortionMeshEnabled = enable ? 1 : 0; }

void SetDistortionMeshClearFlag(Camera camera, bool clear) { camera->bDistortionMeshClear = clear ? 1 : 0; }

// blue has the Misnamed type because the table names that argument "b", a letter that stands for a
// boolean elsewhere; its number is in oValue.
void SetDistortionMeshClearColor(Camera camera, float red, float green, Misnamed blue)
{
    camera->aDistortionMeshClearColor[0] = Conventions::ColorByte(red);
    camera->aDistortionMeshClearColor[1] = Conventions::ColorByte(green);
    camera->aDistortionMeshClearColor[2] = Conventions::ColorByte(blue.oValue);
}

// The table ---------------------------------------------------------------------------------------

constexpr const char* kP = "camera";
// Shortens the rows below that offer a function to Lua only, here the chromatic aberration ones.
constexpr ScriptRowFaces kLuaOnly = ScriptRowFaces::kLuaOnly;

// The map types are converted to float because script constants are plain numbers, while
// SetDistortionMap receives the type as an integer.
constexpr ScriptAPIConstant kConstants[] = {ScriptAPINumber("kMapTypeUnknown", 0),
                                            ScriptAPINumber("kMapTypeTexture", float(kMapTypeTexture)),
                                            ScriptAPINumber("kMapTypePixelMap", float(kMapTypePixelMap)),
                                            ScriptAPINumber("kAddressingModeClamp", 1),
                                            ScriptAPINumber("kAddressingModeRepeat", 0)};

// A setter and its getter must name the same member, as nothing else ties them together. The
// bounds appear only in the setter rows, and a SetField row without any, such as the one for
// distortion frequency, stores whatever number it is given. Adding another plain float setting
// takes just two rows here. Argument names follow the C++ parameters in order, with the camera
// first as hObject.
constexpr ScriptAPIFunction kFunctions[] = {
    ScriptAPIRow<&SetFieldOfView>(kP, "setFieldOfView", "", "hObject, nAngle"),
    ScriptAPIRow<&GetFieldOfView>(kP, "getFieldOfView", "nAngle", "hObject"),
    ScriptAPIRow<&SetProjectionSetting<&C::GetNearDistance, &C::SetNearDistance>>(kP, "setMinViewDistance", "", "hObject, nDistance"),
    ScriptAPIRow<&GetProjectionSetting<&C::GetNearDistance>>(kP, "getMinViewDistance", "nDistance", "hObject"),
    ScriptAPIRow<&SetProjectionSetting<&C::GetFarDistance, &C::SetFarDistance>>(kP, "setMaxViewDistance", "", "hObject, nDistance"),
    ScriptAPIRow<&GetProjectionSetting<&C::GetFarDistance>>(kP, "getMaxViewDistance", "nDistance", "hObject"),
    ScriptAPIRow<&SetProjectionSetting<&C::GetAspectRatioScale, &C::SetAspectRatioScale>>(kP, "setAspectRatioScale", "", "hObject, nValue"),
    ScriptAPIRow<&GetAspectRatioScale>(kP, "getAspectRatioScale", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fMotionBlurFactor, Unit>>(kP, "setMotionBlurFactor", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fMotionBlurFactor>>(kP, "getMotionBlurFactor", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fVelocityBlurFactor, Unit>>(kP, "setVelocityBlurFactor", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fVelocityBlurFactor>>(kP, "getVelocityBlurFactor", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fDepthBlurFactor, Unit>>(kP, "setDepthBlurFactor", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fDepthBlurFactor>>(kP, "getDepthBlurFactor", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fDepthBlurFocusRangeMin, NotNegative>>(kP, "setDepthBlurFocusRangeMin", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fDepthBlurFocusRangeMin>>(kP, "getDepthBlurFocusRangeMin", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fDepthBlurFocusRangeMax, NotNegative>>(kP, "setDepthBlurFocusRangeMax", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fDepthBlurFocusRangeMax>>(kP, "getDepthBlurFocusRangeMax", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fDistortionFactor, Unit>>(kP, "setDistortionFactor", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fDistortionFactor>>(kP, "getDistortionFactor", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fDistortionAmplitude, Unit>>(kP, "setDistortionAmplitude", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fDistortionAmplitude>>(kP, "getDistortionAmplitude", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fDistortionFrequency>>(kP, "setDistortionFrequency", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fDistortionFrequency>>(kP, "getDistortionFrequency", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fDistortionTiling>>(kP, "setDistortionTiling", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fDistortionTiling>>(kP, "getDistortionTiling", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fDistortionMapFactor, Unit>>(kP, "setDistortionMapFactor", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fDistortionMapFactor>>(kP, "getDistortionMapFactor", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fDistortionMapAmplitude, Unit>>(kP, "setDistortionMapAmplitude", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fDistortionMapAmplitude>>(kP, "getDistortionMapAmplitude", "nValue", "hObject"),
    ScriptAPIRow<&SetPair<&C::aDistortionMapUVOffset, Clamped<UVOffsetLimits>>>(kP, "setDistortionMapUVOffset", "", "hObject, u, v"),
    ScriptAPIRow<&GetPair<&C::aDistortionMapUVOffset>>(kP, "getDistortionMapUVOffset", "u, v", "hObject"),
    ScriptAPIRow<&SetPair<&C::aDistortionMapUVScale, Clamped<UVScaleLimits>>>(kP, "setDistortionMapUVScale", "", "hObject, u, v"),
    ScriptAPIRow<&GetPair<&C::aDistortionMapUVScale>>(kP, "getDistortionMapUVScale", "u, v", "hObject"),
    ScriptAPIRow<&SetAddressingModes>(kP, "setDistortionMapAddressingMode", "", "hObject, kAddressingModeU, kAddressingModeV"),
    ScriptAPIRow<&GetAddressingModes>(kP, "getDistortionMapAddressingMode", "kAddressingModeU, kAddressingModeV", "hObject"),
    ScriptAPIRow<&SetField<&C::fChromaticAberrationFactor, Unit>, kLuaOnly>(kP, "setChromaticAberrationFactor", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fChromaticAberrationFactor>, kLuaOnly>(kP, "getChromaticAberrationFactor", "nValue", "hObject"),
    ScriptAPIRow<&SetField<&C::fChromaticAberrationAmplitude>, kLuaOnly>(kP, "setChromaticAberrationAmplitude", "", "hObject, nValue"),
    ScriptAPIRow<&GetField<&C::fChromaticAberrationAmplitude>, kLuaOnly>(kP, "getChromaticAberrationAmplitude", "nValue", "hObject"),
    ScriptAPIRow<&ProjectPoint>(kP, "projectPoint", "x, y, z", "hObject, x, y, z"),
    ScriptAPIRow<&UnprojectPoint>(kP, "unprojectPoint", "x, y, z", "hObject, x, y, z"),
    ScriptAPIRow<&IsPointInFrustum>(kP, "isPointInFrustum", "bInFrustum", "hObject, x, y, z"),
    ScriptAPIRow<&IsSphereInFrustum>(kP, "isSphereInFrustum", "bInFrustum", "hObject, x, y, z, nRadius"),
    ScriptAPIRow<&SetFrustumMargins>(kP, "setFrustumMargins", "", "hObject, nLeft, nRight, nTop, nBottom"),
    ScriptAPIRow<&SetRenderMap>(kP, "setRenderMap", "", "hObject, sRenderMap"),
    ScriptAPIRow<&GetRenderMapName>(kP, "getRenderMapName", "sRenderMap", "hObject"),
    ScriptAPIRow<&SetDistortionMap>(kP, "setDistortionMap", "", "hObject, sMapName, kMapType"),
    ScriptAPIRow<&CreateDistortionMesh>(kP, "createDistortionMesh", "hMesh", "hObject"),
    ScriptAPIRow<&GetDistortionMesh>(kP, "getDistortionMesh", "hMesh", "hObject"),
    ScriptAPIRow<&EnableDistortionMesh>(kP, "enableDistortionMesh", "", "hObject, bEnable"),
    ScriptAPIRow<&SetDistortionMeshClearFlag>(kP, "setDistortionMeshClearFlag", "", "hObject, bClear"),
    ScriptAPIRow<&SetDistortionMeshClearColor>(kP, "setDistortionMeshClearColor", "", "hObject, r, g, b")};

// Built at compile time, so it does not depend on the order in which files are initialised.
constinit const AIScriptAPI_Camera oPackage(ScriptAPITablePackage::MakeList(kFunctions, kConstants));
}
}

// Returns the one shared, constant instance; callers hold a reference and never own it.
const AIScriptAPI_Camera& AIScriptAPI_Camera::GetInstance() { return CameraPackage::oPackage; }
}
