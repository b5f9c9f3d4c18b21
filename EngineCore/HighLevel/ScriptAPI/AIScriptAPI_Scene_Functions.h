/*
 * Declares the functions and small templates behind the scene package's rows. A call arrives with
 * a SceneHandle, reads or changes the Scene it points to, and answers with a plain value, a new
 * handle, or a tuple where a row has several results. The templates take an enumerator, or a
 * getter and a setter, as their arguments, so that one body can serve many rows. They use the
 * handle's target without testing it, so it has to be non-null when they run. Return types built
 * on ScriptDefaulted carry the value meant for an absent scene. Nothing is stored here: all state
 * lives in the scene.
 */
#pragma once

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptValue.h"
#include "EngineCore/HighLevel/Scripting/ScriptFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"

#include <tuple>

// The scene package's functions, one file per concern, gathered into its rows by AIScriptAPI_Scene.cpp.
namespace Quorin::EngineCore::ScenePackage
{
using SceneHandle = ScriptHandle<ScriptHandleTable::kKindScene, Scene>;
using ObjectHandle = ScriptHandle<ScriptHandleTable::kKindObject, Object>;
using NewObject = ScriptNewHandle<ScriptHandleTable::kKindObject>;
using Vector = std::tuple<float, float, float>;

// Turns a whole number into a type with a kValue, the shape ScriptDefaulted is given for its
// default. Whole<-1> yields -1.0f, and One is a float result whose default is 1.
template <int Value>
struct Whole
{
    // Held as a float even where the result is an integer: Whole<10> gives 10.0f, which also
    // stands as the default of a uint32 result.
    static constexpr float kValue = float(Value);
};
using One = ScriptDefaulted<float, Whole<1>>;

// Identity, users, events, tags and runtime objects.
[[nodiscard]] String GetName(SceneHandle scene);
[[nodiscard]] uint32 GetUserCount(SceneHandle scene);
[[nodiscard]] ScriptNewHandle<ScriptHandleTable::kKindUser> GetUserAt(SceneHandle scene, uint32 index);
void SendEventToAllUsers(SceneHandle scene, ScriptText model, ScriptText event, ScriptArguments arguments);
void SendEventToAllObjects(SceneHandle scene, ScriptText model, ScriptText event, ScriptArguments arguments);
[[nodiscard]] uint32 GetTaggedObjectCount(SceneHandle scene);
[[nodiscard]] NewObject GetTaggedObjectAt(SceneHandle scene, uint32 index);
[[nodiscard]] String GetTaggedObjectTagAt(SceneHandle scene, uint32 index);
[[nodiscard]] NewObject GetTaggedObject(SceneHandle scene, ScriptText tag);
[[nodiscard]] String GetObjectTag(SceneHandle scene, ObjectHandle object);
bool SetObjectTag(SceneHandle scene, ObjectHandle object, ScriptText tag);
NewObject CreateRuntimeObject(SceneHandle scene, AIScriptText model);
void DestroyRuntimeObject(SceneHandle scene, ObjectHandle object);
NewObject CombineRuntimeObjectsGroup(SceneHandle scene, ObjectHandle group);

// Background, sky box, ambient light and fog.
using Channels = std::tuple<float, float, float>;
void SetColor(Scene& scene, SceneEnvironment::ColorValue value, float red, float green, float blue);
[[nodiscard]] Channels GetColor(const Scene& scene, SceneEnvironment::ColorValue value);

// One of the scene's colours by the script colour rule. The blue channel's published name ("b")
// takes a boolean's letter.
template <SceneEnvironment::ColorValue Value>
struct SceneColor
{
    // Blue comes wrapped in ScriptMisnamed, so its number has to be taken out through oValue
    // before it goes on to SetColor.
    static void Set(SceneHandle scene, float red, float green, ScriptMisnamed<float> blue)
    {
        SetColor(*scene.pTarget, Value, red, green, blue.oValue);
    }
    [[nodiscard]] static Channels Get(SceneHandle scene) { return GetColor(*scene.pTarget, Value); }
};

void SetBackgroundOpacity(SceneHandle scene, float opacity);
// The result is One, not a plain float, so an absent scene reads as opacity 1 and not as 0.
[[nodiscard]] One GetBackgroundOpacity(SceneHandle scene);
void SetBackgroundTexture(SceneHandle scene, ScriptText name);
void SetBackgroundPixelMap(SceneHandle scene, ScriptText name);
void SetBackgroundTextureUVOffset(SceneHandle scene, float u, float v);
void SetBackgroundTextureUVScale(SceneHandle scene, float u, float v);
void SetBackgroundTextureAddressingMode(SceneHandle scene, int32 modeU, int32 modeV);
void SetBackgroundTextureFilteringMode(SceneHandle scene, int32 mode);
void SetSkyBoxFaceMap(SceneHandle scene, int32 face, ScriptText name);

// Object list and ray casts.
[[nodiscard]] uint32 GetObjectCount(SceneHandle scene);
[[nodiscard]] NewObject GetObjectAt(SceneHandle scene, uint32 index);
using ColliderHit = std::tuple<NewObject, float, uint32>;
using ColliderHitEx = std::tuple<NewObject, float, uint32, float, float, float, float, float, float>;
using ColliderHitWithID = std::tuple<NewObject, float>;
using ColliderHitWithIDEx = std::tuple<NewObject, float, float, float, float, float, float, float>;
using SensorHit = std::tuple<NewObject, float, uint32>;
using SensorHitWithID = std::tuple<NewObject, float>;
using ChunkHit = std::tuple<ScriptOptional<uint32>, float, uint32>;
using LaunchedRay = std::tuple<bool, float, float, float, float, float, float, float>;
// The direction need not be a unit vector: it is normalised first, and length alone sets the
// reach. A miss gives a distance of 0, so a zero distance does not by itself mean a hit.
[[nodiscard]] ColliderHit GetFirstHitCollider(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length);
[[nodiscard]] ColliderHitEx GetFirstHitColliderEx(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length);
[[nodiscard]] ColliderHitWithID GetFirstHitColliderWithID(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length, int32 id);
// After the object and the distance come the hit point as x, y, z and then the normal as x, y, z.
// The surface ID is left out because the caller has just named it; a negative ID is a miss here,
// not a wildcard.
[[nodiscard]] ColliderHitWithIDEx GetFirstHitColliderWithIDEx(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length,
                                                int32 id);
[[nodiscard]] SensorHit GetFirstHitSensor(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length);
[[nodiscard]] SensorHitWithID GetFirstHitSensorWithID(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length, int32 id);
// Both bounds are inclusive: first 3 and last 7 accept sensors 3 and 7. The third result is the ID
// reported with the hit, which tells the caller which of the range was struck.
[[nodiscard]] SensorHit GetFirstHitSensorWithIDInRange(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length, int32 first,
                                         int32 last);
// The chunk is optional because 0 is an ordinary index, so the number alone could not tell a hit
// on chunk 0 from a miss.
[[nodiscard]] ChunkHit GetFirstHitTerrainChunk(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length);
// Carries the data of GetFirstHitColliderEx in another order, without the object and the surface
// ID: a hit flag, the point, the normal, and the distance last instead of second.
[[nodiscard]] LaunchedRay LaunchRay(SceneHandle scene, float px, float py, float pz, float dx, float dy, float dz, float length);

// A float setting of the scene's environment (fog, post-processing), clamped by its setter when its
// rule says so.
template <SceneEnvironment::FloatValue Value>
struct Setting
{
    [[nodiscard]] static float Get(SceneHandle scene) { return scene->GetValue(Value); }
    // The number goes on as it came; any clamping is done inside SetValue, so a later Get may
    // return something other than what was set.
    static void Set(SceneHandle scene, float number) { scene->SetValue(Value, number); }
};

// Three channels, and a factor that is set first and read last. The blue channel's published name
// ("b") takes a boolean's letter.
template <SceneEnvironment::FloatValue Red, SceneEnvironment::FloatValue Factor = SceneEnvironment::kFloatValueCount>
struct ColorSetting
{
    using Channels = std::tuple<float, float, float>;
    using ChannelsAndFactor = std::tuple<float, float, float, float>;

