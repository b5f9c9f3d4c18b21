/*
 * Connects the kernel to the high-level part of the engine through a table of hooks. The table
 * receives plain functions, small lambdas that forward to a member of the object passed in, makers
 * for the factories and other services, and one create function for each resource type. The kernel
 * can then run games, scenes, input and rendering through these pointers. The hooks are filled in
 * on a local copy and handed over in one call at the end.
 */
#include "EngineCore/HighLevel/HighLevelServices.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AINativeAPI.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Game/GameRenderPass.h"
#include "EngineCore/HighLevel/Game/NativePluginExtractor.h"
#include "EngineCore/HighLevel/HUD/HUDCursor.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/Input/INPDevice.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/HighLevel/Scene/SceneOceanUpdater.h"
#include "EngineCore/HighLevel/Terrain/TerrainHeightMap.h"
#include "EngineCore/HighLevel/XML/XMLTemplate.h"
#include "EngineCore/Kernel/Kernel.h"

namespace Quorin::EngineCore
{
// The kernel instance must exist before this is called, as it is used without a test. Starting
// from the hooks already set keeps the entries that are not assigned here.
bool HighLevelServices::Install()
{
    Kernel* kernel = Kernel::GetInstance();
    KernelHooks hooks = kernel->GetHooks();

    hooks.pfnInitPhysicsLibrary = &SceneDynamicsManager::InitPhysicsLibrary;
    hooks.pfnShutdownPhysicsLibrary = &SceneDynamicsManager::ShutdownPhysicsLibrary;
    hooks.pfnClearRunningStack = &AIInstance::ClearRunningStack;
    // An object whose destruction is deferred is still found by the game, but is reported as null
    // here, so that the kernel treats it as gone already.
    hooks.pfnFindObject = [](Game* game, uint32 objectID, uint32 sceneID) -> Object* {
        Object* object = game->FindObject(objectID, sceneID);
        return object && !(object->GetRuntimeFlags() & Object::kRuntimeDestructionDeferred) ? object : nullptr;
    };
    // The lambdas capture nothing, which is what lets them convert to function pointers. What they
    // work on must therefore come in as a parameter.
    hooks.pfnGetAIRuntime = [](Game* game) { return game->GetAIRuntime(); };
    hooks.pfnGetMessageManager = [](Game* game) { return game->GetMessageManager(); };
    hooks.pfnGetGameOption = [](const Game* game, uint32 option) { return game->GetOption(option); };
    hooks.pfnExtractNativePlugins = &NativePluginExtractor::Extract;
    // The object ID is written in either case. Without a scene the scene ID is 0 and the result
    // false, so the caller must go by the result.
    hooks.pfnGetObjectIDs = [](const Object* object, uint32& sceneID, uint32& objectID) {
        objectID = object->GetID();
        sceneID = object->GetScene() ? Scene::Of(object->GetScene())->GetID() : 0;
        return object->GetScene() != nullptr;
    };
    hooks.pfnIsObjectActive = [](const Object* object) { return object->IsActive(); };
    hooks.pfnObjectReceivesEventsWhileInactive = [](const Object* object) {
        return (object->GetFlags() & Object::kFlagReceivesEventsWhileInactive) != 0;
    };
    hooks.pfnGetObjectScene = [](const Object* object) { return Scene::Of(object->GetScene()); };

    hooks.oObjectFactory = KernelService<ObjectFactory>::Make();
    hooks.oObjectModelFactory = KernelService<ObjectModelFactory>::Make();
    hooks.oSceneFactory = KernelService<SceneFactory>::Make();
    hooks.oGameFactory = KernelService<GameFactory>::Make();
    hooks.oINPDevice = KernelService<INPDevice>::Make();
    hooks.oSceneOceanUpdater = KernelService<SceneOceanUpdater>::Make();
    // The service is known to the kernel as ScriptAPI, while the object made is an AIScriptAPI.
    hooks.oAIScriptAPI = KernelService<ScriptAPI>::Make<kMemoryTagNone, AIScriptAPI>();
    // Made right after the registry, whose packages give it its keys.
    hooks.oAINativeAPI.pfnCreate = []() { return new (QUORIN_HERE) AINativeAPI(Kernel::GetInstance()->GetAIScriptAPI()); };
    // Undoes the new in pfnCreate. This pair is written out because the constructor needs the
    // script registry as an argument; the registry is fetched when the kernel calls pfnCreate, not
    // while the hooks are installed.
    hooks.oAINativeAPI.pfnDestroy = [](AINativeAPI* table) { delete table; };
    hooks.oRenderer = KernelService<Renderer>::Make();

    // The array is indexed by resource type, so each class needs a kResourceType of its own within
    // the array's bounds. If two shared a number, the later line would replace the earlier one.
    hooks.apfnCreateResource[XMLTemplate::kResourceType] = &XMLTemplate::Create;
    hooks.apfnCreateResource[AIModel::kResourceType] = &AIModel::Create;
    hooks.apfnCreateResource[AnimClip::kResourceType] = &AnimClip::Create;
    hooks.apfnCreateResource[AnimBank::kResourceType] = &AnimBank::Create;
    hooks.apfnCreateResource[Script::kResourceType] = &Script::Create;
    hooks.apfnCreateResource[SoundBank::kResourceType] = &SoundBank::Create;
    hooks.apfnCreateResource[HUDCursor::kResourceType] = &HUDCursor::Create;
    hooks.apfnCreateResource[HUDTemplate::kResourceType] = &HUDTemplate::Create;
    hooks.apfnCreateResource[TerrainHeightMap::kResourceType] = &TerrainHeightMap::Create;
    // The return type has to be spelled out: a lambda without it would return the String by value,
    // and the folder would be copied instead of referred to.
    hooks.pfnGetSceneFolder = [](SceneFactory* factory) -> const String& { return factory->GetFolder(); };
    hooks.pfnGetObjectModelFolder = [](ObjectModelFactory* factory) -> const String& { return factory->GetFolder(); };

    hooks.pfnDumpObjectFactory = [](ObjectFactory* factory) { factory->Dump(); };
    hooks.pfnDumpObjectModelFactory = [](ObjectModelFactory* factory) { factory->Dump(); };
    hooks.pfnDumpSceneFactory = [](SceneFactory* factory) { factory->Dump(); };
    hooks.pfnUpdateInput = [](INPDevice* device) { device->Update(); };

    hooks.pfnGetGameCount = [](GameFactory* factory) { return factory->GetGameCount(); };
    hooks.pfnGetGameAt = [](GameFactory* factory, uint32 index) { return factory->GetGameAt(index); };
    // A paused game counts as not running for the kernel.
    hooks.pfnIsGameRunning = [](Game* game) { return game->IsRunning() && !game->IsPaused(); };
    hooks.pfnUpdateGame = [](Game* game) { return game->Update(); };
    hooks.pfnApplicationWillQuit = [](GameFactory* factory) { factory->ApplicationWillQuit(); };
    // The conversion from Game to its RefCounter base is done here, where the full definition of
    // Game is known.
    hooks.pfnGetGameReference = [](Game* game) -> RefCounter* { return game; };

    hooks.pfnRenderScene = [](Renderer* renderer, Scene* scene, bool clear) { return renderer->Render(scene, clear); };
    hooks.pfnRenderGame = &GameRenderPass::Render;
    // Works in one direction only: this hook can turn shadows off but not on again.
    hooks.pfnDisableShadows = [](Renderer* renderer) { renderer->GetShadowManager().SetShadowsEnabled(false); };

    // Nothing set above reaches the kernel before this call, and its answer is the result of the
    // whole installation.
    return kernel->SetHooks(hooks);
}
}
