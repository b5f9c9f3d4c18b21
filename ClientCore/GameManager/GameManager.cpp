/*
 * Ties a running game to the network. The game's callbacks are plain functions that get the
 * manager as their user data and forward to its methods. User changes reported on other threads
 * are queued under `oLock`, and `Update` drains them on the main thread in a fixed order:
 * configurations, user changes, ID requests, audio, then the environment document. `SetGame` moves
 * the manager from one game to the next, so it takes its callbacks out of the old game and clears
 * what was queued for it before the new one starts.
 */
#include "ClientCore/GameManager/GameManager.h"

#include "ClientCore/GameManager/NetworkConfigCallback.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
// What `Game::CreatePlayer` takes for "no object yet".
constexpr uint32 kNoRuntimeObject = 0x80000000u;

// The pointer must have been stored as a `GameManager*`, as `InstallCallbacks` does, since a cast
// from `void*` cannot adjust for a base class. It is null once the callbacks are removed, so each
// function here checks it.
GameManager* Manager(void* userData) { return static_cast<GameManager*>(userData); }

bool OnSaveEnvironment(GamePlayer* user, const String& name, void* data)
{
    return Manager(data) && Manager(data)->SavePlayerEnvironment(user, name);
}

bool OnLoadEnvironment(GamePlayer* user, const String& name, void* data)
{
    return Manager(data) && Manager(data)->LoadPlayerEnvironment(user, name);
}

bool OnDeleteEnvironment(GamePlayer*, const String& name, void* data) { return Manager(data) && Manager(data)->DeleteLocalEnvironment(name); }

bool OnSaveEnvironmentVariable(GamePlayer* user, const String& name, const String& variable, void* data)
{
    return Manager(data) && Manager(data)->SavePlayerEnvironmentVariable(user, name, variable);
}

bool OnLoadEnvironmentVariable(GamePlayer* user, const String& name, const String& variable, void* data)
{
    return Manager(data) && Manager(data)->LoadPlayerEnvironmentVariable(user, name, variable);
}

bool OnSaveViewport(GamePlayer*, const String& fileName, Buffer& content, void* data)
{
    return Manager(data) && Manager(data)->SaveUserFile(fileName, content);
}

// True means the message has left for the network. Without a manager the answer is false, and the
// game delivers the message itself.
bool OnFilterMessage(const uint8* record, void* data) { return Manager(data) && Manager(data)->FilterMessage(record); }

void OnUserSceneChanged(GamePlayer* user, void* data)
{
    if (Manager(data))
        Manager(data)->OnUserSceneChanged(user);
}

void OnUserDestroyed(GamePlayer* user, void* data)
{
    if (Manager(data))
        Manager(data)->OnUserDestroyed(user);
}
}

GameManager::~GameManager()
{
    // An answer still on its way would reach a manager that is gone.
    if (pTransfers)
        pTransfers->CancelRequestsFor(this);
    if (pNetworkManager)
    {
        pNetworkManager->SetGameManager(nullptr);
        pNetworkManager->SetGameLink(nullptr);
    }
    if (!pGame)
        return;
    // The callbacks go before the distant users do, so that destroying those users does not call
    // back into a manager that is being destroyed.
    InstallCallbacks(pGame, false);
    RemoveDistantUsers();
}

void GameManager::SetNetworkManager(NetworkManager* networkManager)
{
    pNetworkManager = networkManager;
    // Replaces whatever `SetTransfers` set before, so a separate transfers object has to be set
    // after this call.
    pTransfers = networkManager;
    if (networkManager)
        networkManager->SetGameLink(this);
}

CacheTransfers::Callbacks GameManager::OwnCallbacks(bool answered) const
{
    CacheTransfers::Callbacks callbacks;
    // This address is the mark by which the destructor cancels the requests, so it has to be the
    // same `this`. The cast is needed only because the method is const.
    callbacks.pDataUser1 = const_cast<GameManager*>(this);
    if (answered)
    {
        // Answers are network configuration documents.
        callbacks.pfnData = &NetworkConfigCallback;
        callbacks.pDataUser2 = pNetworkManager;
    }
    return callbacks;
}

