/*
 * Runs one game: its life cycle, its frame, and the scenes, players, models, options and overlay
 * movie that belong to it. Start, Stop, Pause and Resume move it between stopped, running and
 * paused, while Restart and Quit only leave requests for the next Update. Update drives plug-in
 * events, scripts, messages and HUD input, then each local player, and does its clean-up after the
 * players. Most services are optional, so pointers are tested before use, and work that reaches
 * user code is done with the game set as the kernel's current one.
 */
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameOption.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/GameFileReader.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Game/GameViewportCapture.h"
#include "EngineCore/HighLevel/Game/NativePluginTrust.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/LogName.h"
#include "EngineCore/LowLevel/Foundation/MD5.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Core/ResourceFactory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVMovieManager.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

namespace Quorin::EngineCore
{
namespace
{
// Scenes are stored in oScenes under this checksum of their name, and lookups by scene ID use the
// same key.
uint32 SceneKey(const String& name) { return Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0); }
}

Game::Game()
{
    Kernel* kernel = Kernel::GetInstance();
    iSaveFormat = uint8(kernel->GetDefaultSaveFormat());
    sNativePluginFolder = kernel->GetRootPath();
    sNativePluginFolder += "Plugins/";
    // Beside the game by default; a host that wants no native code sets it empty.
    oNativePlugins.SetTrustStore(NativePluginTrust::GetDefaultStorePath());

    pMessageManager = QUORIN_NEW(MessageManager, kMemoryTagMessages);
    if (pMessageManager && !pMessageManager->IsValid())
    {
        // A manager that is not valid is dropped at once, so the rest of the class needs to test
        // only for null.
        Memory::Delete(pMessageManager, kMemoryTagMessages);
        pMessageManager = nullptr;
    }
    if (pMessageManager)
        pMessageManager->SetTargetResolver(&Game::ResolveMessageTarget, this);

    pAIRuntime = QUORIN_NEW(AIRuntime, kMemoryTagAI);
    if (pAIRuntime)
    {
        pAIRuntime->SetScriptAPI(kernel->GetAIScriptAPI());
        pAIRuntime->SetNativeAPI(kernel->GetAINativeAPI());
    }
    // Comes after the message manager and the AI runtime are made, because applying an option
    // hands both of them on.
    for (const GameOptions::Default& option : GameOptions::GetDefaults())
        SetOption(option.iOption, option.iValue, true);
    if (kernel->GetEngineMode() == 0)
        sPackDirectory = kernel->GetRootPath();
}

// Takes the game apart from its users inwards: players and runtime objects go while the scenes,
// the message manager and the AI runtime still exist, and the runtime is deleted last. Plug-ins
// are unregistered before the factory forgets the game.
Game::~Game()
{
    const float average = GetAverageFrameTime();
    // A frame time of practically zero logs 0 instead of dividing by it; 0.02 s logs 50.
    Log::MessageF(LogCategory::kNone, "Average FPS : %f", std::fabs(average) < 0.000001f ? 0.0 : 1.0 / double(average));
    StopOverlayMovie();
    DestroyAllPlayers();
    oRuntimeObjects.DestroyAll();
    ReleaseStayLoaded();
    while (aUserAIModels.GetCount())
        RemoveUserAIModelAt(0);
    SetUserMainObjectModel(nullptr);
    SetUserMainCameraModel(nullptr);
    SetAudioListenerObject(nullptr);
    for (uint32 i = 0; i < oScenes.GetCount(); ++i)
        if (Scene* scene = oScenes.GetAt(i).pScene)
            scene->Release();
    oScenes.RemoveAll();
    // The object cache of FindObject keeps scene pointers. A new version makes those entries stale
    // now that the scenes are released.
    Scene::ChangeObjectTables();
    Memory::Delete(pMessageManager, kMemoryTagMessages);
    pMessageManager = nullptr;
    UnregisterNativePlugins();
    if (GameFactory* factory = Kernel::GetInstance()->GetGameFactory())
        factory->RemoveGame(this);
    Memory::Delete(pAIRuntime, kMemoryTagAI);
    pAIRuntime = nullptr;
}

void Game::Release()
{
    if (DropReference())
        delete this;
}

bool Game::Load() { return GameFileReader::Load(*this); }

