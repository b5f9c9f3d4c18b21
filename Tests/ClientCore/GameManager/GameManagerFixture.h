#pragma once

#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/Network/HTTPTransfers.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "Tests/EngineCore/HighLevel/Game/GameTestSupport.h"
#include "Tests/Support/TempFolder.h"

#include <string>
#include <vector>

namespace Quorin::ClientCore::Testing
{
// The server side of HTTP, scripted: every request is recorded, and a test answers it by calling
// its data callback the way the transfer thread would.
class ScriptedTransfers : public HTTPTransfers
{
public:
    struct Request
    {
        std::string sKind;
        std::string sURL;
        std::string sCookie;
        std::string sBody;
        std::string sFileName;
        Callbacks oCallbacks;
    };

    bool CreateGetRequest(const EngineCore::String& url, const EngineCore::String& cookie, const Callbacks& callbacks) override
    {
        aRequests.push_back({"GET", url.GetBuffer(), cookie.GetBuffer(), "", "", callbacks});
        return true;
    }
    bool CreatePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::Buffer& body,
                           const Callbacks& callbacks) override
    {
        aRequests.push_back({"POST", url.GetBuffer(), cookie.GetBuffer(), Text(body), "", callbacks});
        return true;
    }
    bool CreateFilePostRequest(const EngineCore::String& url, const EngineCore::String& cookie, const EngineCore::Buffer& content,
                               const EngineCore::String& fileName, const Callbacks& callbacks) override
    {
        aRequests.push_back({"FILE", url.GetBuffer(), cookie.GetBuffer(), Text(content), fileName.GetBuffer(), callbacks});
        return true;
    }

    // Answers a request with a whole body in one final chunk; the callback's answer.
    static int32 Answer(const Request& request, const std::string& body)
    {
        const Callbacks& c = request.oCallbacks;
        return c.pfnData(reinterpret_cast<const uint8*>(body.data()), int32(body.size()), uint32(body.size()), true, "", c.pDataUser1,
                         c.pDataUser2);
    }

    std::vector<Request> aRequests;

private:
    static std::string Text(const EngineCore::Buffer& buffer)
    {
        return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize());
    }
};

// A started game whose manager keeps its saves in a fresh folder, with a network manager whose
// HTTP side is scripted.
class GameManagerTest : public EngineCore::Testing::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        pGame = NewGame();
        ASSERT_NE(pGame, nullptr);
        // After the game is read: its file is served by a name without this folder.
        pKernel->SetRootPath(oFolder.Path().c_str());
        oNetwork.Initialize(pKernel, &oManager);
        oNetwork.SetTransfers(&oTransfers);
        oManager.SetNetworkManager(&oNetwork);
        oManager.SetGame(pGame, "");
        pUser = pGame->GetPlayer(pGame->GetMainUserID());
        ASSERT_NE(pUser, nullptr);
    }
    void TearDown() override
    {
        oManager.SetGame(nullptr, "");
        GameTest::TearDown();
    }

    std::string SavePath(const std::string& name) const { return oFolder / ("Saves/" + name); }

    Quorin::Testing::TempFolder oFolder;
    ScriptedTransfers oTransfers;
    NetworkManager oNetwork;
    GameManager oManager;
    EngineCore::Game* pGame = nullptr;
    EngineCore::GamePlayer* pUser = nullptr;
};
}