    // Shared by Set and SetWithFactor. It takes the Scene itself and a bare blue, so both callers
    // unwrap the handle and the ScriptMisnamed value first.
    static void SetChannels(Scene& scene, float red, float green, float blue)
    {
        scene.SetValue(Red, red);
        // Green and blue are reached as Red + 1 and Red + 2, so the three enumerators must stay
        // next to each other in that order. An enumerator inserted between them would make this
        // write a different setting.
        scene.SetValue(SceneEnvironment::FloatValue(Red + 1), green);
        scene.SetValue(SceneEnvironment::FloatValue(Red + 2), blue);
    }
    [[nodiscard]] static Channels Get(SceneHandle scene)
    {
        return {scene->GetValue(Red), scene->GetValue(SceneEnvironment::FloatValue(Red + 1)), scene->GetValue(SceneEnvironment::FloatValue(Red + 2))};
    }
    static void Set(SceneHandle scene, float red, float green, ScriptMisnamed<float> blue) { SetChannels(*scene.pTarget, red, green, blue.oValue); }
    // Only for instances that name a Factor. The default, kFloatValueCount, is the count and not a
    // setting, so a ColorSetting with the default must use Get and Set alone. The same holds for
    // SetWithFactor.
    [[nodiscard]] static ChannelsAndFactor GetWithFactor(SceneHandle scene)
    {
        const Channels channels = Get(scene);
        return {std::get<0>(channels), std::get<1>(channels), std::get<2>(channels), scene->GetValue(Factor)};
    }
    static void SetWithFactor(SceneHandle scene, float red, float green, ScriptMisnamed<float> blue, float factor)
    {
        scene->SetValue(Factor, factor);
        SetChannels(*scene.pTarget, red, green, blue.oValue);
    }
};

void SetColorGradingFilteringMode(SceneHandle scene, int32 mode);
[[nodiscard]] uint32 GetColorGradingFilteringMode(SceneHandle scene);
void SetColorGradingTexture(SceneHandle scene, ScriptText name);

// Terrain: without one, every row gives what a bad handle gives.
[[nodiscard]] ScriptOptional<float> GetTerrainHeight(SceneHandle scene, float x, float z);
// Only y is a One, so an absent scene gives 0, 1, 0: straight up, the same answer as a scene
// without a terrain.
[[nodiscard]] std::tuple<float, One, float> GetTerrainNormal(SceneHandle scene, float x, float z);
[[nodiscard]] ScriptDefaulted<float, Whole<-1>> GetTerrainStatus(SceneHandle scene);
void SetTerrainTextureFilteringMode(SceneHandle scene, int32 mode);
void SetTerrainLODSwitchThreshold(SceneHandle scene, float threshold);
void SetTerrainVegetationLayerMaxVisibleInstances(SceneHandle scene, uint32 layer, uint32 count);
void SetTerrainVegetationLayerVisible(SceneHandle scene, uint32 layer, bool visible);
// Unlike the two setters above, this one hands the layer index to the terrain without checking it
// against the layer count first.
void SetTerrainVegetationLayerTextureFilteringMode(SceneHandle scene, uint32 layer, int32 mode);
[[nodiscard]] uint32 GetTerrainVegetationLayerCount(SceneHandle scene);

// Dynamics, time, pause, reverb, activation zones and sectors.
struct DefaultTimeStep
{
    // About 1/120. It needs a struct of its own because Whole takes only integers. It serves
    // twice: as the default in the result type, and as the value GetDynamicsTimeStep returns for a
    // scene that has no dynamics manager.
    static constexpr float kValue = 0.0083333f;
};
void SetDynamicsTimeStep(SceneHandle scene, float step);
[[nodiscard]] ScriptDefaulted<float, DefaultTimeStep> GetDynamicsTimeStep(SceneHandle scene);
void SetDynamicsIterationsPerStep(SceneHandle scene, uint32 iterations);
[[nodiscard]] ScriptDefaulted<uint32, Whole<10>> GetDynamicsIterationsPerStep(SceneHandle scene);
void SetDynamicsGravity(SceneHandle scene, float x, float y, float z);
[[nodiscard]] Vector GetDynamicsGravity(SceneHandle scene);

// A frame time factor of the scene, 1 for an absent scene.
template <float (ObjectScene::*Getter)() const, void (ObjectScene::*Setter)(float)>
struct TimeFactor
{
    // Getter and Setter are members of ObjectScene but are applied to the handle's Scene, so this
    // compiles only while a Scene is also an ObjectScene. The setter passes the factor on without
    // a range check here.
    [[nodiscard]] static One Get(SceneHandle scene) { return {((*scene.pTarget).*Getter)()}; }
    static void Set(SceneHandle scene, float factor) { ((*scene.pTarget).*Setter)(factor); }
};

// A renderer threshold, stored as given; `Absent` for an absent scene.
template <SceneEnvironment::FloatValue Value, int Absent>
struct Threshold
{
    // Reads the same kind of value as Setting::Get; the difference is the result type, which lets
    // each threshold choose its own answer for an absent scene instead of sharing one.
    [[nodiscard]] static ScriptDefaulted<float, Whole<Absent>> Get(SceneHandle scene) { return {scene->GetValue(Value)}; }
    static void Set(SceneHandle scene, float number) { scene->SetValue(Value, number); }
};

void SetPaused(SceneHandle scene, bool paused);
[[nodiscard]] bool IsPaused(SceneHandle scene);
bool SetSoundReverbPreset(SceneHandle scene, uint32 preset);
void SetSoundReverbLevel(SceneHandle scene, float level);
bool CreateActivationZone(SceneHandle scene, ScriptText name, float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
// Replaces both corners of the named zone. The corners are not compared or swapped here, so the
// caller has to pass each minimum before its maximum.
void SetActivationZoneExtents(SceneHandle scene, ScriptText name, float minX, float minY, float minZ, float maxX, float maxY, float maxZ);
void EnableActivationZone(SceneHandle scene, ScriptText name, bool enable);
[[nodiscard]] bool IsActivationZoneEnabled(SceneHandle scene, ScriptText name);
void DestroyActivationZone(SceneHandle scene, ScriptText name);
void DestroyAllActivationZones(SceneHandle scene);
[[nodiscard]] uint32 GetActivationZoneCount(SceneHandle scene);
// Optional, so an index past the end is distinct from a zone whose name is empty.
[[nodiscard]] ScriptOptional<String> GetActivationZoneNameAt(SceneHandle scene, uint32 index);
void Sectorize(SceneHandle scene);
}