void Game::MakeCurrent(bool current) { Kernel::GetInstance()->SetCurrentGame(current ? this : nullptr); }

// Life cycle -------------------------------------------------------------------------------------

bool Game::Start()
{
    // Only a game that is neither running nor paused is set up from scratch; for the others the
    // call just sets the flags.
    if (!bRunning && !bPaused)
    {
        // Clears what a former run left. Stop also sets iMainUserID to 0, so the player created
        // below is user 0.
        Stop();
        Kernel::GetInstance()->SetDefaultDataRootPath(sDataProfileName);
        if (!RegisterReferencedNativePlugins())
            Log::Warning(LogCategory::kGame, "Could not register all referenced native plugins !");
        if (GamePlayer* user = CreatePlayer(iMainUserID, kNextRuntimeObjectID, kNextRuntimeObjectID))
        {
            for (uint32 i = 0; i < oScenes.GetCount(); ++i)
                if (Scene* scene = oScenes.GetAt(i).pScene)
                    scene->Reinit();
            if (user->GetHUDTree())
                user->GetHUDTree()->Clear(true);
            if (user->GetAIController())
                user->GetAIController()->ResetAll();
        }
        MakeCurrent(true);
        // Plug-ins hear of the start while the game is current but before bRunning is set.
        SendNativePluginEvent(kEventGameStarted);
        MakeCurrent(false);
    }
    bRunning = true;
    bPaused = false;
    return true;
}

// Works from any state and returns the game to where Start can begin again. Scenes, user models
// and options stay with the game: scenes are cleared, models reloaded, and only what belongs to
// the run is destroyed.
bool Game::Stop()
{
    Kernel* kernel = Kernel::GetInstance();
    oFrameTime.Reset();
    MakeCurrent(true);
    if (pMessageManager)
        pMessageManager->Reset();
    StopOverlayMovie();
    if (SNDDevice* sound = kernel->GetSNDDevice())
        sound->Reset();
    if (VIDDevice* video = kernel->GetVIDDevice())
        video->ResetCaptureSettings();
    DestroyAllPlayers();
    oRuntimeObjects.DestroyAll();
    ReleaseStayLoaded();
    for (uint32 i = 0; i < oScenes.GetCount(); ++i)
        if (Scene* scene = oScenes.GetAt(i).pScene)
        {
            scene->StopPreloading(true);
            // The scene is emptied but its reference stays in oScenes, and Start calls Reinit on
            // it for the next run.
            scene->Clear();
        }
    UnregisterNativePlugins();
    oEnteredSession.RemoveAll();
    oLeftSession.RemoveAll();
    if (pAIRuntime)
        pAIRuntime->Reinitialize();
    for (AIModel* model : aUserAIModels)
        model->Reload();
    if (pUserMainObjectModel)
        pUserMainObjectModel->Reload();
    if (pUserMainCameraModel)
        pUserMainCameraModel->Reload();
    SetAudioListenerObject(nullptr);
    // The next game must not be served this one's preloads.
    if (FileManager* files = kernel->GetFileManager())
        files->Clear();

    bRunning = false;
    bPaused = false;
    iFrameCounter = 0;
    iMainUserID = 0;
    // Last: the kernel's reference may be the one that keeps the game alive.
    MakeCurrent(false);
    return true;
}

void Game::Pause()
{
    if (!bRunning || bPaused)
        return;
    Kernel* kernel = Kernel::GetInstance();
    MakeCurrent(true);
    // A game paused before its first frame has finished sends no pause events, and Resume holds
    // back its own events by the same test.
    if (iFrameCounter)
    {
        SendApplicationEventToUsers("onApplicationWillPause");
        // The events were only queued, so they are flushed here, while bRunning is still true.
        if (pMessageManager)
            pMessageManager->FlushAIMessages();
    }
    bRunning = false;
    bPaused = true;
    if (GFXDevice* device = kernel->GetGFXDevice())
        device->Flush(true);
    if (SNDDevice* sound = kernel->GetSNDDevice())
    {
        sound->SetMuted(true);
        sound->Suspend(true);
    }
    if (iFrameCounter)
        SendNativePluginEvent(kEventPaused);
    MakeCurrent(false);
}

