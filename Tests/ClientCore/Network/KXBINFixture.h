#pragma once

#include "ClientCore/GameManager/GameManager.h"
#include "ClientCore/Network/KXBIN/KXBINConnectionManager.h"
#include "ClientCore/Network/KXBIN/KXBINFrame.h"
#include "ClientCore/Network/KXBIN/KXBINRequest.h"
#include "ClientCore/Network/NetworkManager.h"
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"
#include "Tests/Support/GameTestSupport.h"
#include "Tests/Support/TempFolder.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace Quorin::Testing
{
using namespace ClientCore;
// A started game whose main user records "onHello" and "onReply", with the client's network and
// game managers around it as the client engine has them, run frame by frame.
class KXBINTest : public EngineCore::Testing::GameTest
{
protected:
    void SetUp() override
    {
        GameTest::SetUp();
        pGame = NewGameWithUserAI({"onHello", "onReply"});
        ASSERT_NE(pGame, nullptr);
        pKernel->SetRootPath(oFolder.Path().c_str());
        oNetwork.Initialize(pKernel, &oManager);
        oNetwork.SetTimeout(1);
        oManager.SetNetworkManager(&oNetwork);
        oManager.SetGame(pGame, "");
    }
    void TearDown() override
    {
        oManager.SetGame(nullptr, "");
        GameTest::TearDown();
    }

    // One client frame: the network, the game manager, then the game.
    void Frame()
    {
        oNetwork.Update();
        oManager.Update();
        pKernel->Update();
    }
    // Frames (a millisecond apart) until `done`, for at most `seconds`.
    bool RunUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            Frame();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    KXBINConnectionManager& Protocol() { return *oNetwork.GetKXBINConnectionManager(); }
    EngineCore::Kernel::NetworkInfos& KernelInfos() { return *pKernel->GetNetworkInfos(); }
    static uint32 Key(const std::string& text) { return EngineCore::Crc32::Compute(uint32(text.size()), text.data(), 0); }
    uint32 MainUser() const { return pGame->GetMainUserID(); }
    // The first user of the game that is not local, 0 when none.
    uint32 RemoteUser() const
    {
        for (uint32 i = 0; i < pGame->GetPlayerCount(); ++i)
            if (const EngineCore::GamePlayer* user = pGame->GetPlayerAt(i); user && !user->IsLocal())
                return user->GetID();
        return 0;
    }

    // What a script's "network.setCurrentServer" and "server.setCurrentSession" leave in the kernel.
    void SelectServer(const std::string& name)
    {
        const uint32 key = name.empty() ? 0 : Key(name);
        KernelInfos().iCurrentServerID = key;
        if (key && !KernelInfos().oServers.Contains(key))
        {
            KernelInfos().oServers.AddEmpty(key);
            KernelInfos().oServers.Get(key)->sName = name.c_str();
        }
        KernelInfos().iCurrentServerState = 1;
    }
    void SelectSession(const std::string& name)
    {
        const uint32 key = name.empty() ? 0 : Key(name);
        KernelInfos().iCurrentSessionID = key;
        KernelInfos().iCurrentSessionState = 1;
        EngineCore::Kernel::ServerInfos* server = KernelInfos().oServers.Get(KernelInfos().iCurrentServerID);
        if (!key)
            KernelInfos().iCurrentServerState = 1;
        else if (server && !server->oSessions.Contains(key))
        {
            server->oSessions.AddEmpty(key);
            server->oSessions.Get(key)->sName = name.c_str();
        }
    }
    // What "server.getSessionUserCountAt" reads for the session of that name on the selected server.
    uint32 SessionUserCount(const std::string& name)
    {
        const EngineCore::Kernel::ServerInfos* server = KernelInfos().oServers.Get(KernelInfos().iCurrentServerID);
        const EngineCore::Kernel::SessionInfos* session = server ? server->oSessions.Get(Key(name)) : nullptr;
        return session ? session->iUserCount : 0;
    }
    // What "user.sendEvent" does: an event with one number for a user's "UserAI"; with the scene
    // event kind, what "scene.sendEventToAllUsers" does for the scene of that id.
    void SendEvent(uint32 target, const char* event, float number, uint8 kind = EngineCore::MessageManager::kKindUserEvent)
    {
        EngineCore::MessageManager* messages = pGame->GetMessageManager();
        messages->PushMessageArgumentString(event);
        messages->PushMessageArgumentNumber(number);
        messages->SendAIMessage(target, EngineCore::String("UserAI"), kind);
    }
    // What "scene.sendEventToAllUsers" does: the scene-wide message for the other peers' users, and
    // an event of its own for each local user in the scene.
    void SendEventToAllUsers(const EngineCore::Scene& scene, const char* event, float number)
    {
        SendEvent(scene.GetID(), event, number, EngineCore::MessageManager::kKindSceneEvent);
        for (const EngineCore::GamePlayer* user : pGame->GetLocalPlayers())
            if (scene.HasUser(user->GetID()))
                SendEvent(user->GetID(), event, number);
    }
    // The main user moved into a new scene; the first such scene has the same id in every engine.
    EngineCore::Scene& MainUserInNewScene()
    {
        EngineCore::Scene* scene = NewScene("Meeting");
        pGame->GetPlayer(MainUser())->SetScene(scene);
        return *scene;
    }
    size_t HeardCount(const std::string& line)
    {
        size_t count = 0;
        for (const std::string& heard : EngineCore::Testing::Heard::Lines())
            count += heard == line;
        return count;
    }
    bool Heard(const std::string& line)
    {
        for (const std::string& heard : EngineCore::Testing::Heard::Lines())
            if (heard == line)
                return true;
        return false;
    }

    Quorin::Testing::TempFolder oFolder;
    NetworkManager oNetwork;
    GameManager oManager;
    EngineCore::Game* pGame = nullptr;
};

// Test bytes as text, made into the engine's buffers where it reads them.
inline EngineCore::Buffer& ToBuffer(EngineCore::Buffer& buffer, const std::string& bytes)
{
    buffer.SetDataSize(0);
    buffer.AddData(uint32(bytes.size()), bytes.data());
    return buffer;
}
inline std::string Bytes(const EngineCore::Buffer& buffer) { return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetDataSize()); }

