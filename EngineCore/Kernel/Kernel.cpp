/*
 * Builds, connects and tears down the engine's services and drives its frames. A table of hooks
 * says how each service is made and destroyed; it can be replaced until `Init`, which creates the
 * services and publishes them through `CoreServices` and other static pointers for the lower
 * layers. `Update` advances the timer, files, locations and input, then updates and draws the
 * running games, while `Render` draws the current game or, without one, the standalone scene.
 * `Shutdown` takes things down in an order that keeps what is still in use alive. Services without
 * a create hook stay null, so they are tested before use.
 */
#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Localization.h"
#include "EngineCore/LowLevel/Foundation/LocationManager.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogLimits.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Noise.h"
#include "EngineCore/LowLevel/Foundation/RefCounter.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"
#include "EngineCore/LowLevel/Foundation/System.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXLiveList.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterialMaps.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureCube.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureHost.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureUpload.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <unistd.h>

namespace Quorin::EngineCore
{
namespace
{
// A service without a create function is left out, not an error: its pointer stays null.
template <typename T>
T* CreateService(const KernelService<T>& service)
{
    return service.pfnCreate ? service.pfnCreate() : nullptr;
}

// The pointer is cleared even when there is no destroy function, so a second call for the same
// service does nothing.
template <typename T>
void DestroyService(const KernelService<T>& service, T*& object)
{
    if (object && service.pfnDestroy)
        service.pfnDestroy(object);
    object = nullptr;
}

// Keeps the kernel's list of live device objects of one kind as they report their birth and end.
template <typename T, void (Kernel::*Register)(T*), void (Kernel::*Unregister)(T*)>
void ListLive(T* object, bool alive)
{
    (Kernel::GetInstance()->*(alive ? Register : Unregister))(object);
}

struct NamedLogCategory
{
    uint32 iCategory;
    const char* pName;
};

constexpr NamedLogCategory kLogCategories[] = {
    {LogCategory::kDebug, "Debug"}, {LogCategory::kRendering, "Rendering"}, {LogCategory::kLoadSave, "Load/Save"},
    {LogCategory::kImport, "Import"}, {LogCategory::kScripting, "Scripting"}, {LogCategory::kGame, "Game"},
    {LogCategory::kSound, "Sound"}, {LogCategory::kExport, "Export"}, {LogCategory::kEditor, "Editor"},
    {LogCategory::kNetwork, "Network"}};

// Six letters and the terminator fill the seven bytes of each entry.
constexpr char kDebugTagNames[10][7] = {"Debug0", "Debug1", "Debug2", "Debug3", "Debug4", "Debug5", "Debug6", "Debug7", "Debug8", "Debug9"};

// Tags kMemoryTagAI (11) to kMemoryTagScriptValues (36).
constexpr const char* kTagNames[] = {"AI",      "Animations", "Dynamics", "Meshes",    "Messages", "Navigation", "Network",
                                     "Objects", "Resources",  "Sectoring", "Shaders",  "Sounds",   "Strings",    "Terrain",
                                     "Textures", "Particles", "Trails",    "HUD",      "Ocean",    "Movies",     "Video",
                                     "Cache",   "XML",        "Misc",      "Buffers",  "ScriptValues"};
// Names belong to tags by position, so a tag added in the middle needs its name at the same place.
// A differing count stops the build; a swapped pair would not.
static_assert(sizeof kTagNames / sizeof kTagNames[0] == kMemoryTagCount - kMemoryTagAI);

// Pending background decodes are polled at this pace while the kernel shuts down.
constexpr useconds_t kPendingResourcePollMicroseconds = 100000;

}

// Built during static initialization and destroyed at process exit, where the destructor still
// runs `Shutdown` if the program hasn't.
Kernel Kernel::oInstance;

namespace
{
// The device functions textures are created through while the kernel runs.
GFXTextureHost gTextureHost;
}

// Fills in the default hooks but creates no service; that waits for `Init`. The thread that runs
// this constructor is taken for the main thread.
Kernel::Kernel() : oMainThreadID(Thread::GetCurrentThreadID())
{
    // The kernel's strings may be released at any point of process exit: the pools they come from
    // are built now, before any of them holds text, and are never destroyed.
    (void)StringManager::GetInstance();

    // The object, scene and game factories, the input device, the renderer and the physics
    // functions get no default here, so they have to come in through `SetHooks`.
    oHooks.oTimer = KernelService<Timer>::Make();
    oHooks.oResourceFactory = KernelService<ResourceFactory>::Make();
    oHooks.oGFXDevice = KernelService<GFXDevice>::Make();
    oHooks.apfnCreateResource[GFXTexture::kResourceType] = &GFXTexture::Allocate;
    oHooks.apfnCreateResource[GFXTextureClip::kResourceType] = &GFXTextureClip::Allocate;
    oHooks.apfnCreateResource[GFXTextureCube::kResourceType] = &GFXTextureCube::Allocate;
    oHooks.apfnCreateResource[GFXRenderMap::kResourceType] = &GFXRenderMap::Allocate;
    oHooks.apfnCreateResource[GFXMaterial::kResourceType] = &GFXMaterial::Create;
    oHooks.apfnCreateResource[GFXFont::kResourceType] = &GFXFont::Allocate;
    oHooks.apfnCreateResource[GFXPixelMap::kResourceType] = &GFXPixelMap::Create;
    oHooks.apfnCreateResource[GFXPolygonTrail::kResourceType] = &GFXPolygonTrail::Create;
    oHooks.apfnCreateResource[GFXParticleSystem::kResourceType] = &GFXParticleSystem::Create;
    oHooks.oSNDDevice = KernelService<SNDDevice>::Make();
    oHooks.apfnCreateResource[SNDSound::kResourceType] = &SNDSound::Create;
    oHooks.apfnCreateResource[SNDMusic::kResourceType] = &SNDMusic::Create;
    oHooks.oMOVMovieManager = KernelService<MOVMovieManager>::Make();
    oHooks.apfnCreateResource[MOVMovie::kResourceType] = &MOVMovie::Create;
    oHooks.oVIDDevice = KernelService<VIDDevice>::Make();
    oHooks.oGFXParticleSystemUpdater = KernelService<GFXParticleSystemUpdater>::Make();
    oHooks.oFileManager = KernelService<FileManager>::Make();
    oHooks.oLocationManager = KernelService<LocationManager>::Make();
    oHooks.oLocalization = KernelService<Localization>::Make();
    oHooks.apfnCreateResource[GFXMesh::kResourceType] = &GFXMesh::Create;
    oHooks.apfnCreateResource[GFXSkeleton::kResourceType] = &GFXSkeleton::Create;
}

Kernel::~Kernel() { Shutdown(); }

bool Kernel::SetHooks(const KernelHooks& hooks)
{
    // `Shutdown` destroys through the same table that `Init` created from, so a change in between
    // could pair an object with the wrong destroy function.
    if (bInitialized)
    {
        Log::Warning(LogCategory::kDebug, "Kernel::SetHooks ( ) ignored : the kernel is initialized");
        return false;
    }
    // The whole table is replaced, not merged: defaults that should stay must be in `hooks` as
    // well.
    oHooks = hooks;
    return true;
}

bool Kernel::Init(uint32 mode)
{
    // A repeated call succeeds without doing anything, and its `mode` is ignored.
    if (bInitialized)
        return true;
    iEngineMode = mode;

    Crc32::BuildTable();
    Math::Init();
    Noise::Init();
    // Has to come before `RegisterLogCategories`, or the names registered there would be cleared
    // again.
    Log::ClearCategories();
    System::Initialize();
    RegisterLogCategories();
    RegisterMemoryTags();
    if (oHooks.pfnInitPhysicsLibrary)
        oHooks.pfnInitPhysicsLibrary();

    // The services must exist before `SetCoreServices` below, which hands out their pointers as
    // they are at that moment.
    CreateServices();

    // A render target, game or failed script set before `Init` is dropped here, and so is the root
    // path below: the host sets them once `Init` has returned.
    ReleaseHeldReferences();
    pStandaloneScene = nullptr;
    pRenderer = nullptr;
    sRootPath.Empty();
    SetCoreServices(true);

    Log::MessageF(LogCategory::kDebug, "QelKernel initialized (memory used: %d, main thread ID: %p)", int(Memory::GetTotalMemoryUsed()),
                  reinterpret_cast<void*>(oMainThreadID));
    // Set last, since `Update`, `Render` and `SetStandaloneScene` take this flag to mean that the
    // services are in place.
    bInitialized = true;
    return true;
}

void Kernel::CreateServices()
{
    pTimer = CreateService(oHooks.oTimer);
    pObjectFactory = CreateService(oHooks.oObjectFactory);
    pObjectModelFactory = CreateService(oHooks.oObjectModelFactory);
    pResourceFactory = CreateService(oHooks.oResourceFactory);
    // Without a resource factory the loop ends at once. Types with no create hook are not passed
    // to the factory.
    for (uint32 type = 0; pResourceFactory && type < Resource::kTypeCount; ++type)
        if (oHooks.apfnCreateResource[type])
            pResourceFactory->SetCreateFunction(type, oHooks.apfnCreateResource[type]);
    pSceneFactory = CreateService(oHooks.oSceneFactory);
    pGameFactory = CreateService(oHooks.oGameFactory);
    pGFXDevice = CreateService(oHooks.oGFXDevice);
    pINPDevice = CreateService(oHooks.oINPDevice);
    pSNDDevice = CreateService(oHooks.oSNDDevice);
    pMOVMovieManager = CreateService(oHooks.oMOVMovieManager);
    pVIDDevice = CreateService(oHooks.oVIDDevice);
    pGFXParticleSystemUpdater = CreateService(oHooks.oGFXParticleSystemUpdater);
    // Also called with null when no updater was created, so no pointer from an earlier run
    // remains.
    GFXParticleSystemInstance::SetUpdater(pGFXParticleSystemUpdater);
    pSceneOceanUpdater = CreateService(oHooks.oSceneOceanUpdater);
    pAIScriptAPI = CreateService(oHooks.oAIScriptAPI);
    pAINativeAPI = CreateService(oHooks.oAINativeAPI);
    pFileManager = CreateService(oHooks.oFileManager);
    pLocationManager = CreateService(oHooks.oLocationManager);
    pLocalization = CreateService(oHooks.oLocalization);
    pNetworkInfos = QUORIN_NEW(NetworkInfos, kMemoryTagNone);
}

void Kernel::Shutdown()
{
    // Makes the call from the destructor harmless after an explicit one, or when `Init` never ran.
    if (!bInitialized)
        return;

    // Background decodes use the services below: they finish first.
    while (UpdatePendingResources())
        usleep(kPendingResourcePollMicroseconds);

    // The renderer was made for an initialized graphics device, so it goes before that device is
    // shut down below.
    DestroyService(oHooks.oRenderer, pRenderer);
    ReleaseHeldReferences();
    if (oHooks.pfnClearRunningStack)
        oHooks.pfnClearRunningStack();

    // The devices stop here, but their objects live on until `DestroyServices`, so the pointers
    // stay valid while the factories are torn down.
    if (pSNDDevice)
        pSNDDevice->Shutdown();
    if (pVIDDevice)
        pVIDDevice->CloseIfOpen();
    if (pGFXDevice)
        pGFXDevice->Shutdown();

    DestroyService(oHooks.oGameFactory, pGameFactory);
    // Renderables read the frame timer: none may reach it once it is gone.
    CoreServices::SetFrameTimer(nullptr);
    DestroyService(oHooks.oTimer, pTimer);

    // The dumps need the factories alive, so they run before `DestroyServices`; the game factory
    // is gone by now.
    if (pObjectFactory && oHooks.pfnDumpObjectFactory)
        oHooks.pfnDumpObjectFactory(pObjectFactory);
    if (pObjectModelFactory && oHooks.pfnDumpObjectModelFactory)
        oHooks.pfnDumpObjectModelFactory(pObjectModelFactory);
    if (pResourceFactory)
        pResourceFactory->Dump();
    if (pSceneFactory && oHooks.pfnDumpSceneFactory)
        oHooks.pfnDumpSceneFactory(pSceneFactory);

    // Resources that die from here on have no factory left to leave.
    SetCoreServices(false);

    DestroyServices();
    // Every font has released its face with the factory.
    GFXFont::ShutdownFreeType();

    // After the scene and object factories, so that nothing they release still needs the physics
    // library.
    if (oHooks.pfnShutdownPhysicsLibrary)
        oHooks.pfnShutdownPhysicsLibrary();

    // The members outlive this run, so they are emptied by hand; otherwise a later `Init` would
    // start with the old override and data paths, prefixes and options.
    sRootPath.Empty();
    sOverrideRootPath.Empty();
    sPrimaryDataRootPath.Empty();
    sDefaultDataRootPath.Empty();
    sDefaultResourcePathPrefix.Empty();
    aResourcePathPrefixes.RemoveAll(true);
    oClientOptions.RemoveAll(true);

    // Near the end, because the steps above may still log under the registered categories.
    System::Shutdown();
    Log::UnregisterCategories();

    // Allows another `Init`. Left set, the shutdown request would end the next run at its first
    // `Update`.
    bInitialized = false;
    bShutdownRequested = false;
}

// Threads stop before the devices they use go.
void Kernel::DestroyServices()
{
    // Scenes still held let go of their objects while the object factory can take them back.
    DestroyService(oHooks.oSceneFactory, pSceneFactory);
    DestroyService(oHooks.oObjectFactory, pObjectFactory);
    DestroyService(oHooks.oObjectModelFactory, pObjectModelFactory);
    DestroyService(oHooks.oResourceFactory, pResourceFactory);
    DestroyService(oHooks.oAIScriptAPI, pAIScriptAPI);
    DestroyService(oHooks.oAINativeAPI, pAINativeAPI);
    // Made by `CreateServices` without a hook, so it is deleted directly, under the tag it was
    // allocated with.
    Memory::Delete(pNetworkInfos, kMemoryTagNone);
    pNetworkInfos = nullptr;
    DestroyService(oHooks.oLocalization, pLocalization);
    DestroyService(oHooks.oFileManager, pFileManager);
    DestroyService(oHooks.oLocationManager, pLocationManager);
    DestroyService(oHooks.oSceneOceanUpdater, pSceneOceanUpdater);
    // Taken away before the updater is destroyed, so that no particle system instance reaches a
    // dead one.
    GFXParticleSystemInstance::SetUpdater(nullptr);
    DestroyService(oHooks.oGFXParticleSystemUpdater, pGFXParticleSystemUpdater);
    DestroyService(oHooks.oVIDDevice, pVIDDevice);
    DestroyService(oHooks.oMOVMovieManager, pMOVMovieManager);
    DestroyService(oHooks.oINPDevice, pINPDevice);
    DestroyService(oHooks.oSNDDevice, pSNDDevice);
    DestroyService(oHooks.oGFXDevice, pGFXDevice);
}

void Kernel::SetCoreServices(bool running)
{
    // Services are handed over as pointer values, so replacing one needs another call. The root
    // paths are passed by address: later changes to these strings are seen without it.
    CoreServices::SetFileManager(running ? pFileManager : nullptr);
    CoreServices::SetResourceFactory(running ? pResourceFactory : nullptr);
    CoreServices::SetRootPath(running ? &sRootPath : nullptr);
    CoreServices::SetOverrideRootPath(running ? &sOverrideRootPath : nullptr);
    CoreServices::SetDefaultDataRootPath(running ? &sDefaultDataRootPath : nullptr);
    // Falls back to mode 1 when stopping, while the save format below is passed on unchanged in
    // both cases.
    CoreServices::SetEngineMode(running ? iEngineMode : 1);
    CoreServices::SetDefaultSaveFormat(iDefaultSaveFormat);
    CoreServices::SetShutdownRequestedFlag(running ? &bShutdownRequested : nullptr);
    if (running)
        CoreServices::SetResourcePathPrefixCallbacks([](const String& prefix) { GetInstance()->PushResourcePathPrefix(prefix); },
                                                     [] { GetInstance()->PopResourcePathPrefix(); });
    else
        CoreServices::SetResourcePathPrefixCallbacks(nullptr, nullptr);
    // The plus turns the lambda into a plain function pointer, which can share a conditional with
    // null. That works because it captures nothing and finds the kernel through `GetInstance`.
    CoreServices::SetResourcePathPrefixGetter(running ? +[]() -> const String& { return GetInstance()->GetResourcePathPrefix(); } : nullptr);
    CoreServices::SetFrameTimer(running ? pTimer : nullptr);
    CoreServices::SetDataCorruptionCallback(running ? &Kernel::OnDataCorruption : nullptr);
    CoreServices::SetExtractNativePluginsCallback(running ? oHooks.pfnExtractNativePlugins : nullptr);
    CoreServices::SetCacheStoreBufferCallback(running ? +[](const String& name, const Buffer& buffer) { return GetInstance()->GetHost().CacheStoreBuffer(name, buffer); }
                                                      : nullptr);
    // Kept in an object of this file, so the address given to the textures doesn't depend on the
    // device's lifetime.
    if (running && pGFXDevice)
        gTextureHost = pGFXDevice->GetTextureHost();
    GFXTexture::SetDeviceHost(running && pGFXDevice ? &gTextureHost : nullptr);
    // The cast is unchecked: the resource passed in must be a movie.
    GFXMaterialMaps::SetMovieTextureGetter(running ? +[](Resource* movie) { return static_cast<MOVMovie*>(movie)->GetTexture(); } : nullptr);
    // The member functions are template arguments, so a plain function pointer is enough for each
    // kind. Null ends the reports before the services go.
    GFXLiveList<GFXTexture>::pfnCallback = running ? &ListLive<GFXTexture, &Kernel::RegisterTexture, &Kernel::UnregisterTexture> : nullptr;
    GFXLiveList<GFXVertexBuffer>::pfnCallback = running ? &ListLive<GFXVertexBuffer, &Kernel::RegisterVertexBuffer, &Kernel::UnregisterVertexBuffer> : nullptr;
    GFXLiveList<GFXIndexBuffer>::pfnCallback = running ? &ListLive<GFXIndexBuffer, &Kernel::RegisterIndexBuffer, &Kernel::UnregisterIndexBuffer> : nullptr;
}

// References taken before `Init` (or left by a previous run) are given back rather than dropped.
void Kernel::ReleaseHeldReferences()
{
    // Each setter, given null, releases the reference it held and takes no new one.
    SetFailedScript(nullptr);
    SetCurrentGame(nullptr);
    SetMainRenderTarget(nullptr);
}

uint32 Kernel::UpdatePendingResources()
{
    GFXTextureUpload::BeginFrame();
    // The wait in `Shutdown` ends at 0, so a kernel without a factory must report 0 or it would
    // wait forever.
    return pResourceFactory ? pResourceFactory->UpdatePendingResources() : 0;
}

bool Kernel::Update()
{
    if (!bInitialized)
        return false;
    // The flag stays set until `Shutdown`, so the quit hook runs again if `Update` is called again
    // before that.
    if (bShutdownRequested)
    {
        SetCurrentGame(nullptr);
        if (pGameFactory && oHooks.pfnApplicationWillQuit)
            oHooks.pfnApplicationWillQuit(pGameFactory);
        return false;
    }

    // The timer goes first, so the steps after it work with this frame's time.
    if (pTimer)
        pTimer->Update();
    if (pFileManager)
        pFileManager->Update();
    if (pLocationManager)
        pLocationManager->Update();
    if (pINPDevice && oHooks.pfnUpdateInput)
        oHooks.pfnUpdateInput(pINPDevice);

    // Becomes false when a game's update fails; the other games are still updated and drawn.
    bool result = true;
    UpdateGames(result);
    LogLimits::EndRepeats();
    return result;
}

void Kernel::UpdateGames(bool& result)
{
    // The loop needs all four hooks. With one missing no game runs, and the result stays true.
    if (!oHooks.pfnGetGameCount || !oHooks.pfnGetGameAt || !oHooks.pfnIsGameRunning || !oHooks.pfnUpdateGame)
        return;
    // The count is read again after every game: an update may load or release games.
    for (uint32 i = 0; pGameFactory && i < oHooks.pfnGetGameCount(pGameFactory); ++i)
    {
        Game* game = oHooks.pfnGetGameAt(pGameFactory, i);
        if (!game || !oHooks.pfnIsGameRunning(game))
            continue;
        if (!oHooks.pfnUpdateGame(game))
            result = false;
        // `Render` picks what to draw by the current game, which is therefore set just around this
        // call. Clearing it afterwards lets a direct `Render` draw the standalone scene. A game
        // whose update has failed is drawn too.
        SetCurrentGame(game);
        Render(false);
        SetCurrentGame(nullptr);
    }
}

void Kernel::Render(bool presentFirst)
{
    if (!bInitialized || bShutdownRequested)
        return;
    // Cleared before the early returns below, so a frame that was skipped doesn't count as failed.
    bRenderFailed = false;
    if (!pMainRenderTarget)
    {
        Log::Warning(LogCategory::kRendering, "Kernel::Render ( ) failed : main render target not set");
        return;
    }
    // A renderer is made once the device is up; until then there is none to draw with.
    Renderer* renderer = GetRenderer();
    if (!renderer)
    {
        Log::Warning(LogCategory::kRendering, "Kernel::Render ( ) failed : main renderer not set");
        return;
    }
    // A renderer, once made, is kept, so having one doesn't prove that the device is still
    // initialized.
    if (!pGFXDevice || !pGFXDevice->IsInitialized())
        return;
    // Runs before the frame begins, so that resources completed here can already be drawn in it.
    UpdatePendingResources();

    // Remembered and put back at the end, so a caller that draws to another target finds it
    // unchanged.
    GFXRenderTarget* previousTarget = pGFXDevice->GetCurrentRenderTarget();
    pGFXDevice->SetCurrentRenderTarget(pMainRenderTarget);
    pGFXDevice->BeginFrame();
    // With `presentFirst` the image drawn earlier is shown before the new one is drawn, otherwise
    // the new one right after; either way there is one `Present`. For a game the flag is passed to
    // the hook instead.
    if (!pCurrentGame)
    {
        if (presentFirst)
            pGFXDevice->Present();
        if (oHooks.pfnRenderScene)
            oHooks.pfnRenderScene(renderer, pStandaloneScene, true);
        if (!presentFirst)
            pGFXDevice->Present();
    }
    else if (oHooks.pfnRenderGame && !oHooks.pfnRenderGame(renderer, pCurrentGame, presentFirst))
    {
        // A driver fault must not end the game: the next frames draw with the safest settings.
        Log::Warning(LogCategory::kDebug, "Unhandled exception during render... please update your drivers.");
        pGFXDevice->SelectShaderQuality(0);
        if (oHooks.pfnDisableShadows)
            oHooks.pfnDisableShadows(renderer);
        bRenderFailed = true;
    }
    // Also reached after a failed game render, so `BeginFrame` has its counterpart and the old
    // target comes back.
    pGFXDevice->EndFrame();
    pGFXDevice->SetCurrentRenderTarget(previousTarget);
}

Renderer* Kernel::GetRenderer()
{
    // Made on first use, since the device may be initialized long after `Init`. As long as the
    // result is null, the next call tries again.
    if (!pRenderer && pGFXDevice && pGFXDevice->IsInitialized())
        pRenderer = CreateService(oHooks.oRenderer);
    return pRenderer;
}

void Kernel::SetCurrentGame(Game* game)
{
    // The game's reference counter comes through a hook. Without that hook the game is held as a
    // bare pointer, and its owner must keep it alive.
    RefCounter* reference = game && oHooks.pfnGetGameReference ? oHooks.pfnGetGameReference(game) : nullptr;
    if (reference)
        reference->AddRef();
    // The old reference is released after the new one is taken: when the same game is set again,
    // releasing first could destroy it.
    if (pCurrentGameReference)
        pCurrentGameReference->Release();
    pCurrentGame = game;
    pCurrentGameReference = reference;
}

void Kernel::SetMainRenderTarget(GFXRenderTarget* target) { HoldReference(pMainRenderTarget, target); }

void Kernel::SetStandaloneScene(Scene* scene)
{
    // Kept without a reference, so the caller must clear it before the scene goes. Before `Init`
    // the call is ignored.
    if (bInitialized)
        pStandaloneScene = scene;
}

void Kernel::SetFailedScript(RefCounter* script)
{
    // Taken before the old one is released, so setting the same script again can't destroy it.
    if (script)
        script->AddRef();
    if (pFailedScript)
        pFailedScript->Release();
    pFailedScript = script;
}

void Kernel::RegisterLogCategories()
{
    for (const NamedLogCategory& category : kLogCategories)
        Log::RegisterCategory(category.iCategory, category.pName);
}

void Kernel::RegisterMemoryTags()
{
    for (uint32 i = 0; i < 10; ++i)
        Memory::RegisterTagName(uint8(kMemoryTagDebug0 + i), kDebugTagNames[i]);
    // The index counts from `kMemoryTagAI`: "XML" at index 22 names tag 11 + 22 = 33.
    for (uint32 i = 0; i < sizeof kTagNames / sizeof kTagNames[0]; ++i)
        Memory::RegisterTagName(uint8(kMemoryTagAI + i), kTagNames[i]);
}

// Paths and prefixes ------------------------------------------------------------------------------

void Kernel::SetRootPath(const String& path)
{
    sRootPath = path;
    // A path that isn't empty ends in a separator, so names can be appended directly: "data"
    // becomes "data/". An empty one stays empty, as "/" would mean the root of the file system.
    if (!sRootPath.IsEmpty() && !sRootPath.EndsWith("/") && !sRootPath.EndsWith("\\"))
        sRootPath += '/';
}

void Kernel::PushResourcePathPrefix(const String& prefix) { aResourcePathPrefixes.Add(prefix); }

void Kernel::PopResourcePathPrefix()
{
    // A pop without a matching push is ignored.
    if (aResourcePathPrefixes.GetCount())
        aResourcePathPrefixes.RemoveLast();
}

const String& Kernel::GetResourcePathPrefix() const
{
    const uint32 count = aResourcePathPrefixes.GetCount();
    // The last prefix pushed wins, and the default serves when none is left. The reference may
    // point into the array, so it is good until the next push or pop.
    return count ? aResourcePathPrefixes[count - 1] : sDefaultResourcePathPrefix;
}

bool Kernel::SetEnvironmentURL(const String& url)
{
    // The infos exist between `Init` and `Shutdown`; outside that time the URL isn't kept.
    if (pNetworkInfos)
        pNetworkInfos->sEnvironmentURL = url;
    return true;
}

const String& Kernel::GetEnvironmentURL() const
{
    // Static, because the function returns a reference that has to outlive the call.
    static const String kNone;
    return pNetworkInfos ? pNetworkInfos->sEnvironmentURL : kNone;
}

// Client options and functions --------------------------------------------------------------------

void Kernel::SetClientOption(const String& name, const String& value)
{
    // A missing game factory or count hook counts as having no game, so the option is ignored then
    // too.
    const bool hasGame = pGameFactory && oHooks.pfnGetGameCount && oHooks.pfnGetGameCount(pGameFactory) > 0;
    if (!hasGame)
    {
        Log::Warning(LogCategory::kDebug, "Kernel::SetClientOption called while no game is loaded, ignored.");
        return;
    }
    Log::MessageF(LogCategory::kNone, "Client option: %s = %s", name.GetBuffer(), value.GetBuffer());
    oClientOptions.Add(name, value);
}

bool Kernel::RegisterClientFunction(const String& name, const QelX::AIFunction* function)
{
    if (!oClientFunctions.Add(name, function))
        return false;
    Log::MessageF(LogCategory::kSystem, "Registered client function '%s'", name.GetBuffer());
    return true;
}

const QelX::AIFunction* Kernel::GetClientFunction(const String& name) const
{
    // The table gives the address of the stored pointer, null for an unknown name, so it is tested
    // before it is followed.
    const QelX::AIFunction* const* function = oClientFunctions.Get(name);
    return function ? *function : nullptr;
}
}