// A stopped game is started instead. A paused one gets its sound back in the reverse order of
// Pause: suspended last there, so resumed first here.
bool Game::Resume()
{
    if (!bRunning && !bPaused)
        return Start();
    bRunning = true;
    bPaused = false;
    // The screen orientation may have changed while the game was away.
    SetOption(kOptionViewportRotation, GetOption(kOptionViewportRotation), true);
    if (SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice())
    {
        sound->Suspend(false);
        sound->SetMuted(false);
    }
    if (iFrameCounter)
    {
        SendNativePluginEvent(kEventResumed);
        // Only queued: unlike Pause, this leaves delivery to a later flush, such as the one in
        // Update.
        SendApplicationEventToUsers("onApplicationHasResumed");
    }
    return true;
}

// Tells scripts first and plug-ins second, then stops the game. A stopped game returns at once, so
// a second call after Stop sends nothing twice.
void Game::ApplicationWillQuit()
{
    if (!bRunning && !bPaused)
        return;
    Kernel* kernel = Kernel::GetInstance();
    const bool wasPaused = bPaused;
    // Whoever holds the game may let it go while it is told.
    const ScopedReference<Game> held(this);
    MakeCurrent(true);
    StopOverlayMovie();
    if (pMessageManager)
        pMessageManager->Reset();
    SendApplicationEventToUsers("onApplicationWillQuit");
    if (pMessageManager)
        pMessageManager->FlushAIMessages();
    SendNativePluginEvent(kEventApplicationWillQuit);
    MakeCurrent(false);
    SNDDevice* sound = kernel->GetSNDDevice();
    // Pause left the device muted and suspended. In engine mode 0 this is undone here, since no
    // Resume follows a quit.
    if (wasPaused && kernel->GetEngineMode() == 0 && sound)
    {
        sound->Suspend(false);
        sound->SetMuted(false);
    }
    // With a kernel shutdown under way the game is not stopped here and keeps its running or
    // paused flag.
    if (!kernel->IsShutdownRequested())
        Stop();
}

Game* Game::Restart()
{
    // Only a request: the next Update carries it out at its start, so code that asks for a restart
    // is not torn down while it runs.
    bRestartRequested = true;
    return this;
}

Game* Game::Quit()
{
    bQuitRequested = true;
    return this;
}

