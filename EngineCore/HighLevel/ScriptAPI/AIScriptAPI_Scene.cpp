/*
 * Builds the script interface to a scene: its users, events, tagged and runtime objects, and a
 * long table of rendering, ocean, terrain, physics and ray-cast functions. The functions written
 * out here look up the current game through the Kernel when they need players or runtime objects,
 * and give an empty result or do nothing when there is no game. Events are first built in the
 * MessageManager and then sent from it. A new runtime object must enter the scene before a script
 * gets its handle, and is destroyed if it cannot. The tables at the end bind script names to
 * functions and feed one constant package.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_AI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Object.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene_Functions.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Scene_Ocean.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::EngineCore::ScenePackage
{
String GetName(SceneHandle scene) { return scene->GetName(); }

uint32 GetUserCount(SceneHandle scene) { return scene->GetUserCount(); }

// The scene lists its users by ID only, so the ID at the index is turned into a player through the
// current game. The index counts from zero.
ScriptNewHandle<ScriptHandleTable::kKindUser> GetUserAt(SceneHandle scene, uint32 index)
{
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    // The index is checked before GetUserAt is called: with 3 users, 2 is the last valid index and
    // 3 gives a null handle. Having no current game gives the same null handle.
    return {game && index < scene->GetUserCount() ? game->GetPlayer(scene->GetUserAt(index)) : nullptr};
}

// Sends the event once to the scene as a whole and once to each local player who is in it. The
// event is built anew for every send: with two local players in the scene, BuildEvent runs three
// times. When it returns null, that one send is skipped and the others still go ahead.
void SendEventToAllUsers(SceneHandle scene, ScriptText model, ScriptText event, ScriptArguments arguments)
{
    // Made once here because both the scene message and every user message below carry the same
    // model name.
    const String modelName = model.ToString();
    // The scene-wide message reaches the other peers' users; local ones get their own below.
    if (MessageManager* messages = AIScriptAPI_AI::BuildEvent(event.pText, arguments, Log::WarningF, ""))
        messages->SendAIMessage(scene->GetID(), modelName, MessageManager::kKindSceneEvent);
    // The game is needed only for the list of local players, so it is fetched after the scene
    // message has been sent.
    const Game* game = Kernel::GetInstance()->GetCurrentGame();
    // Without a game there are no local players to serve, but the scene-wide message above has
    // already gone out.
    if (!game)
        return;
    // The list covers the whole game, and a local player may be in another scene or in none, so
    // each one is checked against this scene before a message is built.
    for (const GamePlayer* user : game->GetLocalPlayers())
        if (scene->HasUser(user->GetID()))
            if (MessageManager* messages = AIScriptAPI_AI::BuildEvent(event.pText, arguments, Log::WarningF, ""))
                messages->SendAIMessage(user->GetID(), modelName, MessageManager::kKindUserEvent);
}

// Walks the scene's cache of AI objects and then every AI instance on each of them, sending one
// message per matching instance. A model name picks instances of that model, whether or not they
// handle the event; "*" picks instances of any model that has a handler for it. Each message is
// addressed to the object and the instance's own model name, so the wildcard never travels with
// it.
void SendEventToAllObjects(SceneHandle scene, ScriptText model, ScriptText event, ScriptArguments arguments)
{
    // Only the single character "*" is the wildcard; longer text that starts with it, such as
    // "*Door", is compared as an ordinary model name.
    const bool anyModel = model.iLength == 1 && model.pText[0] == '*';
    // Used only by the wildcard's handler lookup, but made once here rather than for every
    // instance in the loops.
    const String handler = event.ToString();
    // Going through the AI list of the cache avoids visiting objects of the scene that are not in
    // it.
    const Scene::ObjectFastAccessCache& cache = scene->GetObjectFastAccessCache();
    for (uint32 i = 0; i < cache.GetCount(Scene::ObjectFastAccessCache::kAI); ++i)
    {
        const Object* object = cache.GetAt(Scene::ObjectFastAccessCache::kAI, i);
        const AIController* controller = object->GetAIController();
        // The controller is tested in the loop condition, so an object without one runs no passes
        // and the walk moves on to the next object.
        for (uint32 j = 0; controller && j < controller->GetInstanceCount(); ++j)
        {
            const AIModel* instanceModel = controller->GetInstanceAt(j)->GetModel();
            // This name serves twice: it is compared with the wanted model and then sent as the
            // target model of the message.
            const String& name = instanceModel->GetName();
            // The lengths are compared first, so memcmp never reads past the shorter name: "Door"
            // against "DoorA" already fails at 4 against 5. The match is exact to the byte, so
            // case matters.
            const bool selected = anyModel ? instanceModel->GetHandler(handler) != nullptr
                                           : name.GetCharCount() == model.iLength && std::memcmp(name.GetBuffer(), model.pText, model.iLength) == 0;
            // Built for each match and only after the match is known, so an event that no instance
            // wants is never built at all.
            if (selected)
                if (MessageManager* messages = AIScriptAPI_AI::BuildEvent(event.pText, arguments, Log::WarningF, ""))
                    messages->SendAIMessage(object, name, MessageManager::kKindObjectEvent);
        }
    }
}

uint32 GetTaggedObjectCount(SceneHandle scene) { return scene->GetTagCount(); }

// An index at or past the tag count gives a null handle, and the scene is not asked for it.
NewObject GetTaggedObjectAt(SceneHandle scene, uint32 index) { return {index < scene->GetTagCount() ? scene->GetTaggedObjectAt(index) : nullptr}; }

// Uses the same index as GetTaggedObjectAt, so a script can walk both together to pair each tag
// with its object. Past the end it returns an empty string.
String GetTaggedObjectTagAt(SceneHandle scene, uint32 index) { return index < scene->GetTagCount() ? scene->GetTagAt(index) : String(); }

// Looks up by tag text rather than by index, so no range check is needed; the scene's answer goes
// straight into the handle.
NewObject GetTaggedObject(SceneHandle scene, ScriptText tag) { return {scene->FindTaggedObject(tag.ToString())}; }

String GetObjectTag(SceneHandle scene, ObjectHandle object) { return scene->GetObjectTag(object.pTarget); }

// Gives the object a tag, or takes its tag away when the text is empty. The result is false for an
// object of another scene; otherwise a new tag returns the scene's own answer, and a removal
// returns true. The deprecated setRuntimeObjectTag row runs this same function.
bool SetObjectTag(SceneHandle scene, ObjectHandle object, ScriptText tag)
{
    // The tag list belongs to this scene, so an object from another scene, or from no scene, is
    // turned down before anything changes.
    if (object->GetScene() != scene.pTarget)
        return false;
    // The scene records the tag against the object's ID, while the lookup below takes the object
    // pointer.
    if (tag.iLength)
        return scene->SetObjectTag(tag.ToString(), object->GetID());
    // A copy: removing the tag frees the text the scene holds.
    const String current = scene->GetObjectTag(object.pTarget);
    // Removal goes by tag text, not by object, which is why the current tag has to be looked up
    // first. An object without a tag has nothing to remove.
    if (!current.IsEmpty())
        scene->RemoveObjectTag(current);
    // Clearing counts as done even when the object had no tag, so a script may repeat the call
    // without getting false.
    return true;
}

// Makes an object in the current game, either bare or from a named model, and adds it to the
// scene. Both ways meet at the null check after the branches, and every failure returns an empty
// handle. The script gets a handle only once the scene has accepted the object.
NewObject CreateRuntimeObject(SceneHandle scene, AIScriptText model)
{
    Kernel* kernel = Kernel::GetInstance();
    Game* game = kernel->GetCurrentGame();
    // Runtime objects are created and destroyed by the game, so without one there is nothing to
    // do.
    if (!game)
        return {};
    Object* object = nullptr;
    // Leaving the model out and passing an empty string mean the same thing: a bare object with no
    // model behind it.
    if (!model.bGiven || !model.oText.iLength)
    {
        object = game->CreateRuntimeObject(nullptr, Game::kNextRuntimeObjectID);
        // Only the bare object is made visible here; one made from a model keeps the flags its
        // creation gave it.
        if (object)
            object->SetFlags(Object::kFlagVisible, true);
    }
    else
    {
        // There may be no script instance running, in which case the name builder gets a null
        // model instead of the caller's.
        const AIInstance* running = AIInstance::GetRunningInstance();
        const String name = AIScriptAPIBuildFullResourceName(model.oText.ToString(), running ? running->GetModel() : nullptr);
        ObjectModelFactory* models = kernel->GetObjectModelFactory();
        // A missing factory and a model that is not found both end as null here, so the one test
        // below covers them.
        ObjectModel* found = models ? models->GetObjectModel(name, String()) : nullptr;
        // Returning here is what keeps a misspelt model name from creating a bare object: no
        // object exists yet, so nothing has to be undone.
        if (!found)
            return {};
        object = game->CreateRuntimeObject(found, Game::kNextRuntimeObjectID);
        // Gives back the reference taken by GetObjectModel. It comes after the creation, which
        // needs the model, and before the null check, so the reference is also returned when
        // creation fails.
        found->Release();
    }
    // Catches a failed creation from either branch before the scene is handed a null object.
    if (!object)
        return {};
    // The game already owns the object at this point, so a refusal by the scene has to be undone
    // through the game.
    if (!scene->AddObject(object))
    {
        // Nothing may hold an object that no scene shows.
        game->DestroyRuntimeObject(object->GetID(), false, true);
        // The object has just been destroyed, so its pointer must not reach the script; the handle
        // is empty instead.
        return {};
    }
    return {object};
}

// Destroys an object made at run time, and quietly ignores any other object as well as a call
// without a current game. The order matters: the tag goes first, then the link to the parent, and
// the object itself last, because the first two steps still need it.
void DestroyRuntimeObject(SceneHandle scene, ObjectHandle object)
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    // Objects that were not created at run time are left untouched, with their tag and parent
    // intact.
    if (!game || !object->IsRuntimeObject())
        return;
    // Held as a copy for the same reason as in SetObjectTag: removing the tag frees the scene's
    // own text. It must be read while the object still exists, as the lookup takes its pointer.
    const String tag = scene->GetObjectTag(object.pTarget);
    if (!tag.IsEmpty())
        scene->RemoveObjectTag(tag);
    // Detaches the object while it is still alive, so that its parent is not left linked to a
    // destroyed child.
    AIScriptAPI_Object::LeaveParent(object.pTarget);
    // The ID is read from the object as the argument is formed, before the game destroys it; the
    // object must not be touched after this call.
    game->DestroyRuntimeObject(object->GetID(), true, true);
}

// Creates a bare runtime object, lets the group combine itself into it, and adds the result to the
// scene. If either step fails, the new object is destroyed and the handle is empty. The group
// object is not destroyed here, so a script that no longer wants it has to do that itself.
NewObject CombineRuntimeObjectsGroup(SceneHandle scene, ObjectHandle group)
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    // Having no game also leaves the object null, so the single test below covers both a missing
    // game and a failed creation.
    Object* object = game ? game->CreateRuntimeObject(nullptr, Game::kNextRuntimeObjectID) : nullptr;
    if (!object)
        return {};
    // The object is filled before it enters the scene, and when the combining fails, || stops
    // there and AddObject is not called.
    if (!group->CombineRuntimeObjectsGroup(object) || !scene->AddObject(object))
    {
        // Destroyed by ID through the game, as in CreateRuntimeObject, so that a failed call
        // leaves no stray object behind.
        game->DestroyRuntimeObject(object->GetID(), false, true);
        return {};
    }
    return {object};
}

namespace
{
using Color = SceneEnvironment;
using ColorLevels = ColorSetting<Color::kColorLevelsRed, Color::kColorLevelsAlpha>;
using ColorSaturation = ColorSetting<Color::kColorSaturationRed, Color::kColorSaturationAlpha>;
using MonochromeFilter = ColorSetting<Color::kMonochromeFilterRed, Color::kMonochromeFilterAlpha>;
using AmbientOcclusionColor = ColorSetting<Color::kAmbientOcclusionColorRed>;
using DynamicsFactor = TimeFactor<&Scene::GetDynamicsFrameTimeFactor, &Scene::SetDynamicsFrameTimeFactor>;
using AnimationsFactor = TimeFactor<&Scene::GetAnimationsFrameTimeFactor, &Scene::SetAnimationsFrameTimeFactor>;
using ParticlesFactor = TimeFactor<&Scene::GetParticlesFrameTimeFactor, &Scene::SetParticlesFrameTimeFactor>;
using TrailsFactor = TimeFactor<&Scene::GetTrailsFrameTimeFactor, &Scene::SetTrailsFrameTimeFactor>;
using PerPixelLightingMin = Threshold<Color::kPerPixelLightingMinScreenSize, 0>;
using NormalMappingMin = Threshold<Color::kNormalMappingMinScreenSize, 0>;
using NormalMappingFade = Threshold<Color::kNormalMappingFadeScreenSize, 0>;
using SpecularLightingMin = Threshold<Color::kSpecularLightingMinScreenSize, 0>;
using SpecularLightingFade = Threshold<Color::kSpecularLightingFadeScreenSize, 0>;
using ShadowsFade = Threshold<Color::kDynamicShadowsFadeDistance, 9999>;
using ShadowsMax = Threshold<Color::kDynamicShadowsMaxDistance, 9999>;
using OccludedMax = Threshold<Color::kPotentiallyOccludedObjectMaxSize, 9999>;
using BackgroundColor = SceneColor<Color::kBackgroundColor>;
using SkyBoxColor = SceneColor<Color::kSkyBoxColor>;
using AmbientColor = SceneColor<Color::kAmbientColor>;
using ShadowAmbientColor = SceneColor<Color::kShadowAmbientColor>;
using FogColor = SceneColor<Color::kFogColor>;
using S = OceanSettings;
using WavesAmplitude = OceanValue<&S::fWavesAmplitude>;
using WavesFrequency = OceanValue<&S::fWavesFrequency>;
using UnderwaterFogDensity = OceanValue<&S::fUnderwaterFogDensity>;
using FoamMapTiling = OceanValue<&S::fFoamMapTiling>;
using NormalMapTiling = OceanValue<&S::fNormalMapTiling>;
using ReflectionNoise = OceanValue<&S::fReflectionNoiseScale>;
using RefractionNoise = OceanValue<&S::fRefractionNoiseScale>;
using FresnelPower = OceanValue<&S::fFresnelPower>;
using FresnelBias = OceanValue<&S::fFresnelBias>;
using ReflectorBias = OceanValue<&S::fReflectorBias>;
using DepthAttenuation = OceanValue<&S::fDepthAttenuationFactor>;
using ReflectedMaxDistance = OceanValue<&S::fReflectedObjectsMaxSurfaceDistance, ScriptDefaulted<float, NoDistance>>;
using FoamScrolling = OceanSpeed<&S::vFoamMapScrollingSpeed>;
using NormalScrolling = OceanSpeed<&S::vNormalMapScrollingSpeed>;

// These numbers are written out rather than taken from an engine enum, so they must stay in step
// with the functions that receive them. Scripts may also have stored them, so an existing value
// should not be given a new meaning.
constexpr ScriptAPIConstant kConstants[] = {
    ScriptAPINumber("kAddressingModeClamp", 1),    ScriptAPINumber("kAddressingModeRepeat", 0), ScriptAPINumber("kFilteringModeNearest", 0),
    ScriptAPINumber("kFilteringModeBilinear", 1),  ScriptAPINumber("kFilteringModeTrilinear", 2), ScriptAPINumber("kSkyBoxFaceFront", 0),
    ScriptAPINumber("kSkyBoxFaceRight", 1),        ScriptAPINumber("kSkyBoxFaceBack", 2),       ScriptAPINumber("kSkyBoxFaceLeft", 3),
    ScriptAPINumber("kSkyBoxFaceTop", 4),          ScriptAPINumber("kSkyBoxFaceBottom", 5)};

// The argument text shared by the ray casts that take just a scene and a ray. Casts that also
// filter by surface or sensor ID spell out their longer lists in their own rows.
constexpr const char* kRay = "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength";
// Marks rows that only Lua can call; here these are the two sound reverb functions and the retired
// ray cast.
constexpr auto kLuaOnly = ScriptRowFaces::kLuaOnly;

// Fills in the package name, so the rows below cannot differ in it, and offers both faces unless a
// row asks for one. Being consteval, it runs only in the compiler, so the tables cost nothing at
// start-up. The flags are zero except in the deprecated rows, which pass 1.
template <auto Function, ScriptRowFaces Faces = ScriptRowFaces::kBoth>
consteval ScriptAPIFunction Row(const char* name, const char* results, const char* arguments, uint32 flags = 0)
{
    return ScriptAPIRow<Function, Faces>("scene", name, results, arguments, flags);
}

// Each row ties a script name to a function, followed by the names of its results and of its
// arguments. The script name is what scripts call, so renaming one breaks them, while the C++
// function behind it may change freely. Most get and set pairs come from one template, such as
// Setting<Color::kFogDensity>, so both reach the same value. Where a setter has to do more, as
// with setOceanWavesAmplitude, the row names a function of its own and the getter stays with the
// template.
constexpr ScriptAPIFunction kFunctions[] = {
    Row<&GetName>("getName", "sName", "hScene"),
    Row<&GetUserCount>("getUserCount", "nCount", "hScene"),
    Row<&GetUserAt>("getUserAt", "hUser", "hScene, nIndex"),
    Row<&SendEventToAllUsers>("sendEventToAllUsers", "", "hScene, sAIModel, sEvent, ..."),
    Row<&SendEventToAllObjects>("sendEventToAllObjects", "", "hScene, sAIModel, sEvent, ..."),
    Row<&GetTaggedObjectCount>("getTaggedObjectCount", "nCount", "hScene"),
    Row<&GetTaggedObjectAt>("getTaggedObjectAt", "hObject", "hScene, nIndex"),
    Row<&GetTaggedObjectTagAt>("getTaggedObjectTagAt", "sTag", "hScene, nIndex"),
    Row<&GetTaggedObject>("getTaggedObject", "hObject", "hScene, sTag"),
    Row<&GetObjectTag>("getObjectTag", "sTag", "hScene, hObject"),
    Row<&SetObjectTag>("setObjectTag", "bOK", "hScene, hObject, sTag"),
    Row<&CreateRuntimeObject>("createRuntimeObject", "hObject", "hScene, sModel"),
    Row<&DestroyRuntimeObject>("destroyRuntimeObject", "", "hScene, hObject"),
    Row<&CombineRuntimeObjectsGroup>("combineRuntimeObjectsGroup", "hObject", "hScene, hGroupObject"),
    Row<&BackgroundColor::Set>("setBackgroundColor", "", "hScene, r, g, b"),
    Row<&BackgroundColor::Get>("getBackgroundColor", "r, g, b", "hScene"),
    Row<&SetBackgroundOpacity>("setBackgroundOpacity", "", "hScene, nOpacity"),
    Row<&GetBackgroundOpacity>("getBackgroundOpacity", "nOpacity", "hScene"),
    Row<&SetBackgroundTexture>("setBackgroundTexture", "", "hScene, sTexture"),
    Row<&SetBackgroundTextureUVOffset>("setBackgroundTextureUVOffset", "", "hScene, nOffsetU, nOffsetV"),
    Row<&SetBackgroundTextureUVScale>("setBackgroundTextureUVScale", "", "hScene, nScaleU, nScaleV"),
    Row<&SetBackgroundTextureAddressingMode>("setBackgroundTextureAddressingMode", "", "hScene, kAddressingModeU, kAddressingModeV"),
    Row<&SetBackgroundTextureFilteringMode>("setBackgroundTextureFilteringMode", "", "hScene, kFilteringMode"),
    Row<&SetBackgroundPixelMap>("setBackgroundPixelMap", "", "hScene, sPixelMap"),
    Row<&SkyBoxColor::Set>("setSkyBoxColor", "", "hScene, r, g, b"),
    Row<&SkyBoxColor::Get>("getSkyBoxColor", "r, g, b", "hScene"),
    Row<&SetSkyBoxFaceMap>("setSkyBoxFaceMap", "", "hScene, kFace, sMapName"),
    Row<&AmbientColor::Set>("setAmbientColor", "", "hScene, r, g, b"),
    Row<&AmbientColor::Get>("getAmbientColor", "r, g, b", "hScene"),
    Row<&ShadowAmbientColor::Set>("setShadowAmbientColor", "", "hScene, r, g, b"),
    Row<&ShadowAmbientColor::Get>("getShadowAmbientColor", "r, g, b", "hScene"),
    Row<&Setting<Color::kFogDensity>::Set>("setFogDensity", "", "hScene, nDensity"),
    Row<&Setting<Color::kFogDensity>::Get>("getFogDensity", "nDensity", "hScene"),
    Row<&FogColor::Set>("setFogColor", "", "hScene, r, g, b"),
    Row<&FogColor::Get>("getFogColor", "r, g, b", "hScene"),
    Row<&Setting<Color::kDistanceFogStart>::Set>("setDistanceFogStart", "", "hScene, nStart"),
    Row<&Setting<Color::kDistanceFogStart>::Get>("getDistanceFogStart", "nStart", "hScene"),
    Row<&Setting<Color::kHeightFogLevel>::Set>("setHeightFogLevel", "", "hScene, nLevel"),
    Row<&Setting<Color::kHeightFogLevel>::Get>("getHeightFogLevel", "nLevel", "hScene"),
    Row<&Setting<Color::kHeightFogDensityFactor>::Set>("setHeightFogDensityFactor", "", "hScene, nFactor"),
    Row<&Setting<Color::kHeightFogDensityFactor>::Get>("getHeightFogDensityFactor", "nFactor", "hScene"),
    Row<&CreateOcean>("createOcean", "bOK", "hScene, nGridSize, nUnitSize, nWavesTiling"),
    Row<&DestroyOcean>("destroyOcean", "", "hScene"),
    Row<&SetOceanWavesAmplitude>("setOceanWavesAmplitude", "", "hScene, nAmplitude"),
    Row<&WavesAmplitude::Get>("getOceanWavesAmplitude", "nAmplitude", "hScene"),
    Row<&SetOceanWavesMeanHeight>("setOceanWavesMeanHeight", "", "hScene, nHeight"),
    Row<&GetOceanWavesMeanHeight>("getOceanWavesMeanHeight", "nHeight", "hScene"),
    Row<&WavesFrequency::Set>("setOceanWavesFrequency", "", "hScene, nFrequency"),
    Row<&WavesFrequency::Get>("getOceanWavesFrequency", "nFrequency", "hScene"),
    Row<&SetOceanUnderwaterFogDensity>("setOceanUnderwaterFogDensity", "", "hScene, nDensity"),
    Row<&UnderwaterFogDensity::Get>("getOceanUnderwaterFogDensity", "nDensity", "hScene"),
    Row<&SetOceanUnderwaterFogColor>("setOceanUnderwaterFogColor", "", "hScene, r, g, b"),
    Row<&GetOceanUnderwaterFogColor>("getOceanUnderwaterFogColor", "r, g, b", "hScene"),
    Row<&SetOceanSurfaceColor>("setOceanSurfaceColor", "", "hScene, r, g, b"),
    Row<&GetOceanSurfaceColor>("getOceanSurfaceColor", "r, g, b", "hScene"),
    Row<&SetOceanSurfaceColorFactor>("setOceanSurfaceColorFactor", "", "hScene, nFactor"),
    Row<&GetOceanSurfaceColorFactor>("getOceanSurfaceColorFactor", "nFactor", "hScene"),
    Row<&SetOceanSurfaceColorMaxDistance>("setOceanSurfaceColorMaxDistance", "", "hScene, nDistance"),
    Row<&GetOceanSurfaceColorMaxDistance>("getOceanSurfaceColorMaxDistance", "nDistance", "hScene"),
    Row<&GetOceanHeight>("getOceanHeight", "nHeight", "hScene, x, z"),
    Row<&GetOceanNormal>("getOceanNormal", "i, j, k", "hScene, x, z"),
    Row<&SetOceanFoamMap>("setOceanFoamMap", "", "hScene, sMapName"),
    Row<&FoamMapTiling::Set>("setOceanFoamMapTiling", "", "hScene, nValue"),
    Row<&FoamMapTiling::Get>("getOceanFoamMapTiling", "nValue", "hScene"),
    Row<&NormalMapTiling::Set>("setOceanNormalMapTiling", "", "hScene, nValue"),
    Row<&NormalMapTiling::Get>("getOceanNormalMapTiling", "nValue", "hScene"),
    Row<&ReflectionNoise::Set>("setOceanReflectionNoiseScale", "", "hScene, nScale"),
    Row<&ReflectionNoise::Get>("getOceanReflectionNoiseScale", "nScale", "hScene"),
    Row<&RefractionNoise::Set>("setOceanRefractionNoiseScale", "", "hScene, nScale"),
    Row<&RefractionNoise::Get>("getOceanRefractionNoiseScale", "nScale", "hScene"),
    Row<&FresnelPower::Set>("setOceanFresnelPower", "", "hScene, nPower"),
    Row<&FresnelPower::Get>("getOceanFresnelPower", "nPower", "hScene"),
    Row<&FresnelBias::Set>("setOceanFresnelBias", "", "hScene, nBias"),
    Row<&FresnelBias::Get>("getOceanFresnelBias", "nBias", "hScene"),
    Row<&ReflectorBias::Set>("setOceanReflectorBias", "", "hScene, nBias"),
    Row<&ReflectorBias::Get>("getOceanReflectorBias", "nBias", "hScene"),
    Row<&SetOceanDepthAttenuationFactor>("setOceanDepthAttenuationFactor", "", "hScene, nFactor"),
    Row<&DepthAttenuation::Get>("getOceanDepthAttenuationFactor", "nFactor", "hScene"),
    Row<&ReflectedMaxDistance::Set>("setOceanReflectedObjectsMaxSurfaceDistance", "", "hScene, nDistance"),
    Row<&ReflectedMaxDistance::Get>("getOceanReflectedObjectsMaxSurfaceDistance", "nDistance", "hScene"),
    Row<&FoamScrolling::Set>("setOceanFoamMapScrollingSpeed", "", "hScene, x, z"),
    Row<&FoamScrolling::Get>("getOceanFoamMapScrollingSpeed", "x, z", "hScene"),
    Row<&NormalScrolling::Set>("setOceanNormalMapScrollingSpeed", "", "hScene, x, z"),
    Row<&NormalScrolling::Get>("getOceanNormalMapScrollingSpeed", "x, z", "hScene"),
    Row<&SetOceanUseFramebufferAsRefractionMap>("setOceanUseFramebufferAsRefractionMap", "", "hScene, bUse"),
    Row<&GetOceanUseFramebufferAsRefractionMap>("getOceanUseFramebufferAsRefractionMap", "bUse", "hScene"),
    Row<&ColorLevels::SetWithFactor>("setColorLevels", "", "hScene, r, g, b, nFactor"),
    Row<&ColorLevels::GetWithFactor>("getColorLevels", "r, g, b, nFactor", "hScene"),
    Row<&ColorSaturation::SetWithFactor>("setColorSaturation", "", "hScene, r, g, b, nFactor"),
    Row<&ColorSaturation::GetWithFactor>("getColorSaturation", "r, g, b, nFactor", "hScene"),
    Row<&Setting<Color::kColorContrast>::Set>("setColorContrast", "", "hScene, nContrast"),
    Row<&Setting<Color::kColorContrast>::Get>("getColorContrast", "nContrast", "hScene"),
    Row<&MonochromeFilter::SetWithFactor>("setMonochromeFilter", "", "hScene, r, g, b, nFactor"),
    Row<&MonochromeFilter::GetWithFactor>("getMonochromeFilter", "r, g, b, nFactor", "hScene"),
    Row<&Setting<Color::kGammaCorrection>::Set>("setGammaCorrection", "", "hScene, nGamma"),
    Row<&Setting<Color::kGammaCorrection>::Get>("getGammaCorrection", "nGamma", "hScene"),
    Row<&Setting<Color::kBloomIntensity>::Set>("setBloomIntensity", "", "hScene, nIntensity"),
    Row<&Setting<Color::kBloomIntensity>::Get>("getBloomIntensity", "nIntensity", "hScene"),
    Row<&Setting<Color::kBloomThreshold>::Set>("setBloomThreshold", "", "hScene, nThreshold"),
    Row<&Setting<Color::kBloomThreshold>::Get>("getBloomThreshold", "nThreshold", "hScene"),
    Row<&Setting<Color::kBloomColoring>::Set>("setBloomColoring", "", "hScene, nColoring"),
    Row<&Setting<Color::kBloomColoring>::Get>("getBloomColoring", "nColoring", "hScene"),
    Row<&Setting<Color::kBloomMotionBlurFactor>::Set>("setBloomMotionBlurFactor", "", "hScene, nFactor"),
    Row<&Setting<Color::kBloomMotionBlurFactor>::Get>("getBloomMotionBlurFactor", "nFactor", "hScene"),
    Row<&Setting<Color::kAmbientOcclusionIntensity>::Set>("setAmbientOcclusionIntensity", "", "hScene, nIntensity"),
    Row<&Setting<Color::kAmbientOcclusionIntensity>::Get>("getAmbientOcclusionIntensity", "nIntensity", "hScene"),
    Row<&Setting<Color::kAmbientOcclusionDistance>::Set>("setAmbientOcclusionDistance", "", "hScene, nDistance"),
    Row<&Setting<Color::kAmbientOcclusionDistance>::Get>("getAmbientOcclusionDistance", "nDistance", "hScene"),
    Row<&Setting<Color::kAmbientOcclusionSampleCount>::Set>("setAmbientOcclusionSampleCount", "", "hScene, nSampleCount"),
    Row<&Setting<Color::kAmbientOcclusionSampleCount>::Get>("getAmbientOcclusionSampleCount", "nSampleCount", "hScene"),
    Row<&Setting<Color::kAmbientOcclusionDepthBias>::Set>("setAmbientOcclusionDepthBias", "", "hScene, nDepthBias"),
    Row<&Setting<Color::kAmbientOcclusionDepthBias>::Get>("getAmbientOcclusionDepthBias", "nDepthBias", "hScene"),
    Row<&AmbientOcclusionColor::Set>("setAmbientOcclusionColor", "", "hScene, r, g, b"),
    Row<&AmbientOcclusionColor::Get>("getAmbientOcclusionColor", "r, g, b", "hScene"),
    Row<&Setting<Color::kColorGradingIntensity>::Set>("setColorGradingIntensity", "", "hScene, nIntensity"),
    Row<&Setting<Color::kColorGradingIntensity>::Get>("getColorGradingIntensity", "nIntensity", "hScene"),
    Row<&SetColorGradingFilteringMode>("setColorGradingFilteringMode", "", "hScene, kFilteringMode"),
    Row<&GetColorGradingFilteringMode>("getColorGradingFilteringMode", "kFilteringMode", "hScene"),
    Row<&SetColorGradingTexture>("setColorGradingTexture", "", "hScene, sTexture"),
    Row<&Setting<Color::kColorGradingFadeTime>::Set>("setColorGradingFadeTime", "", "hScene, nFadeTime"),
    Row<&Setting<Color::kColorGradingFadeTime>::Get>("getColorGradingFadeTime", "nFadeTime", "hScene"),
    Row<&GetObjectCount>("getObjectCount", "nCount", "hScene"),
    Row<&GetObjectAt>("getObjectAt", "hObject", "hScene, nIndex"),
    Row<&GetFirstHitCollider>("getFirstHitCollider", "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID", kRay),
    Row<&GetFirstHitColliderEx>("getFirstHitColliderEx", "hHitColliderObject, nHitColliderDist, nHitColliderSurfaceID, x, y, z, i, j, k", kRay),
    Row<&GetFirstHitColliderWithID>("getFirstHitColliderWithID", "hHitColliderObject, nHitColliderDist",
                                    "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID"),
    Row<&GetFirstHitColliderWithIDEx>("getFirstHitColliderWithIDEx", "hHitColliderObject, nHitColliderDist, x, y, z, i, j, k",
                                      "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSurfaceID"),
    Row<&GetFirstHitSensor>("getFirstHitSensor", "hHitSensorObject, nHitSensorDist, nHitSensorID", kRay),
    Row<&GetFirstHitSensorWithID>("getFirstHitSensorWithID", "hHitSensorObject, nHitSensorDist",
                                  "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nSensorID"),
    Row<&GetFirstHitSensorWithIDInRange>("getFirstHitSensorWithIDInRange", "hHitSensorObject, nHitSensorDist, nHitSensorID",
                                         "hScene, nRayPosX, nRayPosY, nRayPosZ, nRayDirX, nRayDirY, nRayDirZ, nRayLength, nMinSensorID, nMaxSensorID"),
    Row<&GetFirstHitTerrainChunk>("getFirstHitTerrainChunk", "nHitChunk, nHitChunkDist, nHitChunkSurfaceID", kRay),
    Row<&GetTerrainHeight>("getTerrainHeight", "nHeight", "hScene, x, z"),
    Row<&GetTerrainNormal>("getTerrainNormal", "i, j, k", "hScene, x, z"),
    Row<&GetTerrainStatus>("getTerrainStatus", "nStatus", "hScene"),
    Row<&SetTerrainTextureFilteringMode>("setTerrainTextureFilteringMode", "", "hScene, kFilteringMode"),
    Row<&SetTerrainLODSwitchThreshold>("setTerrainLODSwitchThreshold", "", "hScene, nThreshold"),
    Row<&SetTerrainVegetationLayerMaxVisibleInstances>("setTerrainVegetationLayerMaxVisibleInstances", "", "hScene, nLayer, nCount"),
    Row<&SetTerrainVegetationLayerVisible>("setTerrainVegetationLayerVisible", "", "hScene, nLayer, bVisible"),
    Row<&SetTerrainVegetationLayerTextureFilteringMode>("setTerrainVegetationLayerTextureFilteringMode", "", "hScene, nLayer, kFilteringMode"),
    Row<&GetTerrainVegetationLayerCount>("getTerrainVegetationLayerCount", "nCount", "hScene"),
    Row<&SetDynamicsTimeStep>("setDynamicsTimeStep", "", "hScene, nTimeStep"),
    Row<&GetDynamicsTimeStep>("getDynamicsTimeStep", "nTimeStep", "hScene"),
    Row<&SetDynamicsIterationsPerStep>("setDynamicsIterationsPerStep", "", "hScene, nIterations"),
    Row<&GetDynamicsIterationsPerStep>("getDynamicsIterationsPerStep", "nIterations", "hScene"),
    Row<&SetDynamicsGravity>("setDynamicsGravity", "", "hScene, x, y, z"),
    Row<&GetDynamicsGravity>("getDynamicsGravity", "x, y, z", "hScene"),
    Row<&DynamicsFactor::Set>("setDynamicsFrameTimeFactor", "", "hScene, nFactor"),
    Row<&DynamicsFactor::Get>("getDynamicsFrameTimeFactor", "nFactor", "hScene"),
    Row<&AnimationsFactor::Set>("setAnimationsFrameTimeFactor", "", "hScene, nFactor"),
    Row<&AnimationsFactor::Get>("getAnimationsFrameTimeFactor", "nFactor", "hScene"),
    Row<&ParticlesFactor::Set>("setParticlesFrameTimeFactor", "", "hScene, nFactor"),
    Row<&ParticlesFactor::Get>("getParticlesFrameTimeFactor", "nFactor", "hScene"),
    Row<&TrailsFactor::Set>("setTrailsFrameTimeFactor", "", "hScene, nFactor"),
    Row<&TrailsFactor::Get>("getTrailsFrameTimeFactor", "nFactor", "hScene"),
    Row<&SetPaused>("setPaused", "", "hScene, bPaused"),
    Row<&IsPaused>("isPaused", "bPaused", "hScene"),
    Row<&PerPixelLightingMin::Set>("setPerPixelLightingMinScreenSize", "", "hScene, nSize"),
    Row<&PerPixelLightingMin::Get>("getPerPixelLightingMinScreenSize", "nSize", "hScene"),
    Row<&NormalMappingMin::Set>("setNormalMappingMinScreenSize", "", "hScene, nSize"),
    Row<&NormalMappingMin::Get>("getNormalMappingMinScreenSize", "nSize", "hScene"),
    Row<&NormalMappingFade::Set>("setNormalMappingFadeScreenSize", "", "hScene, nSize"),
    Row<&NormalMappingFade::Get>("getNormalMappingFadeScreenSize", "nSize", "hScene"),
    Row<&SpecularLightingMin::Set>("setSpecularLightingMinScreenSize", "", "hScene, nSize"),
    Row<&SpecularLightingMin::Get>("getSpecularLightingMinScreenSize", "nSize", "hScene"),
    Row<&SpecularLightingFade::Set>("setSpecularLightingFadeScreenSize", "", "hScene, nSize"),
    Row<&SpecularLightingFade::Get>("getSpecularLightingFadeScreenSize", "nSize", "hScene"),
    Row<&ShadowsFade::Set>("setDynamicShadowsFadeDistance", "", "hScene, nDistance"),
    Row<&ShadowsFade::Get>("getDynamicShadowsFadeDistance", "nDistance", "hScene"),
    Row<&ShadowsMax::Set>("setDynamicShadowsMaxDistance", "", "hScene, nDistance"),
    Row<&ShadowsMax::Get>("getDynamicShadowsMaxDistance", "nDistance", "hScene"),
    Row<&OccludedMax::Set>("setPotentiallyOccludedObjectMaxSize", "", "hScene, nSize"),
    Row<&OccludedMax::Get>("getPotentiallyOccludedObjectMaxSize", "nSize", "hScene, "),
    Row<&SetSoundReverbPreset, kLuaOnly>("setSoundReverbPreset", "bOK", "hScene, kReverbPreset"),
    Row<&SetSoundReverbLevel, kLuaOnly>("setSoundReverbLevel", "", "hScene, nLevel"),
    Row<&CreateActivationZone>("createActivationZone", "bOK", "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ"),
    Row<&SetActivationZoneExtents>("setActivationZoneExtents", "", "hScene, sName, nMinX, nMinY, nMinZ, nMaxX, nMaxY, nMaxZ"),
    Row<&EnableActivationZone>("enableActivationZone", "", "hScene, sName, bEnable"),
    Row<&IsActivationZoneEnabled>("isActivationZoneEnabled", "bEnabled", "hScene, sName"),
    Row<&DestroyActivationZone>("destroyActivationZone", "", "hScene, sName"),
    Row<&DestroyAllActivationZones>("destroyAllActivationZones", "", "hScene"),
    Row<&GetActivationZoneCount>("getActivationZoneCount", "nCount", "hScene"),
    Row<&GetActivationZoneNameAt>("getActivationZoneNameAt", "sName", "hScene, nIndex"),
    Row<&Sectorize>("sectorize", "", "hScene")};

// The older tag name shares setObjectTag's faces; the retired ray cast has no native face.
constexpr ScriptAPIFunction kDeprecated[] = {Row<&SetObjectTag>("setRuntimeObjectTag", "bOK", "hScene, hObject, sTag", 1),
                                             Row<&LaunchRay, kLuaOnly>("launchRay", "bHit, x, y, z, i, j, k, d", kRay, 1)};

// Joins the tables into one package, with the deprecated rows in a list of their own, apart from
// the current functions. It must come after the tables it refers to, and constinit makes it
// complete before any code runs.
constinit const ScriptAPIPackage oPackage("scene", ScriptAPIPackage::MakeList(kFunctions, kConstants), {}, ScriptAPIPackage::MakeList(kDeprecated));
}
}

namespace Quorin::EngineCore
{
// The package lives as long as the program, so callers may keep the reference. Its unnamed
// namespace hides it from other source files, which leaves this function as the way to reach it.
const ScriptAPIPackage& AIScriptAPI_Scene::GetInstance() { return ScenePackage::oPackage; }
}
