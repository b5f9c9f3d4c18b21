#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Object/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/MD5.h"
#include "EngineCore/LowLevel/Core/Resource.h"
#include "EngineCore/LowLevel/Core/System.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDevice.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "EngineCore/QelX/Plugin.h"

#include <algorithm>
#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kPluginHandle1Version = 0x01090006;
constexpr uint32 kPluginHandle2Version = 0x01090100;
constexpr uint32 kNewestKnownPluginVersion = 0x02000000;

// Plug-ins linked into the program; filled before the kernel starts.
struct StaticPluginTable
{
    uint32 iCount = 0;
    QelX::Plugin* aInstances[Game::kStaticPluginCapacity] = {};
    const char* aIdentifiers[Game::kStaticPluginCapacity] = {};
};
StaticPluginTable gStaticPlugins;

bool IsNativePluginEvent(uint32 code)
{
    switch (code)
    {
    case Game::kEventGameStarted:
    case Game::kEventFrameBegins:
    case Game::kEventFrameEnds:
    case Game::kEventPaused:
    case Game::kEventResumed:
    case Game::kEventApplicationWillQuit:
    case Game::kEventRenderBegins:
    case Game::kEventRenderEnds: return true;
    default: return false;
    }
}

uint32 SceneKey(const String& name) { return Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0); }
}