// Returns true when it leaves early. Otherwise the result is that of the last local player whose
// AI controller ran, or true when none did.
bool Game::Update()
{
    Kernel* kernel = Kernel::GetInstance();
    // The game may be dropped by its own users' code during the frame.
    const ScopedReference<Game> held(this);
    // A restart's quit handler, the new run's start and the frame after them share one fill: one pass
    // of the loop holds its scripts to one deadline, however many outermost calls it makes.
    AIRuntime* const restartFill = bRestartRequested ? pAIRuntime : nullptr;
    if (restartFill)
        restartFill->BeginFrame();
    if (bRestartRequested)
    {
        // Normally this ends in Stop, so Start sets up a new run. With a shutdown requested Stop
        // is left out, Start then only sets the flags, and a later test ends the frame.
        ApplicationWillQuit();
        Start();
        bRestartRequested = false;
    }
    if (bQuitRequested)
    {
        ApplicationWillQuit();
        // The host's function may let go of the game; the reference held above keeps the members
        // readable afterwards.
        if (oQuit.pfnFunction)
            oQuit.pfnFunction(this, oQuit.pUserData);
        bQuitRequested = false;
        // Each early return has to close the frame opened for a restart, because it never reaches
        // the EndFrame near the bottom.
        if (restartFill)
            restartFill->EndFrame();
        return true;
    }
    // Nothing of the game runs before its shader programs are ready.
    if (!PreloadShaders() || kernel->IsShutdownRequested())
    {
        if (restartFill)
            restartFill->EndFrame();
        return true;
    }

    oFrameTime.Update();
    if (VIDDevice* video = kernel->GetVIDDevice())
        video->Update();
    if (IsOverlayMoviePlaying())
    {
        // Movies end in two ways: a platform player reports that it has stopped, while a movie
        // held here has reached a progress of 1.
        MOVMovieManager* movies = kernel->GetMOVMovieManager();
        if ((movies && movies->UsesPlatformOverlayPlayer() && !movies->IsPlatformOverlayMoviePlaying()) ||
            (pOverlayMovie && pOverlayMovie->GetPlaybackProgress() >= 1.0f))
            StopOverlayMovie();
    }

    MakeCurrent(true);
    if (pAIRuntime)
    {
        // A restart has already opened the frame above; opening it again would give the scripts a
        // second deadline.
        if (!restartFill)
            pAIRuntime->BeginFrame();
        pAIRuntime->RunDueInstances();
    }
    SendNativePluginEvent(kEventFrameBegins);
    // Skipped in the first frame of a run, when the counter is still 0.
    if (iFrameCounter)
    {
        SendUserEnterSessionEvents();
        SendUserLeaveSessionEvents();
        // Two passes, so that each local player has had its `true` call before the first `false`
        // call is made.
        for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
            aLocalPlayers[i]->UpdateScenePresence(true);
        for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
            aLocalPlayers[i]->UpdateScenePresence(false);
    }
    if (pMessageManager)
        pMessageManager->MoveDueMessages(GetFrameTime());
    CoreServices::SetFrameNumber(iFrameCounter);
    for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
        if (HUDTree* tree = aLocalPlayers[i]->GetHUDTree())
        {
            tree->SetViewport(aLocalPlayers[i]->GetViewport());
            tree->UpdateFromInput(IsOverlayMoviePlaying());
        }
    if (pMessageManager)
        pMessageManager->FlushAIMessages();

    bool result = true;
    // The list may change under the users' code: it is read again for every user, and the user is
    // held while its steps run. The running flag is read before each step: a game stopped by a user's
    // code runs nothing more this frame.
    for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
    {
        GamePlayer* user = aLocalPlayers[i];
        const ScopedReference<GamePlayer> heldUser(user);
        if (Scene* preloading = user->GetPreloadingScene())
            preloading->UpdatePreloading();
        if (user->IsStorageOperationWaiting())
            user->UpdateStorageOperation();
        if (bRunning && user->GetAIController())
            result = user->GetAIController()->RunOneFrame(GetFrameTime());
        if (bRunning && user->GetScene())
            user->GetScene()->Update(GetFrameTime(), iFrameCounter);
        if (bRunning && user->GetHUDTree())
            user->GetHUDTree()->Update(GetFrameTime());
    }

    // Clean-up waits until the players have run, so objects and scenes given up during the frame
    // still exist for the code that follows in it.
    if (!kernel->IsShutdownRequested())
    {
        UpdateAudioListener();
        if (MOVMovieManager* movies = kernel->GetMOVMovieManager())
            movies->Update();
        DestroyPendingRuntimeObjects();
        ReleaseQueuedScenes();
        if (pAIRuntime)
            pAIRuntime->CollectGarbage(false);
    }
    // Closes the frame whether it was opened here or by the restart.
    if (pAIRuntime)
        pAIRuntime->EndFrame();
    SendNativePluginEvent(kEventFrameEnds);
    ++iFrameCounter;
    MakeCurrent(false);
    return result;
}

// An object set by SetAudioListenerObject comes first, then the main user's active camera, then
// that user's default camera. Null means there is no main user, or that the user has no camera
// either.
Object* Game::FindAudioListener() const
{
    if (pAudioListener)
        return pAudioListener;
    const GamePlayer* mainUser = GetPlayer(iMainUserID);
    if (!mainUser)
        return nullptr;
    return mainUser->GetActiveCamera() ? mainUser->GetActiveCamera() : mainUser->GetDefaultCamera();
}