void GameManager::InstallCallbacks(Game* game, bool install)
{
    // Removing clears both the function and its user data, so the game keeps no pointer to this
    // manager.
    void* self = install ? this : nullptr;
    // The last two functions are named in full because inside this class their short names would
    // find the methods of the same name.
    game->SetSaveEnvironmentCallback(install ? &OnSaveEnvironment : nullptr, self)
        ->SetLoadEnvironmentCallback(install ? &OnLoadEnvironment : nullptr, self)
        ->SetDeleteEnvironmentCallback(install ? &OnDeleteEnvironment : nullptr, self)
        ->SetSaveEnvironmentVariableCallback(install ? &OnSaveEnvironmentVariable : nullptr, self)
        ->SetLoadEnvironmentVariableCallback(install ? &OnLoadEnvironmentVariable : nullptr, self)
        ->SetSaveViewportCallback(install ? &OnSaveViewport : nullptr, self)
        ->SetUserSceneChangedCallback(install ? &::Quorin::ClientCore::OnUserSceneChanged : nullptr, self)
        ->SetUserDestroyedCallback(install ? &::Quorin::ClientCore::OnUserDestroyed : nullptr, self);
    if (MessageManager* messages = game->GetMessageManager())
        messages->SetFilterCallback(install ? &OnFilterMessage : nullptr, self);
}

void GameManager::SetGame(Game* game, const String&)
{
    {
        // Requests of the network thread were for the game that goes.
        MutexLock lock(oLock);
        aUserRequests.RemoveAll();
        aConfigurations.RemoveAll();
        bConfigurationFailed = false;
    }
    // A failure seen for the old game must not be reported to whoever waits for the new one's
    // document.
    bConfigurationFailureSeen = false;
    if (pGame && pGame != game)
        InstallCallbacks(pGame, false);
    pGame = game;
    // These IDs belong to users of the old game.
    aPendingUserIDs.RemoveAll();
    // A new game (or none) starts with no peer.
    if (KXBINConnectionManager* protocol = pNetworkManager ? pNetworkManager->GetKXBINConnectionManager() : nullptr)
        protocol->Disconnect();
    if (!game)
    {
        iGameIdentifier = 0;
        sGameIdentifier.Empty();
        return;
    }
    const String& name = game->GetName();
    iGameIdentifier = Game::GetStorageIdentifier(game->GetGameIdentifier(), name);
    // Padded to eight hex digits, so 0x1A2B gives the folder name "00001a2b".
    sGameIdentifier.Format("%.8x", iGameIdentifier);
    // Each game saves in a folder of its own: no game reads, replaces or deletes another's files.
    sSavesFolder = Kernel::GetInstance()->GetRootPath();
    sSavesFolder += "Saves/";
    sSavesFolder += sGameIdentifier;
    // The path has changed, so the folder is created when a save or load next needs it.
    bSavesFolderReady = false;
    // Installed before `Start`, so that saves, loads and user changes made while the game starts
    // already arrive here.
    InstallCallbacks(game, true);
    // A game that runs already hears that it ends before it starts again.
    game->ApplicationWillQuit();
    // A failed start is only logged: the game stays set and its callbacks stay installed.
    if (!game->Start())
        Log::ErrorF(LogCategory::kApplication, "Cannot start %s", name.GetBuffer());
}

// Also works without a network or a game, since each step checks for what it needs.
void GameManager::Reset(bool notifyNetwork)
{
    if (pNetworkManager)
        pNetworkManager->Reset(notifyNetwork);
    RemoveDistantUsers();
    if (FileManager* files = Kernel::GetInstance()->GetFileManager())
        files->RemoveAllPakFiles();
}

bool GameManager::LoadEnvironment(const String& url)
{
    bConfigurationFailureSeen = false;
    if (url.IsEmpty())
        return false;
    if (url.FindFirst("file:/") == kNotFound)
    {
        if (!pTransfers || !pNetworkManager)
        {
            Log::WarningF(LogCategory::kEnvironment, "Cannot load the environment %s: no network", url.GetBuffer());
            return false;
        }
        String resolved;
        pNetworkManager->ResolveURL(resolved, String(), url);
        // A refused request has logged why and told the configuration reader already.
        return pTransfers->CreateGetRequest(resolved, String(), OwnCallbacks(true));
    }
    String path(url);
    FileUtils::NormalizeFileURL(path);
    Buffer bytes;
    if (!FileUtils::ReadFileToBuffer(FileUtils::kLocationDefault, path, bytes))
    {
        Log::WarningF(LogCategory::kEnvironment, "Cannot read the environment %s", url.GetBuffer());
        return false;
    }
    // The mask keeps the signed size from turning negative; sizes below 2 GiB pass unchanged.
    const int32 size = int32(bytes.GetDataSize() & 0x7FFFFFFF);
    // A local file goes through the same reader as a fetched answer, handed over in one piece. A
    // result other than 0 means that it was refused.
    if (NetworkConfigCallback(bytes.GetData(), size, uint32(size), true, String(), nullptr, pNetworkManager) != 0)
        return false;
    // Applied now rather than at the next `Update`, so the document's servers and users are in
    // place when this returns.
    ApplyNetworkConfigurations();
    return true;
}