Game::Game()
{
    Kernel* kernel = Kernel::GetInstance();
    iSaveFormat = uint8(kernel->GetDefaultSaveFormat());
    oStopwatch.Reset();
    sNativePluginFolder = kernel->GetRootPath();
    sNativePluginFolder += "Plugins/";

    pMessageManager = QUORIN_NEW(MessageManager, kMemoryTagMessages);
    if (pMessageManager && !pMessageManager->IsValid())
    {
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
    // The default options are applied here once the option table exists.
    if (kernel->GetEngineMode() == 0)
        sPackDirectory = kernel->GetRootPath();
}

Game::~Game()
{
    Log::MessageF(0, "Average FPS : %f", std::fabs(fAverageFrameTime) < 0.000001f ? 0.0 : 1.0 / fAverageFrameTime);
    StopOverlayMovie();
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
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

bool Game::Load()
{
    // The game file's reader fills the game from "Games/<name>.gam"; a game needs a name to find it.
    if (sName.IsEmpty())
    {
        Log::Warning(6, "Game::Load ( ) failed : the game has no name");
        return false;
    }
    return true;
}

void Game::MakeCurrent(bool current) { Kernel::GetInstance()->SetCurrentGame(current ? this : nullptr); }

// Life cycle -------------------------------------------------------------------------------------

bool Game::Start()
{
    if (!bRunning && !bPaused)
    {
        Stop();
        Kernel::GetInstance()->SetDefaultDataRootPath(sDataProfileName);
        if (!RegisterReferencedNativePlugins())
            Log::Warning(6, "Could not register all referenced native plugins !");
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
        SendNativePluginEvent(kEventGameStarted);
        MakeCurrent(false);
    }
    bRunning = true;
    bPaused = false;
    return true;
}

bool Game::Stop()
{
    Kernel* kernel = Kernel::GetInstance();
    oStopwatch.Reset();
    bUseAverageFrameTime = false;
    MakeCurrent(true);
    if (pMessageManager)
        pMessageManager->Reset();
    StopOverlayMovie();
    if (SNDDevice* sound = kernel->GetSNDDevice())
        sound->Reset();
    if (VIDDevice* video = kernel->GetVIDDevice())
        video->ResetCaptureSettings();
    DestroyAllPlayers();
    DestroyAllRuntimeObjects();
    ReleaseStayLoaded();
    for (uint32 i = 0; i < oScenes.GetCount(); ++i)
        if (Scene* scene = oScenes.GetAt(i).pScene)
        {
            scene->StopPreloading(true);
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

    bRunning = false;
    bPaused = false;
    fTotalFrameTime = 0.0f;
    fMinFrameTime = 0.0001f;
    fMaxFrameTime = 0.1f;
    fFrameTimeFactor = 1.0f;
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
    if (iFrameCounter)
    {
        SendApplicationEventToUsers("onApplicationWillPause");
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

bool Game::Resume()
{
    if (!bRunning && !bPaused)
        return Start();
    bRunning = true;
    bPaused = false;
    // The viewport rotation option is applied again here once the option table exists.
    if (SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice())
    {
        sound->Suspend(false);
        sound->SetMuted(false);
    }
    if (iFrameCounter)
    {
        SendNativePluginEvent(kEventResumed);
        SendApplicationEventToUsers("onApplicationHasResumed");
    }
    return true;
}

void Game::ApplicationWillQuit()
{
    if (!bRunning && !bPaused)
        return;
    Kernel* kernel = Kernel::GetInstance();
    const bool wasPaused = bPaused;
    // Whoever holds the game may let it go while it is told.
    AddRef();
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
    if (wasPaused && kernel->GetEngineMode() == 0 && sound)
    {
        sound->Suspend(false);
        sound->SetMuted(false);
    }
    if (!kernel->IsShutdownRequested())
        Stop();
    Release();
}

Game* Game::Restart()
{
    bRestartRequested = true;
    return this;
}

Game* Game::Quit()
{
    bQuitRequested = true;
    return this;
}

// Frame time, shader preloading, video capture, the overlay movie, HUD input, the audio listener and
// the movie manager join this frame with their subsystems; the steps below keep their places.
bool Game::Update()
{
    Kernel* kernel = Kernel::GetInstance();
    AddRef();
    if (bRestartRequested)
    {
        ApplicationWillQuit();
        Start();
        bRestartRequested = false;
    }
    if (bQuitRequested)
    {
        ApplicationWillQuit();
        if (oQuit.pfnFunction)
            oQuit.pfnFunction(this, oQuit.pUserData);
        bQuitRequested = false;
        Release();
        return true;
    }
    if (kernel->IsShutdownRequested())
    {
        Release();
        return true;
    }

    MakeCurrent(true);
    SendNativePluginEvent(kEventFrameBegins);
    if (iFrameCounter)
    {
        SendUserEnterSessionEvents();
        SendUserLeaveSessionEvents();
        for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
            aLocalPlayers[i]->UpdateScenePresence(true);
        for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
            aLocalPlayers[i]->UpdateScenePresence(false);
    }
    if (pMessageManager)
    {
        pMessageManager->MoveDueMessages(fFrameTime);
        pMessageManager->FlushAIMessages();
    }

    bool result = true;
    // The list may change under the users' code: it is read again for every user, and the user is
    // held while its steps run.
    for (uint32 i = 0; i < aLocalPlayers.GetCount(); ++i)
    {
        GamePlayer* user = aLocalPlayers[i];
        user->AddRef();
        if (Scene* preloading = user->GetPreloadingScene())
            preloading->UpdatePreloading();
        if (bRunning && user->GetAIController())
            result = user->GetAIController()->RunOneFrame(fFrameTime);
        if (bRunning && user->GetScene())
            user->GetScene()->Update(fFrameTime, iFrameCounter);
        if (bRunning && user->GetHUDTree())
            user->GetHUDTree()->Update(fFrameTime);
        user->Release();
    }

    if (!kernel->IsShutdownRequested())
    {
        DestroyPendingRuntimeObjects();
        ReleaseQueuedScenes();
        if (pAIRuntime)
            pAIRuntime->CollectGarbage(false);
    }
    SendNativePluginEvent(kEventFrameEnds);
    ++iFrameCounter;
    MakeCurrent(false);
    Release();
    return result;
}

unsigned Game::SendApplicationEventToUsers(const char* handlerName)
{
    const String handler(handlerName);
    unsigned visited = 0;
    for (GamePlayer* user : aLocalPlayers)
    {
        user->QueueAIEventToAll(handler, nullptr, 0, false);
        Log::MessageF(6, "Sent application message: %s to user: %d", handlerName, int(user->GetID()));
        ++visited;
    }
    return visited;
}

// Paths and identity -----------------------------------------------------------------------------

String Game::GetUniqueIdentifier() const { return MD5::Compute(String(iGameIdentifier, 10)); }

void Game::SetPackFilePath(const String& path)
{
    sPackFilePath = path;
    sPackFilePath.Replace('\\', '/');
    sPackDirectory = sPackFilePath.GetDirectory(false, true);
    if (sPackDirectory.IsEmpty())
        sPackDirectory = "./";
}

// Users ------------------------------------------------------------------------------------------

GamePlayer* Game::GetPlayer(uint32 userID) const
{
    GamePlayer* const* user = oPlayers.Get(userID);
    return user ? *user : nullptr;
}

GamePlayer* Game::CreatePlayer(uint32 userID, uint32 mainObjectID, uint32 defaultCameraID)
{
    if (userID == kAnyUserID)
    {
        // The highest free ID not above the user count: one of those count + 1 IDs is free.
        userID = oPlayers.GetCount();
        while (oPlayers.Contains(userID))
            --userID;
    }
    if (GamePlayer** existing = oPlayers.Get(userID))
        if (*existing)
            return *existing;
    if (!oPlayers.Contains(userID) && !oPlayers.AddEmpty(userID))
        return nullptr;
    GamePlayer* user = new (QUORIN_HERE) GamePlayer();
    if (!user)
    {
        oPlayers.Remove(userID);
        return nullptr;
    }
    *oPlayers.Get(userID) = user;
    user->SetID(userID);
    user->SetGame(this);
    UpdatePlayerLists();

    if (userID == iMainUserID)
    {
        if (AIController* controller = user->GetAIController())
            for (AIModel* model : aUserAIModels)
                controller->AddAIModel(model);
        if (pUserMainObjectModel)
            if (Object* object = CreateRuntimeObject(pUserMainObjectModel, mainObjectID))
                user->SetMainObject(object);
        if (pUserMainCameraModel)
            if (Object* object = CreateRuntimeObject(pUserMainCameraModel, defaultCameraID))
                user->SetDefaultCamera(object);
        CopyEnvironmentTemplate(user);
    }
    oEnteredSession.Add(userID, userID);
    Log::MessageF(6, "Created player %d", int(userID));
    return user;
}

void Game::DestroyPlayer(uint32 userID)
{
    GamePlayer** entry = oPlayers.Get(userID);
    if (!entry)
        return;
    GamePlayer* user = *entry;
    if (!user)
    {
        oPlayers.Remove(userID);
        return;
    }
    const bool distant = !user->IsLocal();
    if (Object* object = user->GetMainObject())
        DestroyRuntimeObject(object->GetID(), false, true);
    if (Object* camera = user->GetDefaultCamera())
        DestroyRuntimeObject(camera->GetID(), false, true);
    if (oUserDestroyed.pfnFunction)
        oUserDestroyed.pfnFunction(user, oUserDestroyed.pUserData);
    user->Release();
    if (!oEnteredSession.Remove(userID))
        oLeftSession.Add(userID, userID);
    Log::MessageF(6, "Destroyed player %d", int(userID));
    oPlayers.Remove(userID);
    if (!distant)
        UpdatePlayerLists();
}

void Game::DestroyAllPlayers()
{
    while (oPlayers.GetCount())
    {
        const uint32 userID = oPlayers.GetKeyAt(0);
        if (GamePlayer* user = oPlayers.GetAt(0))
            user->SetScene(nullptr);
        DestroyPlayer(userID);
    }
    aLocalPlayers.RemoveAll();
    aRenderPlayers.RemoveAll();
}

bool Game::ChangeUserID(uint32 oldID, uint32 newID)
{
    if (oldID == newID)
        return true;
    if (oldID == iMainUserID)
        iMainUserID = newID;
    GamePlayer** entry = oPlayers.Get(oldID);
    if (!entry)
        return true;
    GamePlayer* user = *entry;
    if (!user || !oPlayers.Add(newID, user))
        return false;
    user->SetID(newID);
    oPlayers.Remove(oldID);
    if (pMessageManager)
        pMessageManager->ChangeUserID(oldID, newID);
    if (Scene* scene = user->GetScene())
    {
        scene->RemoveUser(oldID);
        scene->AddUser(newID);
    }
    for (IntegerHashTable<uint32, kMemoryTagNetwork>* table : {&oEnteredSession, &oLeftSession})
        if (table->Remove(oldID))
            table->Add(newID, newID);
    Log::MessageF(6, "Changed user ID from %d to %d", int(oldID), int(newID));

    const String handler("onUserIDChange");
    const float ids[2] = {float(oldID), float(newID)};
    for (GamePlayer* local : aLocalPlayers)
        local->QueueAIEventToAll(handler, ids, 2, false);
    return true;
}

int Game::ComparePlayers(const GamePlayer* a, const GamePlayer* b)
{
    if (a->GetDisplayIndex() != b->GetDisplayIndex())
        return a->GetDisplayIndex() < b->GetDisplayIndex() ? -1 : 1;
    if (a->GetRenderPriority() != b->GetRenderPriority())
        return a->GetRenderPriority() > b->GetRenderPriority() ? -1 : 1;
    if (a->GetID() != b->GetID())
        return a->GetID() < b->GetID() ? -1 : 1;
    return 0;
}

void Game::UpdatePlayerLists()
{
    aLocalPlayers.RemoveAll(false);
    aRenderPlayers.RemoveAll(false);
    for (uint32 i = 0; i < oPlayers.GetCount(); ++i)
    {
        GamePlayer* user = oPlayers.GetAt(i);
        if (!user || !user->IsLocal())
            continue;
        aLocalPlayers.Add(user);
        aRenderPlayers.Add(user);
    }
    std::sort(aRenderPlayers.begin(), aRenderPlayers.end(),
              [](const GamePlayer* a, const GamePlayer* b) { return ComparePlayers(a, b) < 0; });
}

bool Game::IsSceneUsed(uint32 sceneID) const
{
    for (const GamePlayer* user : aLocalPlayers)
        if (user->GetSceneID() == sceneID)
            return true;
    return false;
}

void Game::SendSessionEvents(IntegerHashTable<uint32, kMemoryTagNetwork>& table, const char* handlerName)
{
    if (!table.GetCount())
        return;
    const String handler(handlerName);
    for (GamePlayer* user : aLocalPlayers)
        for (uint32 i = 0; user->GetAIController() && i < user->GetAIController()->GetInstanceCount(); ++i)
            for (uint32 k = 0; k < table.GetCount(); ++k)
            {
                const uint32 userID = table.GetKeyAt(k);
                const float id = float(userID);
                if (userID != user->GetID())
                    user->QueueAIEvent(i, handler, &id, 1, false);
            }
    table.RemoveAll();
}

void Game::SendUserEnterSessionEvents() { SendSessionEvents(oEnteredSession, "onUserEnterSession"); }

void Game::SendUserLeaveSessionEvents() { SendSessionEvents(oLeftSession, "onUserLeaveSession"); }

// Runtime objects --------------------------------------------------------------------------------

bool Game::TakeNextRuntimeObjectID(uint32& objectID)
{
    // Past the last ID the counter would wrap to IDs without the runtime flag.
    if (!(iNextRuntimeObjectID & Object::kRuntimeIDFlag))
    {
        Log::Warning(1, "Could not create a runtime object : no runtime ID left...");
        return false;
    }
    objectID = iNextRuntimeObjectID++;
    return true;
}

Object* Game::CreateRuntimeObject(ObjectModel* model, uint32 objectID)
{
    if (objectID == kNextRuntimeObjectID)
    {
        if (!TakeNextRuntimeObjectID(objectID))
            return nullptr;
    }
    else if (!(objectID & Object::kRuntimeIDFlag))
    {
        Log::Warning(1, "Trying to create a runtime object without the ID runtime flag... ignored");
        return nullptr;
    }
    else
        iNextRuntimeObjectID = std::max(iNextRuntimeObjectID, objectID + 1);

    ObjectFactory* factory = Kernel::GetInstance()->GetObjectFactory();
    Object* object = factory ? factory->CreateObjectFromModel(model, objectID) : nullptr;
    if (!object)
    {
        Log::Warning(1, "Could not create a runtime object : model not found or object pool is full...");
        return nullptr;
    }
    if (!RegisterRuntimeObject(objectID, object))
    {
        Log::Warning(1, "Could not create a runtime object : ID already in use...");
        UnregisterRuntimeObject(object);
        object->Release();
        return nullptr;
    }
    object->Release();
    return object;
}

bool Game::RegisterRuntimeObject(uint32 objectID, Object* object)
{
    if (!oRuntimeObjects.Add(objectID, object))
    {
        Log::Warning(1, "Could not create a runtime object : ID already in use...");
        return false;
    }
    object->AddRef();
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
        {
            Object* child = group->GetChildAt(i);
            uint32 childID;
            if (!TakeNextRuntimeObjectID(childID))
                return false;
            child->SetID(childID);
            if (!RegisterRuntimeObject(childID, child))
                return false;
        }
    return true;
}

// Takes back what a failed registration had entered: the group and its children, where the table holds them.
void Game::UnregisterRuntimeObject(Object* object)
{
    if (const ObjectGroupAttributes* group = object->GetGroupAttributes())
        for (uint32 i = 0; i < group->GetChildCount(); ++i)
            UnregisterRuntimeObject(group->GetChildAt(i));
    Object** entry = oRuntimeObjects.Get(object->GetID());
    if (entry && *entry == object)
    {
        oRuntimeObjects.Remove(object->GetID());
        object->Release();
    }
}

bool Game::DestroyRuntimeObject(uint32 objectID, bool deferred, bool recursive)
{
    if (!(objectID & Object::kRuntimeIDFlag))
    {
        Log::Warning(1, "Trying to delete a non-runtime object... ignored");
        return false;
    }
    Object** entry = oRuntimeObjects.Get(objectID);
    if (!entry)
        return deferred;
    Object* object = *entry;
    ObjectGroupAttributes* group = object->GetGroupAttributes();

    if (deferred)
    {
        if (group)
        {
            if (recursive)
                DestroyChildren(group, true);
            group->RemoveAllChildren(true);
            object->DestroyAttributes(Object::kTypeGroup, true);
        }
        object->SetRuntimeFlags(Object::kRuntimeDestructionDeferred, object->IsRuntimeObject());
        aPendingDestruction.Add(objectID);
        ForgetObject(object);
        return true;
    }

    Scene* scene = object->GetScene();
    oRuntimeObjects.Remove(objectID);
    if (object->IsActive())
    {
        object->SetRuntimeFlags(Object::kRuntimeActive, false);
        object->Deactivate();
    }
    if (group)
    {
        if (recursive)
            DestroyChildren(group, false);
        else
            group->RemoveAllChildren(true);
    }
    ForgetObject(object);
    if (scene)
        scene->RemoveObject(object, false);
    object->Release();
    return true;
}

// Each child is held while it goes: its destruction may drop the group's last other reference.
void Game::DestroyChildren(ObjectGroupAttributes* group, bool deferred)
{
    for (uint32 i = 0; i < group->GetChildCount(); ++i)
    {
        Object* child = group->GetChildAt(i);
        child->AddRef();
        DestroyRuntimeObject(child->GetID(), deferred, true);
        child->Release();
    }
}

void Game::DestroyPendingRuntimeObjects()
{
    while (aPendingDestruction.GetCount())
    {
        DestroyRuntimeObject(aPendingDestruction.GetLast(), false, true);
        aPendingDestruction.RemoveLast();
    }
}

void Game::DestroyAllRuntimeObjects()
{
    while (oRuntimeObjects.GetCount())
    {
        Object* first = oRuntimeObjects.GetAt(0);
        Object* root = first;
        while (root->GetParent() && root->GetParent()->IsRuntimeObject())
            root = root->GetParent();
        if (DestroyRuntimeObject(root->GetID(), false, false))
            continue;
        // The loop moves on without the entry; the table's reference goes with it.
        oRuntimeObjects.RemoveAt(0);
        first->Release();
    }
    iNextRuntimeObjectID = kFirstRuntimeObjectID;
    // The IDs are given out again from the first: a destruction still queued would hit a new object.
    aPendingDestruction.RemoveAll();
}

Object* Game::FindObject(uint32 objectID, uint32 sceneID) const
{
    if (sceneID)
    {
        const SceneRef* reference = oScenes.Get(sceneID);
        if (!reference || !reference->pScene || !reference->pScene->IsLoaded())
            return nullptr;
        return reference->pScene->FindObject(objectID);
    }
    Object* const* object = oRuntimeObjects.Get(objectID);
    return object ? *object : nullptr;
}

void Game::ForgetObject(Object* object)
{
    if (!object)
        return;
    if (pMessageManager)
        pMessageManager->ForgetObject(object->GetID());
    for (uint32 i = 0; i < oPlayers.GetCount(); ++i)
        if (GamePlayer* user = oPlayers.GetAt(i))
            user->ForgetObject(object);
}

void Game::ForgetSceneObjects(Scene* scene)
{
    for (uint32 i = 0; i < scene->GetObjectCount(); ++i)
        ForgetObject(scene->GetObjectAt(i));
}

void Game::UpdateNextRuntimeObjectID()
{
    iNextRuntimeObjectID = kFirstRuntimeObjectID;
    for (uint32 id : oRuntimeObjects.GetKeys())
        iNextRuntimeObjectID = std::max(iNextRuntimeObjectID, id + 1);
    for (uint32 id : aPendingDestruction)
        iNextRuntimeObjectID = std::max(iNextRuntimeObjectID, id + 1);
}

static_assert(Object::kRuntimeIDFlag == Game::kNextRuntimeObjectID);

// Scenes -----------------------------------------------------------------------------------------

void Game::AddReferencedScene(const String& name, uint32 word)
{
    const uint32 key = SceneKey(name);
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
    if (!oScenes.Add(key, reference))
        scene->Release();
}

Scene* Game::GetReferencedScene(uint32 sceneID) const
{
    const SceneRef* reference = oScenes.Get(sceneID);
    return reference ? reference->pScene : nullptr;
}

void Game::QueueSceneForRelease(uint32 sceneID)
{
    if (aScenesToRelease.Find(sceneID) == kNotFound)
        aScenesToRelease.Add(sceneID);
}

void Game::ReleaseQueuedScenes()
{
    while (aScenesToRelease.GetCount())
    {
        const uint32 sceneID = aScenesToRelease.GetLast();
        Scene* scene = GetReferencedScene(sceneID);
        if (scene && !IsSceneUsed(scene->GetID()))
        {
            for (uint32 i = 0; i < oRuntimeObjects.GetCount();)
            {
                Object* object = oRuntimeObjects.GetAt(i);
                if (object->GetScene() != scene || !DestroyRuntimeObject(object->GetID(), false, false))
                    ++i;
            }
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
        if (model && aStayLoadedModels.Add(model) == kNotFound)
            model->Release();
    }
    else if (listed && !force)
    {
        aStayLoadedModels[index]->Release();
        aStayLoadedModels.RemoveAt(index);
    }
}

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
    aUserAIModels.RemoveAt(index);
    model->Release();
}

void Game::SetUserMainObjectModel(ObjectModel* model) { HoldReference(pUserMainObjectModel, model); }

void Game::SetUserMainCameraModel(ObjectModel* model) { HoldReference(pUserMainCameraModel, model); }

AIVariable* Game::GetEnvironmentTemplateVariable(const String& name)
{
    if (AIVariable* variable = oEnvironmentTemplate.Get(name))
        return variable;
    return oEnvironmentTemplate.AddEmpty(name) ? oEnvironmentTemplate.Get(name) : nullptr;
}

void Game::CopyEnvironmentTemplate(GamePlayer* user) const
{
    user->ClearEnvironment();
    for (uint32 i = 0; i < oEnvironmentTemplate.GetCount(); ++i)
        user->SetEnvironmentVariable(oEnvironmentTemplate.GetKeyAt(i), oEnvironmentTemplate.GetAt(i));
}

// Native plug-ins --------------------------------------------------------------------------------

void Game::AddReferencedNativePlugin(const String& identifier)
{
    if (aReferencedNativePlugins.Find(identifier) == kNotFound)
        aReferencedNativePlugins.Add(identifier);
}

bool Game::RegisterReferencedNativePlugins()
{
    Log::MessageF(3, "Found %d statically linked native plugin", int(GetStaticPluginCount()));
    bool registered = true;
    for (uint32 i = 0; i < GetStaticPluginCount(); ++i)
        registered = RegisterStaticNativePlugins(i) && registered;
    // Plug-ins in folders need their manifest read and their certificate checked, which comes with
    // the plug-in loader: until then they are reported as not registered.
    for (const String& identifier : aReferencedNativePlugins)
    {
        Log::WarningF(3, "Could not register native plugin : %s", identifier.GetBuffer());
        registered = false;
    }
    return registered;
}

void Game::SetUpNativePlugin(QelX::Plugin* plugin, const String& identifier)
{
    String contents(sNativePluginFolder);
    contents += identifier;
    contents += "/Contents";
    plugin->SetContentsDirectory(contents.GetBuffer());
    const uint32 version = plugin->GetVersion();
    if (version >= kPluginHandle1Version)
        plugin->SetPlatformHandle1(System::GetPlatformHandle1());
    // This platform has no native graphics or sound handle to give.
    if (version >= QelX::Plugin::kEngineEventsVersion)
    {
        plugin->SetGraphicsDeviceHandle(nullptr);
        plugin->SetSoundDeviceHandle(nullptr);
    }
    if (version >= kPluginHandle2Version)
        plugin->SetPlatformHandle2(System::GetPlatformHandle2());
}

bool Game::RegisterStaticNativePlugins(uint32 index)
{
    const char* identifier = GetStaticPluginIdentifier(index);
    QelX::Plugin* plugin = GetStaticPluginInstance(index);
    if (!identifier || !identifier[0])
    {
        Log::WarningF(3, "Failed to register statically linked native plugin %d : no identifier found.", int(index));
        return false;
    }
    if (!plugin)
    {
        Log::WarningF(3, "Failed to register statically linked native plugin %d (%s) : no instance found.", int(index), identifier);
        return false;
    }
    if (plugin->GetVersion() > kNewestKnownPluginVersion)
        Log::WarningF(3, "Statically linked native plugin file %d (%s) has been compiled with a more recent SDK version", int(index),
                      identifier);
    SetUpNativePlugin(plugin, identifier);
    if (!pAIRuntime || !pAIRuntime->RegisterPlugin(plugin))
    {
        Log::WarningF(3, "Could not register statically linked native plugin %d (%s)", int(index), identifier);
        return false;
    }
    const String key(identifier);
    if (!oNativePlugins.Contains(key) && oNativePlugins.AddEmpty(key))
    {
        GameFactory::PluginInfo& record = *oNativePlugins.Get(key);
        record.pPlugin = plugin;
        record.sName = key;
    }
    Log::MessageF(3, "Registered statically linked native plugin %d (%s)", int(index), identifier);
    return true;
}

void Game::UnregisterNativePlugins()
{
    // The sound device forgets the plug-ins' audio back ends once it takes them.
    if (pAIRuntime)
        pAIRuntime->ForgetPlugins();
    for (uint32 i = 0; i < oNativePlugins.GetCount(); ++i)
    {
        GameFactory::PluginInfo& record = oNativePlugins.GetAt(i);
        if (record.bPersistent)
            continue;
        record.oLibrary.Close();
        Log::MessageF(3, "Unregistered native plugin file : %s", record.sName.GetBuffer());
    }
    oNativePlugins.RemoveAll();
}

void Game::SendNativePluginEvent(uint32 code)
{
    if (!IsNativePluginEvent(code))
        return;
    for (uint32 i = 0; i < oNativePlugins.GetCount(); ++i)
    {
        QelX::Plugin* plugin = oNativePlugins.GetAt(i).pPlugin;
        if (plugin && plugin->GetVersion() >= QelX::Plugin::kEngineEventsVersion)
            plugin->OnEngineEvent(code, nullptr, nullptr);
    }
}

bool Game::AddStaticPlugin(QelX::Plugin* instance, const char* identifier)
{
    if (gStaticPlugins.iCount == kStaticPluginCapacity)
        return false;
    gStaticPlugins.aInstances[gStaticPlugins.iCount] = instance;
    gStaticPlugins.aIdentifiers[gStaticPlugins.iCount] = identifier;
    ++gStaticPlugins.iCount;
    return true;
}

void Game::RemoveStaticPlugins() { gStaticPlugins = StaticPluginTable(); }

uint32 Game::GetStaticPluginCount() { return gStaticPlugins.iCount; }

QelX::Plugin* Game::GetStaticPluginInstance(uint32 index) { return index < gStaticPlugins.iCount ? gStaticPlugins.aInstances[index] : nullptr; }

const char* Game::GetStaticPluginIdentifier(uint32 index) { return index < gStaticPlugins.iCount ? gStaticPlugins.aIdentifiers[index] : nullptr; }

// Overlay movie and listener ---------------------------------------------------------------------

// The game's own overlay movie and the platform player join here with the movie subsystem.
void Game::StopOverlayMovie()
{
    if (oStopOverlayMovie.pfnFunction)
        oStopOverlayMovie.pfnFunction(this, oStopOverlayMovie.pUserData);
    sOverlayMovieName.Empty();
}

bool Game::SetAudioListenerObject(Object* object)
{
    HoldReference(pAudioListener, object);
    return true;
}

AIController* Game::ResolveMessageTarget(uint8 kind, uint32 target, void* game)
{
    const Game* self = static_cast<const Game*>(game);
    if (kind == MessageManager::kKindUserEvent)
    {
        GamePlayer* user = self->GetPlayer(target);
        return user ? user->GetAIController() : nullptr;
    }
    if (kind == MessageManager::kKindObjectEvent)
    {
        Object* object = self->FindObject(target, 0);
        return object ? object->GetAIController() : nullptr;
    }
    return nullptr;
}
}