void Game::UpdateAudioListener()
{
    SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice();
    if (!sound)
        return;
    const Object* listener = FindAudioListener();
    if (!listener)
    {
        // Without a listener, sound is heard from the origin, looking along -Z with Y up.
        sound->Update(Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
        return;
    }
    const Transform& transform = listener->GetTransform();
    // The Z axis is negated because forward is -Z, as in the fallback above.
    sound->Update(transform.GetGlobalTranslation(), -transform.GetGlobalZAxis(), transform.GetGlobalYAxis());
}

// Shaders ----------------------------------------------------------------------------------------

bool Game::PreloadShaders()
{
    // Works in batches: iShaderPreloadPosition carries the progress from frame to frame, and
    // Update stops early as long as this returns false. The call that finishes the last batch
    // returns true, so the game runs in that same frame. An empty list is done at once, even
    // without a device.
    const uint32 count = aShaderLinks.GetCount();
    if (iShaderPreloadPosition >= count)
        return true;
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    if (!device || !device->IsInitialized())
        return false;
    Log::Message(LogCategory::kDebug, "Preloading some shaders...");
    const uint32 end = std::min(uint32(iShaderPreloadPosition) + kShaderLinksPerFrame, count);
    for (; iShaderPreloadPosition < end; ++iShaderPreloadPosition)
    {
        const ShaderLink& link = aShaderLinks[iShaderPreloadPosition];
        // Links of another kind are passed over, yet still count towards the batch and the
        // position.
        if (link.iKind == 0)
            device->SetupProgramFromDescriptor(link.iKind, link.aDescriptor);
    }
    return iShaderPreloadPosition >= count;
}

// Queues the event for the local players only and returns how many there were. Handlers have not
// run when this returns; the caller flushes if they must.
unsigned Game::SendApplicationEventToUsers(const char* handlerName)
{
    const String handler(handlerName);
    unsigned visited = 0;
    for (GamePlayer* user : aLocalPlayers)
    {
        user->QueueAIEventToAll(handler, nullptr, 0, false);
        Log::MessageF(LogCategory::kGame, "Sent application message: %s to user: %d", handlerName, int(user->GetID()));
        ++visited;
    }
    return visited;
}

// Paths and identity -----------------------------------------------------------------------------

uint32 Game::GetStorageIdentifier(uint32 identifier, const String& name)
{
    // An identifier of 0 stands for none, and one is then derived from the name, so the same name
    // gives the same number each time.
    return identifier ? identifier : Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0) ^ kGameIdentifierMask;
}

String Game::GetUniqueIdentifier() const { return MD5::Compute(String(iGameIdentifier, 10)); }

void Game::SetPackFilePath(const String& path)
{
    sPackFilePath = path;
    sPackFilePath.Replace('\\', '/');
    sPackDirectory = sPackFilePath.GetDirectory(false, true);
    // A path that yields no directory gets the current one, so that sPackDirectory can be put
    // before a file name.
    if (sPackDirectory.IsEmpty())
        sPackDirectory = "./";
}

// Options ----------------------------------------------------------------------------------------

void Game::SetOption(uint32 option, uint32 value, bool apply)
{
    if (option >= kOptionCount)
    {
        Log::WarningF(LogCategory::kNone, "Game::SetOption ( ) : option %u is out of range (0 to %u), ignored", option, kOptionCount - 1);
        return;
    }
    // The value is stored even when `apply` is false; then neither the host nor the services hear
    // of it. When it is applied, the host's function is called before the engine's own services
    // change.
    oOptions.Store(option, value);
    if (!apply)
        return;
    if (oOptionChanged.pfnFunction)
        oOptionChanged.pfnFunction(this, option, value, oOptionChanged.pUserData);
    GameOptions::Services services;
    services.pMessageManager = pMessageManager;
    services.pAIRuntime = pAIRuntime;
    services.bHostFollowsOptions = oOptionChanged.pfnFunction != nullptr;
    oOptions.Apply(option, value, services);
}

// Runtime objects --------------------------------------------------------------------------------

Object* Game::FindObject(uint32 objectID, uint32 sceneID) const
{
    if (!sceneID)
        return oRuntimeObjects.Find(objectID);
    static_assert(kFoundObjectCount == 64, "the slot is the hash's top six bits");
    // The shift by 26 leaves six of 32 bits, a slot from 0 to 63. IDs whose XOR is 1 give
    // 0x9E3779B1, whose top bits 100111 are slot 39. Pairs that share a slot simply replace each
    // other.
    FoundObject& found = aFoundObjects[((objectID ^ sceneID) * 0x9E3779B1u) >> 26];
    const uint32 version = Scene::GetObjectTablesVersion();
    // The version is compared before found.pScene is followed, because an older entry may point to
    // a scene that is gone. Whether the scene is loaded is asked each time, as the entry does not
    // record it.
    if (found.iVersion == version && found.iObjectID == objectID && found.iSceneID == sceneID)
        return found.pScene->IsLoaded() ? found.pObject : nullptr;
    const SceneRef* reference = oScenes.Get(sceneID);
    if (!reference || !reference->pScene || !reference->pScene->IsLoaded())
        return nullptr;
    Object* object = reference->pScene->FindObject(objectID);
    // Only finds are stored, so an object that turns up later is not hidden by an earlier miss.
    if (object)
        found = {sceneID, objectID, version, reference->pScene, object};
    return object;
}