// The smallest AI message record: no model name, no argument.
inline std::string Record(uint8 kind, uint32 target)
{
    const char bytes[12] = {10, 0, char(kind), char(target), char(target >> 8), char(target >> 16), char(target >> 24), 0, 0, 0, 0, 0};
    return std::string(bytes, sizeof bytes);
}

// A little-endian u32 as the frames carry it.
inline std::string U32(uint32 value) { return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)}; }

// A user event for "UserAI" with its name and one number, as the message queue lays it out.
inline std::string EventRecord(uint32 user, const std::string& event, float number)
{
    uint32 bits;
    std::memcpy(&bits, &number, 4);
    const std::string body = std::string(1, char(0x11)) + U32(user) + U32(7) + std::string("UserAI\0", 7) + std::string(1, char(2)) +
                             std::string(1, char(9)) + U32(uint32(event.size() + 1)) + event + std::string(1, '\0') + std::string(1, char(8)) + U32(bits);
    return std::string{char(body.size()), char(body.size() >> 8)} + body;
}

// The same as a scene's event: its kind 0x22, its target the scene.
inline std::string SceneEventRecord(uint32 scene, const std::string& event, float number)
{
    std::string record = EventRecord(scene, event, number);
    record[2] = char(0x22);
    return record;
}

inline std::string FrameBytes(uint8 type, uint32 user, uint32 target, const std::string& payload, const char* tag = KXBINFrame::kClientTag)
{
    EngineCore::Buffer frame;
    KXBINFrame::AppendHeader(frame, tag, type, uint32(payload.size()), user, target);
    return Bytes(frame) + payload;
}

}
