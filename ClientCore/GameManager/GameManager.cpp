#include "ClientCore/GameManager/GameManager.h"

#include "ClientCore/GameManager/NetworkConfigCallback.h"
#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "EngineCore/LowLevel/Foundation/Log.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr uint32 kLogCategoryEnvironment = 102;
constexpr uint32 kLogCategoryApplication = 113;
// What `Game::CreatePlayer` takes for "no object yet".
constexpr uint32 kNoRuntimeObject = 0x80000000u;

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
}

GameManager::~GameManager()
{
    // An answer still on its way would reach a manager that is gone.
    if (pTransfers)
        pTransfers->CancelRequestsFor(this);
    if (pNetworkManager)
        pNetworkManager->SetGameManager(nullptr);
    if (!pGame)
        return;
    InstallCallbacks(pGame, false);
    RemoveDistantUsers();
}

void GameManager::SetNetworkManager(NetworkManager* networkManager)
{
    pNetworkManager = networkManager;
    pTransfers = networkManager;
}

CacheTransfers::Callbacks GameManager::OwnCallbacks(bool answered) const
{
    CacheTransfers::Callbacks callbacks;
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
    void* self = install ? this : nullptr;
    game->SetSaveEnvironmentCallback(install ? &OnSaveEnvironment : nullptr, self)
        ->SetLoadEnvironmentCallback(install ? &OnLoadEnvironment : nullptr, self)
        ->SetDeleteEnvironmentCallback(install ? &OnDeleteEnvironment : nullptr, self)
        ->SetSaveEnvironmentVariableCallback(install ? &OnSaveEnvironmentVariable : nullptr, self)
        ->SetLoadEnvironmentVariableCallback(install ? &OnLoadEnvironmentVariable : nullptr, self)
        ->SetSaveViewportCallback(install ? &OnSaveViewport : nullptr, self);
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
    bConfigurationFailureSeen = false;
    if (pGame && pGame != game)
        InstallCallbacks(pGame, false);
    pGame = game;
    if (!game)
    {
        iGameIdentifier = 0;
        sGameIdentifier.Empty();
        return;
    }
    const String& name = game->GetName();
    iGameIdentifier = game->GetGameIdentifier() ? game->GetGameIdentifier()
                                                : Crc32::Compute(name.GetCharCount(), name.GetBuffer(), 0) ^ kGameIdentifierMask;
    sGameIdentifier.Format("%.8x", iGameIdentifier);
    // Each game saves in a folder of its own: no game reads, replaces or deletes another's files.
    sSavesFolder = Kernel::GetInstance()->GetRootPath();
    sSavesFolder += "Saves/";
    sSavesFolder += sGameIdentifier;
    bSavesFolderReady = false;
    InstallCallbacks(game, true);
    // A game that runs already hears that it ends before it starts again.
    game->ApplicationWillQuit();
    if (!game->Start())
        Log::ErrorF(kLogCategoryApplication, "Cannot start %s", name.GetBuffer());
}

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
            Log::WarningF(kLogCategoryEnvironment, "Cannot load the environment %s: no network", url.GetBuffer());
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
        Log::WarningF(kLogCategoryEnvironment, "Cannot read the environment %s", url.GetBuffer());
        return false;
    }
    const int32 size = int32(bytes.GetDataSize() & 0x7FFFFFFF);
    if (NetworkConfigCallback(bytes.GetData(), size, uint32(size), true, String(), nullptr, pNetworkManager) != 0)
        return false;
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
    if (oDocument.IsEmpty())
        return;
    const XMLNode* root = oDocument.GetRootElement();
    if (root && root->GetName() != "VE")
        root = root->GetFirstChild("VE");
    MessageParser::ReadEnvironmentXML(root, pGame);
    oDocument.Clear();
}

void GameManager::AddRemoteUser(uint32 userID, uint32 sceneID)
{
    MutexLock lock(oLock);
    aUserRequests.Add({UserRequest::kAdd, userID, sceneID});
}

void GameManager::RemoveUser(uint32 userID)
{
    MutexLock lock(oLock);
    aUserRequests.Add({UserRequest::kRemove, userID, 0});
}

void GameManager::ChangeUserID(uint32 oldID, uint32 newID)
{
    MutexLock lock(oLock);
    aUserRequests.Add({UserRequest::kChangeID, oldID, newID});
}

void GameManager::ApplyUserRequests()
{
    Array<UserRequest, kMemoryTagNone> requests;
    {
        MutexLock lock(oLock);
        if (!aUserRequests.GetCount())
            return;
        requests.Copy(aUserRequests);
        aUserRequests.RemoveAll();
    }
    for (uint32 i = 0; i < requests.GetCount(); ++i)
    {
        const UserRequest& request = requests[i];
        GamePlayer* user = pGame->GetPlayer(request.iFirst);
        switch (request.eKind)
        {
        case UserRequest::kAdd:
            if (!user && (user = pGame->CreatePlayer(request.iFirst, kNoRuntimeObject, kNoRuntimeObject)) != nullptr)
                user->SetLocal(false);
            if (user && !user->IsLocal())
                user->SetSceneID(request.iSecond);
            break;
        case UserRequest::kRemove:
            // A local user stays: only its peers hear that it left, which needs the binary protocol.
            if (user && !user->IsLocal())
                pGame->DestroyPlayer(request.iFirst);
            break;
        case UserRequest::kChangeID:
            if (request.iFirst != request.iSecond && pGame->ChangeUserID(request.iFirst, request.iSecond))
                bSavesFolderReady = false;
            break;
        }
    }
}

void GameManager::RemoveDistantUsers()
{
    if (!pGame)
        return;
    for (uint32 i = pGame->GetPlayerCount(); i-- > 0;)
        if (GamePlayer* user = pGame->GetPlayerAt(i); user && !user->IsLocal())
            pGame->DestroyPlayer(user->GetID());
}
}