// Clears what messages and players still hold on an object about to go. It walks oPlayers, not
// just the local players.
void Game::ForgetObject(Object* object)
{
    if (!object)
        return;
    if (pMessageManager)
        pMessageManager->ClearObjectReferences(object);
    for (uint32 i = 0; i < oPlayers.GetCount(); ++i)
        if (GamePlayer* user = oPlayers.GetAt(i))
            user->ForgetObject(object);
}

void Game::ForgetSceneObjects(Scene* scene)
{
    for (uint32 i = 0; i < scene->GetObjectCount(); ++i)
        ForgetObject(scene->GetObjectAt(i));
}

// Scenes -----------------------------------------------------------------------------------------

void Game::AddReferencedScene(const String& name, uint32 word)
{
    const uint32 key = SceneKey(name);
    // A scene listed before keeps its entry and its first `word`.
    if (oScenes.Contains(key))
        return;
    Kernel* kernel = Kernel::GetInstance();
    SceneFactory* factory = kernel->GetSceneFactory();
    Scene* scene = factory ? factory->GetScene(name, kernel->GetDefaultDataRootPath()) : nullptr;
    if (!scene)
        return;
    SceneRef reference;
    reference.pScene = scene;
    reference.iWord = word;
    // The factory's reference passes to the table. When the entry cannot be added, nobody would
    // own it, so it is given back.
    if (!oScenes.Add(key, reference))
        scene->Release();
    Scene::ChangeObjectTables();
}

Scene* Game::GetReferencedScene(uint32 sceneID) const
{
    const SceneRef* reference = oScenes.Get(sceneID);
    return reference ? reference->pScene : nullptr;
}

void Game::QueueSceneForRelease(uint32 sceneID)
{
    // An ID is listed once, however often its scene is queued before the end of the frame.
    if (aScenesToRelease.Find(sceneID) == kNotFound)
        aScenesToRelease.Add(sceneID);
}

void Game::ReleaseQueuedScenes()
{
    while (aScenesToRelease.GetCount())
    {
        const uint32 sceneID = aScenesToRelease.GetLast();
        Scene* scene = GetReferencedScene(sceneID);
        // A queued scene may have come into use again by now. It is then left alone, but still
        // taken off the queue.
        if (scene && !IsSceneUsed(scene->GetID()))
        {
            oRuntimeObjects.DestroySceneObjects(scene);
            // Has to run before Clear, because it finds the objects to forget by walking the
            // scene's own list.
            ForgetSceneObjects(scene);
            UpdateNextRuntimeObjectID();
            scene->StopPreloading(true);
            scene->Clear();
        }
        aScenesToRelease.RemoveLast();
    }
}

// Models and resources ---------------------------------------------------------------------------

void Game::AddReferencedResource(uint8 kind, const String& name)
{
    // Kind and name together identify a resource, so one name may be listed under two kinds.
    if (IsResourceReferenced(kind, name))
        return;
    ResourceRef reference;
    reference.iType = kind;
    reference.sName = name;
    aReferencedResources.Add(reference);
}

bool Game::IsResourceReferenced(uint8 kind, const String& name) const
{
    for (const ResourceRef& reference : aReferencedResources)
        if (reference.iType == kind && reference.sName == name)
            return true;
    return false;
}

void Game::AddReferencedModel(const String& name)
{
    if (!IsModelReferenced(name))
        aReferencedModels.Add(name);
}

bool Game::IsModelReferenced(const String& name) const { return aReferencedModels.Find(name) != kNotFound; }

// The list owns one reference per model, however often it is forced. Passing false gives that
// reference back, and does nothing for a model that is not listed.
void Game::ForceModelToStayLoaded(const String& name, bool force)
{
    uint32 index = 0;
    while (index < aStayLoadedModels.GetCount() && !(aStayLoadedModels[index]->GetName() == name))
        ++index;
    const bool listed = index < aStayLoadedModels.GetCount();
    if (!listed && force)
    {
        ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
        ObjectModel* model = factory ? factory->GetObjectModel(name, String()) : nullptr;
        // A model that could not be listed is released at once, since ReleaseStayLoaded would
        // never reach it.
        if (model && aStayLoadedModels.Add(model) == kNotFound)
            model->Release();
    }
    else if (listed && !force)
    {
        aStayLoadedModels[index]->Release();
        aStayLoadedModels.RemoveAt(index);
    }
}

