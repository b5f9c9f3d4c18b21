#include "ClientCore/GameManager/GameManager.h"

#include "ClientCore/Messaging/MessageParser.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FileManager.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Quorin::ClientCore
{
using namespace EngineCore;

namespace
{
constexpr uint32 kLogCategoryEnvironment = 102;
constexpr uint32 kLogCategoryApplication = 113;
}

GameManager::~GameManager()
{
    if (pNetworkManager)
        pNetworkManager->SetGameManager(nullptr);
}

void GameManager::SetGame(Game* game, const String& packURL)
{
    (void)packURL;
    pGame = game;
    if (!game)
        return;
    // A game that runs already hears that it ends before it starts again.
    game->ApplicationWillQuit();
    if (!game->Start())
        Log::ErrorF(kLogCategoryApplication, "Cannot start %s", game->GetName().GetBuffer());
}

void GameManager::Reset(bool notifyNetwork)
{
    if (pNetworkManager)
        pNetworkManager->Reset(notifyNetwork);
    if (FileManager* files = Kernel::GetInstance()->GetFileManager())
        files->RemoveAllPakFiles();
}

bool GameManager::LoadEnvironment(const String& url)
{
    if (url.IsEmpty())
        return false;
    if (url.FindFirst("file:/") == kNotFound)
    {
        Log::WarningF(kLogCategoryEnvironment, "Cannot load the environment %s: no network", url.GetBuffer());
        return false;
    }
    String path(url);
    FileUtils::NormalizeFileURL(path);
    Buffer bytes;
    if (!FileUtils::ReadFileToBuffer(FileUtils::kLocationDefault, path, bytes) || !bytes.AddData(1, ""))
    {
        Log::WarningF(kLogCategoryEnvironment, "Cannot read the environment %s", url.GetBuffer());
        return false;
    }
    return MessageParser::ParseXML(oDocument, reinterpret_cast<const char*>(bytes.GetData()));
}

void GameManager::Update()
{
    if (!pGame || oDocument.IsEmpty())
        return;
    const XMLNode* root = oDocument.GetFirstChild();
    MessageParser::ReadEnvironmentXML(root ? root->GetFirstChild("VE") : nullptr, pGame);
    oDocument.Clear();
}
}
