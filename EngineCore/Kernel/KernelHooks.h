#pragma once

#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <type_traits>

namespace Quorin::EngineCore
{
class AINativeAPI;
class AIRuntime;
class FileManager;
class GFXDevice;
class GFXParticleSystemUpdater;
class Game;
class GameFactory;
class INPDevice;
class Localization;
class LocationManager;
class MessageManager;
class MOVMovieManager;
class Object;
class ObjectFactory;
class ObjectModelFactory;
class PakFile;
class RefCounter;
class Renderer;
class ResourceFactory;
class SNDDevice;
class Scene;
class SceneFactory;
class SceneOceanUpdater;
class ScriptAPI;
class String;
class Timer;
class VIDDevice;

// How the kernel makes and unmakes one of the services it owns.
template <typename T>
struct KernelService
{
    T* (*pfnCreate)() = nullptr;
    void (*pfnDestroy)(T* service) = nullptr;

    // Through the engine allocator: polymorphic services carry their own tag (`TaggedObject`), the
    // others are allocated with `Tag`. A `Made` derived from T is made where T is asked for. Needs the
    // complete types, so it is instantiated by the layer that owns them.
    template <uint8 Tag = kMemoryTagNone, typename Made = T>
    static KernelService Make()
    {
        KernelService service;
        service.pfnCreate = []() -> T* {
            if constexpr (std::is_polymorphic_v<T>)
                return new (QUORIN_HERE) Made();
            else
                return QUORIN_NEW(Made, Tag);
        };
        service.pfnDestroy = [](T* object) {
            if constexpr (std::is_polymorphic_v<T>)
                delete object;
            else
                Memory::Delete(object, Tag);
        };
        return service;
    }
};

// Everything the kernel runs of the services it owns. The kernel includes nothing above its layer, so
// it reaches them through this table: it fills the entries of the low-level services itself, and the
// high level fills its own (`HighLevelServices::Install`) before `Kernel::Init`. An entry left empty
// leaves its service null, as a failed allocation would; the operations on it are then skipped.
struct KernelHooks
{
    bool (*pfnInitPhysicsLibrary)() = nullptr;
    void (*pfnShutdownPhysicsLibrary)() = nullptr;
    // Empties the AI's stack of running instances.
    void (*pfnClearRunningStack)() = nullptr;
    // Script values name objects by IDs. The object of those IDs in the game, null when it is gone or
    // its destruction is pending; an object's IDs, true when it belongs to a scene.
    Object* (*pfnFindObject)(Game* game, uint32 objectID, uint32 sceneID) = nullptr;
    bool (*pfnGetObjectIDs)(const Object* object, uint32& sceneID, uint32& objectID) = nullptr;
    // What the AI reads of the object that owns an instance: whether it is active, whether it takes
    // events while inactive, and its scene (null outside one).
    bool (*pfnIsObjectActive)(const Object* object) = nullptr;
    bool (*pfnObjectReceivesEventsWhileInactive)(const Object* object) = nullptr;
    Scene* (*pfnGetObjectScene)(const Object* object) = nullptr;
    // The game's script runtime, null when it has none.
    AIRuntime* (*pfnGetAIRuntime)(Game* game) = nullptr;
    // The game's AI message queue, null when it could not be built.
    MessageManager* (*pfnGetMessageManager)(Game* game) = nullptr;
    // A word of the game's option table.
    uint32 (*pfnGetGameOption)(const Game* game, uint32 option) = nullptr;
    // The pack opening's native plug-in step (`CoreServices::ExtractNativePlugins`).
    void (*pfnExtractNativePlugins)(PakFile& pack, bool engineCheck, const String& game, String& pluginFolder) = nullptr;

    // In the order `Kernel::Init` creates them.
    KernelService<Timer> oTimer;
    KernelService<ObjectFactory> oObjectFactory;
    KernelService<ObjectModelFactory> oObjectModelFactory;
    KernelService<ResourceFactory> oResourceFactory;
    KernelService<SceneFactory> oSceneFactory;
    KernelService<GameFactory> oGameFactory;
    KernelService<GFXDevice> oGFXDevice;
    KernelService<INPDevice> oINPDevice;
    KernelService<SNDDevice> oSNDDevice;
    KernelService<MOVMovieManager> oMOVMovieManager;
    KernelService<VIDDevice> oVIDDevice;
    KernelService<GFXParticleSystemUpdater> oGFXParticleSystemUpdater;
    KernelService<SceneOceanUpdater> oSceneOceanUpdater;
    // The script API registry (`AIScriptAPI`).
    KernelService<ScriptAPI> oAIScriptAPI;
    KernelService<AINativeAPI> oAINativeAPI;
    KernelService<FileManager> oFileManager;
    KernelService<LocationManager> oLocationManager;
    KernelService<Localization> oLocalization;
    // Made on first use, once the graphics device is initialised.
    KernelService<Renderer> oRenderer;

    // By kind: the create functions of the resource kinds, handed to the resource factory once it is
    // made.
    Resource::CreateFunction apfnCreateResource[Resource::kTypeCount] = {};
    // Where scene and model files live, for the cache's names of them.
    const String& (*pfnGetSceneFolder)(SceneFactory* factory) = nullptr;
    const String& (*pfnGetObjectModelFolder)(ObjectModelFactory* factory) = nullptr;

    void (*pfnDumpObjectFactory)(ObjectFactory* factory) = nullptr;
    void (*pfnDumpObjectModelFactory)(ObjectModelFactory* factory) = nullptr;
    void (*pfnDumpSceneFactory)(SceneFactory* factory) = nullptr;
    void (*pfnUpdateInput)(INPDevice* device) = nullptr;

    // The frame's walk over the loaded games.
    uint32 (*pfnGetGameCount)(GameFactory* factory) = nullptr;
    Game* (*pfnGetGameAt)(GameFactory* factory, uint32 index) = nullptr;
    // Started and not paused.
    bool (*pfnIsGameRunning)(Game* game) = nullptr;
    bool (*pfnUpdateGame)(Game* game) = nullptr;
    void (*pfnApplicationWillQuit)(GameFactory* factory) = nullptr;
    // The game's reference count, which the kernel holds while the game is current.
    RefCounter* (*pfnGetGameReference)(Game* game) = nullptr;

    // The render pass's drawing: a scene alone (null clears only), and the views of the current game.
    // False when the drawing failed.
    bool (*pfnRenderScene)(Renderer* renderer, Scene* scene, bool clear) = nullptr;
    bool (*pfnRenderGame)(Renderer* renderer, Game* game, bool presentFirst) = nullptr;
    // The fallback after a failed render.
    void (*pfnDisableShadows)(Renderer* renderer) = nullptr;
};
}