// Follows ForceModelToStayLoaded, but an entry matches only when both its kind and its name do.
void Game::ForceResourceToStayLoaded(uint8 kind, const String& name, bool force)
{
    uint32 index = 0;
    while (index < aStayLoadedResources.GetCount() &&
           !(aStayLoadedResources[index]->GetType() == kind && aStayLoadedResources[index]->GetName() == name))
        ++index;
    const bool listed = index < aStayLoadedResources.GetCount();
    if (!listed && force)
    {
        ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
        Resource* resource = factory ? factory->GetResource(kind, name, Kernel::GetInstance()->GetDataRootPath(), false) : nullptr;
        if (resource && aStayLoadedResources.Add(resource) == kNotFound)
            resource->Release();
    }
    else if (listed && !force)
    {
        aStayLoadedResources[index]->Release();
        aStayLoadedResources.RemoveAt(index);
    }
}

// Called by Stop and by the destructor. Emptying both lists keeps the second of those calls from
// releasing anything twice.
void Game::ReleaseStayLoaded()
{
    for (ObjectModel* model : aStayLoadedModels)
        model->Release();
    aStayLoadedModels.RemoveAll();
    for (Resource* resource : aStayLoadedResources)
        resource->Release();
    aStayLoadedResources.RemoveAll();
}

bool Game::AddUserAIModel(AIModel* model)
{
    // Null, a model already listed and a failed Add are refused before AddRef, so a false result
    // leaves the count as it was.
    if (!model || aUserAIModels.Find(model) != kNotFound || aUserAIModels.Add(model) == kNotFound)
        return false;
    model->AddRef();
    return true;
}

void Game::RemoveUserAIModelAt(uint32 index)
{
    if (index >= aUserAIModels.GetCount())
        return;
    AIModel* model = aUserAIModels[index];
    // Taken off the list before Release, which may end the model, so the list never holds a dead
    // pointer.
    aUserAIModels.RemoveAt(index);
    model->Release();
}

void Game::SetUserMainObjectModel(ObjectModel* model) { HoldReference(pUserMainObjectModel, model); }

void Game::SetUserMainCameraModel(ObjectModel* model) { HoldReference(pUserMainCameraModel, model); }

// Creates the variable when it is missing; null comes back only when it could not be added.
AIVariable* Game::GetEnvironmentTemplateVariable(const String& name)
{
    if (AIVariable* variable = oEnvironmentTemplate.Get(name))
        return variable;
    return oEnvironmentTemplate.AddEmpty(name) ? oEnvironmentTemplate.Get(name) : nullptr;
}

void Game::CopyEnvironmentTemplate(GamePlayer* user) const
{
    // Cleared first, so variables the template does not name are gone after the copy.
    user->ClearEnvironment();
    for (uint32 i = 0; i < oEnvironmentTemplate.GetCount(); ++i)
        user->SetEnvironmentVariable(oEnvironmentTemplate.GetKeyAt(i), oEnvironmentTemplate.GetAt(i));
}

// Overlay movie and listener ---------------------------------------------------------------------

void Game::StopOverlayMovie()
{
    // The host's function is called even when no movie plays, since Stop, the destructor and each
    // new movie come through here.
    if (oStopOverlayMovie.pfnFunction)
        oStopOverlayMovie.pfnFunction(this, oStopOverlayMovie.pUserData);
    MOVMovieManager* movies = Kernel::GetInstance()->GetMOVMovieManager();
    if (movies && movies->UsesPlatformOverlayPlayer())
        movies->StopPlatformOverlayMovie();
    if (pOverlayMovie)
    {
        pOverlayMovie->Stop();
        pOverlayMovie->Release();
        pOverlayMovie = nullptr;
    }
    // With the name gone, the same movie can be asked for again; PlayOverlayMovie starts nothing
    // while the names match.
    sOverlayMovieName.Empty();
}

