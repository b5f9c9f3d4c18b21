/*
 * Represents one user of a game: the cameras, main object, HUD and AI that go with it from scene
 * to scene, the saved variables and the list of users its audio goes to. A scene change runs from
 * `ChangeScene` through `SetScene` to `AnnounceArrival`, and `UpdateScenePresence` later brings
 * the scene's user list in line with where the users are. Both compare `iSceneID` between users,
 * so it has to match `pScene` before they run. Environment operations go through host callbacks
 * and may finish later, in which case `UpdateStorageOperation` has to be called until the status
 * is ready again. Objects and scenes are held by counted references.
 */
#include "EngineCore/HighLevel/Game/GamePlayer.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

namespace Quorin::EngineCore
{
GamePlayer::GamePlayer()
{
    // Allocated under the AI memory tag, which the destructor has to name again when it deletes
    // the controller.
    pAIController = QUORIN_NEW(AIController, kMemoryTagAI, this);
    pHUDTree = new (QUORIN_HERE) HUDTree();
    if (pHUDTree)
        pHUDTree->SetUser(this);
}

GamePlayer::~GamePlayer()
{
    // Comes first, so the script handle table has let go of this user before its parts are taken
    // down.
    ScriptHandleTable::ForgetTarget(this);
    // The host may still be writing or reading this user's variables: they stay until it is done.
    while (oEnvironment.iStatus == kEnvironmentLoading || oEnvironment.iStatus == kEnvironmentSaving)
        UpdateStorageOperation();
    // The tree is counted, so the user gives up its reference instead of deleting it; another
    // holder may keep it alive.
    if (pHUDTree)
        pHUDTree->Release();
    pHUDTree = nullptr;
    iID = kNoID;
    pGame = nullptr;
    HoldReference<Object>(pActiveCamera, nullptr);
    HoldReference<Object>(pDefaultCamera, nullptr);
    HoldReference<Object>(pMainObject, nullptr);
    HoldReference<Object>(pLocalSoundSource, nullptr);
    // A user destroyed without leaving its scene first still gives its reference back.
    HoldReference<Scene>(pScene, nullptr);
    EmptyDiffusionList();
    Memory::Delete(pAIController, kMemoryTagAI);
    pAIController = nullptr;
    aDiffusionList.RemoveAll(true);
}

// The user may be gone when this returns, so a caller must not touch it afterwards unless it holds
// another reference.
void GamePlayer::Release()
{
    if (DropReference())
        delete this;
}

// Called after a change to the local flag, the render priority or the display index. A user that
// is not in a game has no lists to rebuild.
void GamePlayer::RebuildGameLists()
{
    if (pGame)
        pGame->UpdatePlayerLists();
}

// The flag stores the opposite, distant, so making a user local clears a bit. Setting the state it
// already has returns early and spares the rebuild.
void GamePlayer::SetLocal(bool local)
{
    if (local == IsLocal())
        return;
    iFlags = local ? iFlags & ~kFlagDistant : iFlags | kFlagDistant;
    RebuildGameLists();
}

// Swaps the camera in `holder` and returns it just when it is a new, real camera that the caller
// still has to mark. An object of another type counts as null and so empties the holder. The same
// object again changes nothing and returns null.
Object* GamePlayer::HoldCamera(Object*& holder, Object* object)
{
    if (object == holder)
        return nullptr;
    if (object && !object->HasType(Object::kTypeCamera))
        object = nullptr;
    HoldReference(holder, object);
    return object;
}

// Changes the user's own choice; the scene keeps its camera until `ApplyCameraToScene` hands this
// one over.
void GamePlayer::SetActiveCamera(Object* object)
{
    if (Object* camera = HoldCamera(pActiveCamera, object))
        camera->SetRuntimeFlags(Object::kRuntimeActive, true);
}

void GamePlayer::SetDefaultCamera(Object* object)
{
    if (Object* camera = HoldCamera(pDefaultCamera, object))
        camera->SetFlags(Object::kFlagUserObject, true);
}

void GamePlayer::SetMainObject(Object* object)
{
    if (object == pMainObject)
        return;
    HoldReference(pMainObject, object);
    if (object)
        object->SetFlags(Object::kFlagUserObject, true);
}

void GamePlayer::SetLocalSoundSourceObject(Object* object) { HoldReference(pLocalSoundSource, object); }

// Passes the word on to the user's AI controller and to that of its default camera. The cameras,
// main object and sound source held by the user stay, even if one of them is this object.
void GamePlayer::ForgetObject(Object* object)
{
    if (pAIController)
        pAIController->ForgetObject(object);
    if (pDefaultCamera && pDefaultCamera->GetAIController())
        pDefaultCamera->GetAIController()->ForgetObject(object);
}

// The active camera wins over the default one, and with neither the scene keeps the camera it has.
// A distant user returns early, so it cannot move the view of this machine.
void GamePlayer::ApplyCameraToScene()
{
    if (!pScene || !IsLocal())
        return;
    if (Object* camera = pActiveCamera ? pActiveCamera : pDefaultCamera)
        pScene->SetActiveCamera(camera);
}

// Moves the user to another scene, or out of any with null. The main object and default camera
// travel along, while the active camera and sound source are let go.
void GamePlayer::SetScene(Scene* scene)
{
    // Cleared even when the scene stays the same, so the preloading status reads -1 after any
    // call.
    pPreloadingScene = nullptr;
    if (scene == pScene)
        return;
    HoldReference<Object>(pActiveCamera, nullptr);
    HoldReference<Object>(pLocalSoundSource, nullptr);

    if (Scene* previous = pScene)
    {
        // Cleared before the old scene is taken apart, so this user no longer reads as being in it
        // when the game is asked whether the scene is still used. The reference is kept in
        // `previous` and given back last, as the scene is needed until then.
        pScene = nullptr;
        iSceneID = 0;
        previous->RemoveObject(pMainObject, true);
        previous->RemoveObject(pDefaultCamera, true);
        if (!pGame || !pGame->IsSceneUsed(previous->GetID()))
            previous->DeactivateAllObjects();
        previous->Release();
    }

    HoldReference(pScene, scene);
    if (pScene)
    {
        if (pMainObject && pScene->AddObject(pMainObject))
            pMainObject->SetRuntimeFlags(Object::kRuntimeActive, true);
        if (pDefaultCamera)
        {
            pScene->AddObject(pDefaultCamera);
            pScene->SetActiveCamera(pDefaultCamera);
        }
        else
            SetActiveCamera(pScene->GetDefaultCamera());
    }
    // Has to be set before `AnnounceArrival`, which finds the users of the scene by comparing this
    // number.
    iSceneID = pScene ? pScene->GetID() : 0;
    if (pScene)
        AnnounceArrival();
    // Runs last, so the host sees the finished change. It is also called when the user ends up
    // without a scene.
    if (pGame && pGame->GetUserSceneChangedCallback())
        pGame->GetUserSceneChangedCallback()(this, pGame->GetUserSceneChangedCallbackData());
}

// Finds a scene by name and moves a local user there. A scene that is found but fails to load
// still costs the user its old one: it ends up in no scene and the result is false.
bool GamePlayer::ChangeScene(const String& scriptName, const String& lookupName, bool reference, SceneChangeLog log, const String* terrainFolder)
{
    // The word a script's reference to a scene carries in the game's table.
    constexpr uint32 kScriptSceneWord = 3;
    if (!IsLocal() || !pGame)
        return false;
    // Added before the lookup below, so a name the game did not reference yet can be found by it.
    if (reference)
        pGame->AddReferencedScene(lookupName, kScriptSceneWord);
    Scene* target = pGame->GetReferencedScene(Crc32::Compute(lookupName.GetCharCount(), lookupName.GetBuffer(), 0));
    // The scene the user is in already: nothing changes, its terrain's folder included.
    if (target == pScene)
        return true;
    if (log == SceneChangeLog::kCurrentUser)
        Log::MessageF(LogCategory::kScripting, "Changing current user scene to : '%s'", scriptName.GetBuffer());
    else
        Log::MessageF(LogCategory::kScripting, "Changing user %d scene to : '%s'", int(iID), scriptName.GetBuffer());
    // Has to come before `SetScene`, after which `pScene` no longer names the scene being left.
    if (pScene)
        pGame->QueueSceneForRelease(pScene->GetID());
    SetScene(target && target->Load() ? target : nullptr);
    // The comparison catches a failed load, and also a scene-changed callback that has moved the
    // user somewhere else meanwhile.
    if (!target || pScene != target)
        return false;
    // Its downloads pass the cache, which keeps a local folder inside the game's own.
    if (Terrain* terrain = terrainFolder ? pScene->GetTerrain() : nullptr)
        terrain->SetFolderPath(*terrainFolder);
    return true;
}

// Rebuilds the scene's user list from scratch, the arriving user included, and posts the event to
// the other local users there. It needs `pScene` and `iSceneID` set. For an arriving user 3, each
// of them gets `onUserEnterScene` with 3.0, as event arguments travel as floats.
void GamePlayer::AnnounceArrival()
{
    pScene->RemoveAllUsers();
    if (!pGame)
        return;
    const float id = float(iID);
    for (uint32 i = 0; i < pGame->GetPlayerCount(); ++i)
    {
        GamePlayer* other = pGame->GetPlayerAt(i);
        if (!other || other->iSceneID != iSceneID)
            continue;
        pScene->AddUser(other->iID);
        if (other != this && other->IsLocal())
            other->QueueAIEventToAll("onUserEnterScene", &id, 1, true);
    }
}

// Compares the scene's user list with where the users are now. With `announce` it sends the enter
// and leave events but leaves the list alone; without it, it updates the list silently. An
// announcing call therefore has to come before the silent one, which removes the differences it
// would report.
void GamePlayer::UpdateScenePresence(bool announce)
{
    if (!pGame || !pScene)
        return;
    for (uint32 i = 0; i < pGame->GetPlayerCount(); ++i)
    {
        GamePlayer* other = pGame->GetPlayerAt(i);
        if (!other || other->iSceneID != iSceneID || pScene->HasUser(other->iID))
            continue;
        const float id = float(other->iID);
        if (!announce)
            pScene->AddUser(other->iID);
        else if (other != this)
            QueueAIEventToAll("onUserEnterScene", &id, 1, false);
    }
    // The index moves on just when the entry stays. After a removal another user may sit at the
    // same index: with 3, 5 and 8 in the list and 5 removed at index 1, index 1 has to be looked
    // at again.
    for (uint32 i = 0; i < pScene->GetUserCount();)
    {
        const uint32 userID = pScene->GetUserAt(i);
        const GamePlayer* other = pGame->GetPlayer(userID);
        // A user who has left the game is not found and counts as having left the scene.
        if (other && other->iSceneID == iSceneID)
        {
            ++i;
            continue;
        }
        const float id = float(userID);
        if (!announce)
            pScene->RemoveUser(userID);
        else
        {
            if (userID != iID)
                QueueAIEventToAll("onUserLeaveScene", &id, 1, false);
            ++i;
        }
    }
}

// Tracks one preloading scene at a time. Null stops the current preloading and returns false, as
// does the scene the user is already in, though that one leaves the current preloading running.
bool GamePlayer::StartScenePreloading(Scene* scene, const Array<String>& models, uint32 flags)
{
    if (scene == pScene)
        return false;
    if (scene && scene == pPreloadingScene)
    {
        const float progress = scene->GetPreloadingProgress();
        // Strictly between 0 and 1 means it is under way, so it goes on and the new models and
        // flags are ignored. At exactly 0 or 1 it is stopped and started afresh.
        if (progress > 0.0f && progress < 1.0f)
            return true;
    }
    if (pPreloadingScene)
        pPreloadingScene->StopPreloading(true);
    pPreloadingScene = scene;
    return scene && scene->StartPreloading(models, flags);
}

// -1 means no scene is being preloaded, which keeps it apart from a progress of 0.
float GamePlayer::GetScenePreloadingStatus() const { return pPreloadingScene ? pPreloadingScene->GetPreloadingProgress() : -1.0f; }

// Sends one event to one AI instance of this user, through the game's message manager. The result
// is false when the instance is missing or disabled or its model has no enabled handler of that
// name.
bool GamePlayer::QueueAIEvent(uint32 instanceIndex, const String& handlerName, const float* numbers, uint32 numberCount, bool post)
{
    MessageManager* messages = pGame ? pGame->GetMessageManager() : nullptr;
    AIInstance* instance = pAIController ? pAIController->GetInstanceAt(instanceIndex) : nullptr;
    if (!messages || !instance || !instance->IsEnabled() || !instance->GetModel()->HasEnabledHandler(handlerName))
        return false;
    // The handler name is pushed first and the numbers follow in order. All checks are done by
    // now, so no arguments are pushed for an event that is not sent.
    messages->PushMessageArgumentString(handlerName);
    for (uint32 i = 0; i < numberCount; ++i)
        messages->PushMessageArgumentNumber(numbers[i]);
    const String& model = instance->GetModel()->GetName();
    return post ? messages->PostAIMessage(iID, model, 0.0f, MessageManager::kKindUserEvent)
                : messages->SendAIMessage(iID, model, MessageManager::kKindUserEvent);
}

// Returns how many instances took the event, each success adding 1. With three instances of which
// one lacks the handler, the result is at most 2.
uint32 GamePlayer::QueueAIEventToAll(const String& handlerName, const float* numbers, uint32 numberCount, bool post)
{
    uint32 queued = 0;
    for (uint32 i = 0; pAIController && i < pAIController->GetInstanceCount(); ++i)
        queued += QueueAIEvent(i, handlerName, numbers, numberCount, post);
    return queued;
}

void GamePlayer::EnableRendering(bool enable) { iFlags = enable ? iFlags | kFlagRenderingEnabled : iFlags & ~kFlagRenderingEnabled; }

// Takes four floats, or null for the whole target, which is 0, 0, 1, 1. Values are copied without
// a range check.
void GamePlayer::SetViewport(const float* viewport)
{
    static constexpr float kWholeTarget[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float* source = viewport ? viewport : kWholeTarget;
    for (uint32 i = 0; i < 4; ++i)
        aViewport[i] = source[i];
}

void GamePlayer::SetRenderPriority(uint8 priority)
{
    if (priority == iRenderPriority)
        return;
    iRenderPriority = priority;
    RebuildGameLists();
}

void GamePlayer::SetDisplayIndex(uint8 index)
{
    if (index == iDisplayIndex)
        return;
    iDisplayIndex = index;
    RebuildGameLists();
}

// Creates the variable when it is missing, so even a read leaves an empty entry behind. Null means
// that adding it failed.
AIVariable* GamePlayer::GetEnvironmentVariable(const String& name)
{
    StringHashTable<AIVariable, kMemoryTagMisc>& variables = oEnvironment.oVariables;
    if (AIVariable* variable = variables.Get(name))
        return variable;
    return variables.AddEmpty(name) ? variables.Get(name) : nullptr;
}

AIVariable* GamePlayer::SetEnvironmentVariable(const String& name, const AIVariable& value)
{
    AIVariable* variable = GetEnvironmentVariable(name);
    if (variable)
        *variable = value;
    return variable;
}

// Asks the host to save or load a single variable of the current environment. False covers a user
// without a game, a missing callback and a refusal by the host.
bool GamePlayer::CallVariableCallback(bool save, const String& variableName)
{
    if (!pGame)
        return false;
    const HostCallback<Game::EnvironmentVariableCallback>& callback =
        save ? pGame->GetSaveEnvironmentVariableCallback() : pGame->GetLoadEnvironmentVariableCallback();
    return callback.pfnFunction && callback.pfnFunction(this, oEnvironment.sName, variableName, callback.pUserData);
}

// Anything but loading and saving lands on the delete result, so it must not be asked with the
// ready status.
int32& GamePlayer::EnvironmentResult(uint32 operation)
{
    if (operation == kEnvironmentLoading)
        return oEnvironment.iLoadResult;
    return operation == kEnvironmentSaving ? oEnvironment.iSaveResult : oEnvironment.iDeleteResult;
}

// The name is replaced before the operation is tried, so it stays changed even if the start is
// refused.
bool GamePlayer::LoadEnvironment(const String& name)
{
    oEnvironment.sName = name;
    return StartEnvironmentOperation(kEnvironmentLoading);
}

bool GamePlayer::DeleteEnvironment(const String& name)
{
    oEnvironment.sName = name;
    return StartEnvironmentOperation(kEnvironmentDeleting);
}

// Common path of load, save and delete. It is refused while any storage operation is pending,
// since that state is shared through `FileUtils` and not kept per user; a refusal leaves the
// status and results as they were.
bool GamePlayer::StartEnvironmentOperation(EnvironmentStatus operation)
{
    if (!pGame || FileUtils::IsStorageOperationPending())
        return false;
    const HostCallback<Game::EnvironmentCallback>& callback =
        operation == kEnvironmentLoading ? pGame->GetLoadEnvironmentCallback()
                                         : (operation == kEnvironmentSaving ? pGame->GetSaveEnvironmentCallback() : pGame->GetDeleteEnvironmentCallback());
    if (!callback.pfnFunction)
        return false;
    FileUtils::BeginStorageOperation();
    // The host may run scripts or drop the user from the game while it works.
    AddRef();
    const bool started = callback.pfnFunction(this, oEnvironment.sName, callback.pUserData);
    const int32 code = int32(FileUtils::GetStorageOperationResult());
    int32& result = EnvironmentResult(operation);
    // Ready is the outcome unless the host started the work and storage still reports it as
    // pending, in which case the status names the operation again.
    oEnvironment.iStatus = kEnvironmentReady;
    if (!started)
        result = code ? code : kResultError;
    else if (FileUtils::IsStorageOperationPending())
    {
        oEnvironment.iStatus = operation;
        result = kResultNone;
    }
    else
        // A save that the host finished is a success whatever code the storage layer left.
        result = operation == kEnvironmentSaving || !code ? kResultSuccess : code;
    // May destroy the user if the callback dropped the other references, so it follows the last
    // member access; the return value is a local.
    Release();
    return started;
}

// Does one step: while storage is pending it waits briefly and returns, so it has to be called
// repeatedly.
void GamePlayer::UpdateStorageOperation()
{
    if (oEnvironment.iStatus == kEnvironmentReady)
        return;
    if (FileUtils::IsStorageOperationPending())
    {
        FileUtils::StorageOperationWait(1);
        return;
    }
    const int32 code = int32(FileUtils::GetStorageOperationResult());
    EnvironmentResult(oEnvironment.iStatus) = code ? code : kResultError;
    // Reset after the result is written, because the status decides which result the line above
    // writes to.
    oEnvironment.iStatus = kEnvironmentReady;
}

// Moves the recorded sound to the end of `buffer`. When nothing was taken, `channels` and `rate`
// keep the caller's values.
bool GamePlayer::TakeRecordedAudio(Buffer& buffer, uint8& channels, uint16& rate)
{
    SNDDevice* sound = Kernel::GetInstance()->GetSNDDevice();
    if (!sound || !sound->IsMicrophoneDiffusing())
        return false;
    // Held from the first read to the clear, so sound recorded in between cannot be wiped before
    // it was copied.
    sound->LockMicrophoneBuffer();
    const Buffer& pending = sound->GetMicrophoneBuffer();
    const bool taken = pending.GetDataSize() && buffer.AddData(pending.GetDataSize(), pending.GetData());
    if (taken)
    {
        channels = uint8(sound->GetMicrophoneChannelCount());
        rate = uint16(sound->GetMicrophoneRate());
    }
    // Cleared in either case, so sound that could not be appended is dropped and does not pile up.
    sound->ClearMicrophoneBuffer();
    sound->UnlockMicrophoneBuffer();
    return taken;
}

// The changed flag is raised here and in the two methods below just when the list really differs,
// so emptying an empty list goes unnoticed.
void GamePlayer::EmptyDiffusionList()
{
    if (!aDiffusionList.GetCount())
        return;
    aDiffusionList.RemoveAll(false);
    iFlags |= kFlagDiffusionListChanged;
}

// True means the user is in the list afterwards, whether it was added now or before; a user is not
// entered twice. False means the list could not grow.
bool GamePlayer::AddUserToDiffusionList(uint32 userID)
{
    if (aDiffusionList.Find(userID) != kNotFound)
        return true;
    if (aDiffusionList.Add(userID) == kNotFound)
        return false;
    iFlags |= kFlagDiffusionListChanged;
    return true;
}

void GamePlayer::RemoveUserFromDiffusionList(uint32 userID)
{
    const uint32 index = aDiffusionList.Find(userID);
    if (index == kNotFound)
        return;
    aDiffusionList.RemoveAt(index);
    iFlags |= kFlagDiffusionListChanged;
}
}