void GameManager::Update()
{
    if (!pGame)
        return;
    // A configuration may rename the main user: its request is carried out before the environment
    // document addresses users by ID.
    ApplyNetworkConfigurations();
    ApplyUserRequests();
    RequestUserIDs();
    SendAudioStreams();
    if (oDocument.IsEmpty())
        return;
    const XMLNode* root = oDocument.GetRootElement();
    // The "VE" element may be the root itself or a child of the root.
    if (root && root->GetName() != "VE")
        root = root->GetFirstChild("VE");
    MessageParser::ReadEnvironmentXML(root, pGame);
    // Cleared even when no "VE" element was found, so a document is handled once and not again
    // each frame.
    oDocument.Clear();
}

// The meaning of the two numbers depends on the kind: user and scene for an add, old and new ID
// for a change, while a removal uses only the first.
void GameManager::AddRemoteUser(uint32 userID, uint32 sceneID) { QueueOrApply({UserRequest::kAdd, userID, sceneID}); }

void GameManager::RemoveUser(uint32 userID) { QueueOrApply({UserRequest::kRemove, userID, 0}); }

void GameManager::ChangeUserID(uint32 oldID, uint32 newID) { QueueOrApply({UserRequest::kChangeID, oldID, newID}); }

void GameManager::QueueOrApply(const UserRequest& request)
{
    // Without a game there is nothing to apply a request to, so it is queued even on the main
    // thread, and `SetGame` empties that queue before a game starts.
    if (pGame && KXBINConnectionManager::IsMainThread())
    {
        ApplyUserRequest(request);
        return;
    }
    MutexLock lock(oLock);
    aUserRequests.Add(request);
}

void GameManager::ApplyUserRequests()
{
    Array<UserRequest, kMemoryTagNone> requests;
    {
        MutexLock lock(oLock);
        if (!aUserRequests.GetCount())
            return;
        // The requests are copied under the lock and applied after its release, so the game and
        // network code they run does not hold up the other threads. A request queued meanwhile
        // waits for the next call.
        requests.Copy(aUserRequests);
        aUserRequests.RemoveAll();
    }
    for (uint32 i = 0; i < requests.GetCount(); ++i)
        ApplyUserRequest(requests[i]);
}

void GameManager::ApplyUserRequest(const UserRequest& request)
{
    // Needs a game: `QueueOrApply` tests for one and `Update` returns early without one. The user
    // may be null here, which each case handles.
    GamePlayer* user = pGame->GetPlayer(request.iFirst);
    KXBINConnectionManager* protocol = pNetworkManager ? pNetworkManager->GetKXBINConnectionManager() : nullptr;
    switch (request.eKind)
    {
    case UserRequest::kAdd:
        // Only a user created here is marked as distant. If the ID already belongs to a local
        // user, the request changes nothing, not even the scene.
        if (!user && (user = pGame->CreatePlayer(request.iFirst, kNoRuntimeObject, kNoRuntimeObject)) != nullptr)
            user->SetLocal(false);
        if (user && !user->IsLocal())
            user->SetSceneID(request.iSecond);
        break;
    case UserRequest::kRemove:
        if (user && !user->IsLocal())
            pGame->DestroyPlayer(request.iFirst);
        else if (user && protocol)
            if (KXBINRequest* connection = protocol->GetUserConnection(request.iFirst))
                connection->SendControlMessage(KXBINFrame::kCodeLeave, request.iFirst, 0, false);
        break;
    case UserRequest::kChangeID:
        // A peer's reply may name a user that is already here: this engine's user keeps its ID.
        if (request.iFirst != request.iSecond && pGame->GetPlayer(request.iSecond))
        {
            Log::WarningF(LogCategory::kNetwork, "KXBIN user ID %u for user %u refused: user %u is already in the game", request.iSecond,
                          request.iFirst, request.iSecond);
            break;
        }
        // The old id's connection record goes with the old id.
        if (protocol)
            protocol->RemoveUser(request.iFirst);
        // Equal IDs mean that the user keeps the one it has: nothing is renamed, but the ID below
        // no longer counts as pending.
        if (request.iFirst != request.iSecond && pGame->ChangeUserID(request.iFirst, request.iSecond))
            bSavesFolderReady = false;
        if (const uint32 pending = aPendingUserIDs.Find(request.iFirst); pending != kNotFound)
            aPendingUserIDs.RemoveAt(pending);
        break;
    }
}

void GameManager::RemoveDistantUsers()
{
    if (!pGame)
        return;
    // Runs backwards, so that removing a player does not shift those still to be visited. With
    // three players it visits 2, 1 and 0, and the test before the decrement ends the unsigned
    // loop.
    for (uint32 i = pGame->GetPlayerCount(); i-- > 0;)
        if (GamePlayer* user = pGame->GetPlayerAt(i); user && !user->IsLocal())
            pGame->DestroyPlayer(user->GetID());
}
}