// Takes over the caller's reference to the movie. The name is recorded only once Play succeeds; a
// movie that will not play is released here. Null leaves nothing held.
void Game::HoldOverlayMovie(MOVMovie* movie, const String& name)
{
    pOverlayMovie = movie;
    if (pOverlayMovie && pOverlayMovie->Play())
        sOverlayMovieName = name;
    else if (pOverlayMovie)
    {
        pOverlayMovie->Release();
        pOverlayMovie = nullptr;
    }
}

bool Game::PlayOverlayMovie(const String& name)
{
    // Asking for the movie that is already on does not start it over; the call just reports
    // whether it plays.
    if (!(name == sOverlayMovieName))
    {
        StopOverlayMovie();
        if (MOVMovieManager* movies = Kernel::GetInstance()->GetMOVMovieManager())
            HoldOverlayMovie(movies->LoadMovie(name), name);
    }
    return IsOverlayMoviePlaying();
}

bool Game::PlayOverlayExternalMovie(const String& path)
{
    // No movie is named "": with none playing, an empty name is refused with its line like any other.
    if (path.IsEmpty() || !(path == sOverlayMovieName))
    {
        StopOverlayMovie();
        // A network address is the host player's to download into the cache; no file is named by it. Every
        // other player gets the file's full URL inside the game's own folder, never the script's text.
        const char* text = path.GetBuffer() ? path.GetBuffer() : "";
        // The scheme is compared without regard to case, over its 7 or 8 characters including the
        // slashes.
        const bool remote = strncasecmp(text, "http://", 7) == 0 || strncasecmp(text, "https://", 8) == 0;
        String file(remote ? path : String("file://"));
        if (!remote)
        {
            String local(path);
            // ConfineToGameFile works on `local` in place, and what it leaves there is appended to
            // the file scheme. A refusal comes after StopOverlayMovie, so the former movie has
            // ended either way.
            if (!Kernel::GetInstance()->GetHost().ConfineToGameFile("application.playOverlayExternalMovie", local))
                return false;
            file += local;
        }
        else if (!oPlayOverlayExternalMovie.pfnFunction)
        {
            Log::WarningF(LogCategory::kGame, "application.playOverlayExternalMovie : '%s' refused : only the host's movie player plays network addresses",
                          LogName(path).GetBuffer());
            return false;
        }
        MOVMovieManager* movies = Kernel::GetInstance()->GetMOVMovieManager();
        if (oPlayOverlayExternalMovie.pfnFunction)
        {
            // The host's player goes before the engine's own. It gets the full URL, but the
            // script's text is recorded as the name, so that a repeated call matches it.
            if (oPlayOverlayExternalMovie.pfnFunction(this, file, oPlayOverlayExternalMovie.pUserData))
                sOverlayMovieName = path;
        }
        else if (movies && !movies->UsesPlatformOverlayPlayer())
            HoldOverlayMovie(movies->OpenExternalMovie(file), path);
        else if (movies && movies->UsesPlatformOverlayPlayer() && movies->PlayPlatformOverlayMovie(file.GetBuffer()))
        {
            if (movies->IsPlatformOverlayMoviePlaying())
                return true;
            sOverlayMovieName = path;
        }
    }
    return IsOverlayMoviePlaying();
}

bool Game::SetAudioListenerObject(Object* object)
{
    // With null, FindAudioListener falls back to the main user's cameras.
    HoldReference(pAudioListener, object);
    return true;
}

// Static because the message manager calls it with the game pointer handed over in the
// constructor. Kinds below 0x10 name an object, and others with bit 0x10 set name a player: 0x03
// is an object, 0x12 a player, 0x20 neither. An object target of 0 resolves to null, whereas
// player 0 is looked up like any other.
AIController* Game::ResolveMessageTarget(uint8 kind, uint32 sceneID, uint32 target, void* game)
{
    const Game* self = static_cast<const Game*>(game);
    if (kind < 0x10)
    {
        Object* object = target ? self->FindObject(target, sceneID) : nullptr;
        return object ? object->GetAIController() : nullptr;
    }
    if (kind & 0x10)
    {
        GamePlayer* user = self->GetPlayer(target);
        return user ? user->GetAIController() : nullptr;
    }
    return nullptr;
}

bool Game::SaveViewportToTexture(const String& name, bool toCache, uint32 width, uint32 height)
{
    return GameViewportCapture::Save(*this, name, toCache, width, height);
}
}
