// The network, server and session packages on the kernel's network information, with the kernel's
// network callbacks played by the test.
#include "EngineCore/HighLevel/AI/MessageManager.h"
#include "EngineCore/HighLevel/AI/MessageRecord.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Network.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Server.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Session.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelNetworkInfos.h"
#include "EngineCore/LowLevel/Foundation/Crc32.h"

#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/ScriptPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;

// The CRC-32 of the text without its terminator, starting from 0. The tests use it to predict the
// keys under which the packages file servers and sessions by name, so it must agree with the way
// those are computed.
uint32 Key(const char* text) { return Crc32::Compute(uint32(std::strlen(text)), text, 0); }

// What the kernel's network callbacks were asked, in order.
std::vector<std::string>& Asked()
{
    // One list for the whole process, because the callbacks are lambdas without captures and can
    // reach nothing that belongs to the fixture. It outlives each test, which is why SetUp clears
    // it.
    static std::vector<std::string> asked;
    return asked;
}

// Server and session handles hold keys: they read as "key" and the key in hexadecimal.
class NetworkPackageTest : public ScriptPackageTest
{
protected:
    explicit NetworkPackageTest(const ScriptAPIPackage& package) : ScriptPackageTest(package) {}
    void SetUp() override
    {
        ScriptPackageTest::SetUp();
        Asked().clear();
    }
    // Takes the callbacks, the network state and the current game back out of the kernel before
    // the base class tears down, so nothing a test put there stays behind.
    void TearDown() override
    {
        KernelHost& host = pKernel->GetHost();
        host.SetNetworkCreateServerCallback(nullptr, nullptr);
        host.SetNetworkSearchForServersCallback(nullptr, nullptr);
        host.SetNetworkAuthenticateCallback(nullptr, nullptr);
        host.SetNetworkDisconnectCallback(nullptr, nullptr);
        *Infos() = Kernel::NetworkInfos();
        pKernel->SetCurrentGame(nullptr);
        ScriptPackageTest::TearDown();
    }
    // The pointer of such a handle is a key in disguise and must not be dereferenced, so it is
    // printed as a number. The longest text is four characters, eight hexadecimal digits and the
    // terminator, 13 bytes of the 24.
    std::string NameOf(const void* pointer) const override
    {
        char text[24];
        std::snprintf(text, sizeof text, "key %x", unsigned(uintptr_t(pointer)));
        return text;
    }
    // Left to the tests to call rather than done in SetUp, since one of them first checks what
    // happens without callbacks.
    void InstallCallbacks()
    {
        KernelHost& host = pKernel->GetHost();
        // Just an address to hand over as user data; the callbacks ignore it. Being static, it
        // stays valid as long as the callbacks are installed.
        static int user;
        host.SetNetworkCreateServerCallback([](uint32 port, void*) { Asked().push_back("create " + std::to_string(port)); }, &user);
        host.SetNetworkSearchForServersCallback([](uint32 port, void*) { Asked().push_back("search " + std::to_string(port)); }, &user);
        host.SetNetworkAuthenticateCallback(
            [](const String& url, const String& login, const String& password, void*) {
                Asked().push_back(std::string("login ") + url.GetBuffer() + " " + login.GetBuffer() + " " + password.GetBuffer());
            },
            &user);
        host.SetNetworkDisconnectCallback([](void*) { Asked().push_back("disconnect"); }, &user);
    }
    // Points at the kernel's live record, not a copy: writing through it changes what the packages
    // read, and assigning a fresh NetworkInfos clears servers, selection and statuses at once.
    Kernel::NetworkInfos* Infos() { return pKernel->GetNetworkInfos(); }
    // The kernel knows `name` as the selected server, connected, with the sessions given.
    void Connected(const char* name, const std::vector<std::pair<const char*, uint32>>& sessions)
    {
        // Selection is by key, and state 2 is the value the server package names kStatusConnected.
        // The current session is left alone, so a test may set it before or after calling this.
        Infos()->iCurrentServerID = Key(name);
        Infos()->iCurrentServerState = 2;
        Infos()->oServers.AddEmpty(Key(name));
        // Entries are added empty and then filled in place through Get. The pointer is taken after
        // the server was added, and no other server is added while it is in use.
        Kernel::ServerInfos* server = Infos()->oServers.Get(Key(name));
        server->sName = name;
        for (const auto& [session, users] : sessions)
        {
            server->oSessions.AddEmpty(Key(session));
            server->oSessions.Get(Key(session))->sName = session;
            server->oSessions.Get(Key(session))->iUserCount = users;
        }
    }
    // Makes a handle without looking at the kernel: the key need not belong to a known server or
    // session, and the same key can be filed under another kind. The tests need both to build
    // handles that must be refused.
    QelX::AIVariable KeyHandle(const char* name, uint8 kind)
    {
        return Testing::Handle(oHandles.AddHandle(kind, reinterpret_cast<void*>(uintptr_t(Key(name)))));
    }
    // The expected text for a handle; its format has to stay the same as the one in NameOf.
    static std::string KeyText(const char* name)
    {
        char text[24];
        std::snprintf(text, sizeof text, "key %x", Key(name));
        return text;
    }
};

class AIScriptAPI_NetworkTest : public NetworkPackageTest
{
protected:
    AIScriptAPI_NetworkTest() : NetworkPackageTest(AIScriptAPI_Network::GetInstance()) {}
};

TEST_F(AIScriptAPI_NetworkTest, ListsFacesAndConstants)
{
    // Registration is checked by neighbours, so a package added or moved between these two names
    // breaks this line.
    ExpectRegisteredBetween("navigation", "object");
    EXPECT_EQ(rPackage.GetFunctionCount(), 8u);
    EXPECT_EQ(ExpectPublicRowsRegistered(), 8u);
    EXPECT_EQ(RunLua("network.kStatusAuthenticated, network.kStatusPending, network.kStatusNone, network.kStatusSearchFinished, "
                     "network.kDefaultServerPort, network.kBluetoothServerPort"),
              (Values{"2", "1", "0", "3", "5354", "0"}));
    // The retired function is kept in a list of its own, apart from the eight counted above.
    ASSERT_EQ(rPackage.GetDeprecatedFunctionCount(), 1u);
    EXPECT_STREQ(rPackage.GetDeprecatedFunctionAt(0)->pName, "authenticate");
    // Natives can reach the retired function only through this pointer; a later test calls it that
    // way.
    EXPECT_NE(rPackage.GetDeprecatedFunctionAt(0)->pNativeCallback, nullptr);
}

TEST_F(AIScriptAPI_NetworkTest, ServersAreSelectedByName)
{
    // Selecting an unknown name adds it to the list, so the count goes from 0 to 1. Index -1 reads
    // as the first entry: an empty text while there is none, the name once there is one. The
    // closing callback empties the network state, without which a repeated run would not start
    // from a count of 0.
    ExpectSequence({{"getServerCount", {}, {"0"}},
                    {"getServerNameAt", {Number(-1)}, {"''"}},
                    {"getCurrentServer", {}, {"nil"}},
                    {"setCurrentServer", {Text("game.example:7000")}, {}},
                    {"getServerCount", {}, {"1"}},
                    {"getServerNameAt", {Number(-1)}, {"'game.example:7000'"}},
                    {"getServerNameAt", {Number(1)}, {"''"}},
                    {"getCurrentServer", {}, {KeyText("game.example:7000")}},
                    // Selecting it again adds no entry; the empty name selects none, still pending.
                    {"setCurrentServer", {Text("game.example:7000")}, {}},
                    {"getServerCount", {}, {"1"}},
                    {"setCurrentServer", {Text("")}, {}},
                    {"getCurrentServer", {}, {"nil"}}},
                   [&] { *Infos() = Kernel::NetworkInfos(); });
    // Read from the state the last step left: selecting the empty name clears the key but sets the
    // status to pending, not to none.
    EXPECT_EQ(Infos()->iCurrentServerState, 1u);
    EXPECT_EQ(Infos()->iCurrentServerID, 0u);
}

TEST_F(AIScriptAPI_NetworkTest, OperationsReachTheKernelsCallbacks)
{
    LogRecorder log;
    // Without them, a warning and nothing else.
    EXPECT_EQ(RunLua("network.createServer ( 5354 )"), Values{});
    // Counted before the callbacks are installed, so the one warning belongs to the call just
    // made.
    EXPECT_EQ(log.CountBeginningWith("Networking system not available..."), 1u);
    InstallCallbacks();
    // Set to connected by hand so that the 0 read after the next call shows that createServer
    // resets the server status. The network's own status is separate and turns to pending.
    Infos()->iCurrentServerState = 2;
    RunLua("network.createServer ( 5354 )");
    EXPECT_EQ(Infos()->iCurrentServerState, 0u);
    EXPECT_EQ(RunLua("network.getStatus ( )"), Values{"1"});
    RunNative("searchForServers", {Number(6000)});
    // Has to come before the Lua call of authenticate, which is among the retired functions this
    // binds.
    BindDeprecatedFunctions();
    RunLua("network.authenticate ( 'http://auth.example/login', 'me', 'secret' )");
    // The retired login is a plug-in's too; a number reads as its text.
    EXPECT_EQ(RunNative("authenticate", {Text("http://auth.example/native"), Text("you"), Number(1234)}), Values{});
    RunNative("disconnect", {});
    EXPECT_EQ(RunNative("getStatus", {}), Values{"0"});
    // The whole list is compared, so order and number count too. There is one "create" although
    // createServer was called twice: the call without callbacks left no trace here. The number
    // 1234 arrives as the text "1234".
    EXPECT_EQ(Asked(), (Values{"create 5354", "search 6000", "login http://auth.example/login me secret",
                               "login http://auth.example/native you 1234", "disconnect"}));
}

class AIScriptAPI_ServerTest : public NetworkPackageTest
{
protected:
    AIScriptAPI_ServerTest() : NetworkPackageTest(AIScriptAPI_Server::GetInstance()) {}
};

TEST_F(AIScriptAPI_ServerTest, ListsFacesAndConstants)
{
    ExpectRegisteredBetween("sensor", "session");
    EXPECT_EQ(rPackage.GetFunctionCount(), 9u);
    EXPECT_EQ(ExpectPublicRowsRegistered(), 9u);
    EXPECT_EQ(RunLua("server.kStatusConnected, server.kStatusPending, server.kStatusNone"), (Values{"2", "1", "0"}));
    // sendEvent is listed as internal and is not one of the nine public functions, so a test that
    // calls it from Lua has to bind the internal functions first.
    ASSERT_EQ(rPackage.GetInternalFunctionCount(), 1u);
    EXPECT_STREQ(rPackage.GetInternalFunctionAt(0)->pName, "sendEvent");
    EXPECT_NE(rPackage.GetInternalFunctionAt(0)->pNativeCallback, nullptr);
}

TEST_F(AIScriptAPI_ServerTest, OnlyTheSelectedServerAnswers)
{
    Connected("game.example:7000", {{"Default", 3}, {"", 0}});
    // The two delays differ, so getters that mixed them up would be noticed, and both are exact in
    // binary, so their text is exact as well.
    Infos()->fCurrentPingDelay = 0.25f;
    Infos()->fAveragePingDelay = 0.5f;
    const QelX::AIVariable current = KeyHandle("game.example:7000", ScriptHandleTable::kKindServer);
    // A well-formed server handle whose key is not the selected one; it must give the same empty
    // answers as a handle that names nothing.
    const QelX::AIVariable other = KeyHandle("other.example:7000", ScriptHandleTable::kKindServer);
    // A missing index reads as 0, and index 2, equal to the count, gives an empty name and no
    // users. Positions do not follow the order of adding: "Default" was added first and is found
    // at index 1. No session was selected, so the current one is nil although two are listed.
    ExpectSequence({{"getStatus", {current}, {"2"}},
                    {"getName", {current}, {"'game.example:7000'"}},
                    {"getCurrentPingDelay", {current}, {"0.25"}},
                    {"getAveragePingDelay", {current}, {"0.5"}},
                    {"getSessionCount", {current}, {"2"}},
                    {"getSessionNameAt", {current}, {"''"}},
                    {"getSessionNameAt", {current, Number(1)}, {"'Default'"}},
                    {"getSessionUserCountAt", {current, Number(1)}, {"3"}},
                    {"getSessionNameAt", {current, Number(2)}, {"''"}},
                    {"getSessionUserCountAt", {current, Number(2)}, {"0"}},
                    {"getCurrentSession", {current}, {"nil"}},
                    {"getStatus", {other}, {"0"}},
                    {"getName", {other}, {"''"}},
                    {"getCurrentPingDelay", {other}, {"0"}},
                    {"getSessionCount", {other}, {"0"}},
                    {"getCurrentSession", {other}, {"nil"}},
                    {"getStatus", {Testing::Handle(0)}, {"0"}}});
}

TEST_F(AIScriptAPI_ServerTest, SessionsArePickedOnTheSelectedServerOnly)
{
    Connected("game.example:7000", {});
    const QelX::AIVariable current = KeyHandle("game.example:7000", ScriptHandleTable::kKindServer);
    for (bool native : {false, true})
    {
        // The same selection is made twice to show that the second one finds the existing entry;
        // the count below must stay at 1. In the native round the entry is already there from the
        // Lua round, as leaving a session does not remove it.
        for (int twice = 0; twice < 2; ++twice)
            RunFace(native, LuaCallOf("setCurrentSession", {current, Text("Default")}).c_str(), "setCurrentSession", {current, Text("Default")});
        EXPECT_EQ(Infos()->iCurrentSessionID, Key("Default"));
        EXPECT_EQ(Infos()->iCurrentSessionState, 1u);
        EXPECT_EQ(Infos()->oServers.Get(Key("game.example:7000"))->oSessions.GetCount(), 1u);
        EXPECT_EQ(RunFace(native, LuaCallOf("getCurrentSession", {current}).c_str(), "getCurrentSession", {current}), Values{KeyText("Default")});
        // Leaving: no session, both statuses pending.
        RunFace(native, LuaCallOf("setCurrentSession", {current, Text("")}).c_str(), "setCurrentSession", {current, Text("")});
        EXPECT_EQ(Infos()->iCurrentSessionID, 0u);
        EXPECT_EQ(Infos()->iCurrentSessionState, 1u);
        EXPECT_EQ(Infos()->iCurrentServerState, 1u);
        // Leaving set the server back to pending, so the connected status is restored for the next
        // round.
        Infos()->iCurrentServerState = 2;
    }
}

TEST_F(AIScriptAPI_ServerTest, EveryHandleButTheSelectedServersIsWarnedOffSessions)
{
    Connected("game.example:7000", {});
    // Made before the table was cleared: it names nothing now.
    const QelX::AIVariable stale = KeyHandle("game.example:7000", ScriptHandleTable::kKindServer);
    // Only the handle made above goes stale. The handles in the table of cases are made after this
    // line and stay good, so those cases fail for their own reason and not for this one.
    oHandles.Clear();
    // Kept aside because the loop overwrites the selected key with 0 for the case without a server
    // and must put it back for the others.
    const uint32 selected = Infos()->iCurrentServerID;
    // With no server selected, nil's key (0) is the selected one's: it must still be warned off.
    const struct
    {
        const char* pWhat;
        QelX::AIVariable oHandle;
        bool bServerSelected;
    } cases[] = {{"nil", QelX::AIVariable(), true},
                 {"nil, with no server selected", QelX::AIVariable(), false},
                 {"stale", stale, true},
                 {"another kind holding the selected server's key", KeyHandle("game.example:7000", ScriptHandleTable::kKindSession), true},
                 {"another server", KeyHandle("other.example:7000", ScriptHandleTable::kKindServer), true}};
    // Exactly one warning is expected from each call. Take hands over the lines recorded since the
    // last round, so an extra line or a missing one shows up in the round that caused it.
    const std::vector<LogLine> warned = {{'W', LogCategory::kScripting, "You must connect to a server in order to create or connect to a session"}};
    LogRecorder log;
    for (const auto& test : cases)
        for (bool native : {false, true})
        {
            SCOPED_TRACE(std::string(test.pWhat) + (native ? ", native" : ", Lua"));
            Infos()->iCurrentServerID = test.bServerSelected ? selected : 0;
            RunFace(native, LuaCallOf("setCurrentSession", {test.oHandle, Text("Default")}).c_str(), "setCurrentSession", {test.oHandle, Text("Default")});
            EXPECT_EQ(LogRecorder::Take(), warned);
            // A refused call must leave no trace: no selected session, no pending status and no
            // entry added to the server that is really selected.
            EXPECT_EQ(Infos()->iCurrentSessionID, 0u);
            EXPECT_EQ(Infos()->iCurrentSessionState, 0u);
            EXPECT_EQ(Infos()->oServers.Get(Key("game.example:7000"))->oSessions.GetCount(), 0u);
        }
}

// A queued message as "<kind>:<target> <model>(<arguments>)"; an object argument reads "object <id>".
std::string DescribeMessage(const uint8* record)
{
    MessageRecord::Layout layout;
    // The size field does not count itself, so the whole record is its value plus the size of the
    // field. The layout is checked against that length before any offset from it is used.
    if (!MessageRecord::ReadLayout(record, MessageRecord::ReadU16(record) + MessageRecord::kSizeFieldSize, layout))
        return "malformed";
    std::string text = std::to_string(layout.iKind) + ":" + std::to_string(layout.iTargetID) + " " +
                       reinterpret_cast<const char*>(record + layout.iNameOffset) + "(";
    const uint32 end = layout.iSize + MessageRecord::kSizeFieldSize;
    // The arguments begin right after the count, which takes one byte. SkipArgument moves the
    // position on and reports the type and where the value lies; when it fails, the text ends in
    // "malformed", so a comparison shows how far the record could be read.
    uint32 position = layout.iArgumentCountOffset + 1;
    for (uint32 i = 0; i < layout.iArgumentCount; ++i)
    {
        uint8 type = 0;
        uint32 value = 0;
        if (!MessageRecord::SkipArgument(record, end, position, type, value))
            return text + "malformed";
        text += i ? ", " : "";
        switch (type)
        {
        case MessageRecord::kArgumentBoolean: text += record[value] ? "true" : "false"; break;
        // Cuts the fraction off, so 1.0 reads "1" and 1.5 would too; tests that compare this text
        // should send whole numbers.
        case MessageRecord::kArgumentFloat: text += std::to_string(int(MessageRecord::ReadFloat(record + value))); break;
        // The characters start four bytes into the value and are read up to their terminator.
        case MessageRecord::kArgumentString: text += std::string("'") + reinterpret_cast<const char*>(record + value + 4) + "'"; break;
        case MessageRecord::kArgumentObject: text += "object " + std::to_string(MessageRecord::ReadU32(record + value)); break;
        default: text += "type " + std::to_string(type);
        }
    }
    return text + ")";
}

TEST_F(AIScriptAPI_ServerTest, EventsLeaveWithoutTheArgumentsTheyCannotCarryAndAWarningForEach)
{
    Game* game = NewGame();
    ASSERT_TRUE(game->Start());
    pKernel->SetCurrentGame(game);
    // The handle table and the string pool of this test are made the current ones, along with the
    // game set just above, before any event is sent.
    ScriptHandleTable::SetCurrent(&oHandles);
    ScriptNativeStringPool::SetCurrent(&oPool);
    BindInternalFunctions();
    MessageManager* messages = game->GetMessageManager();
    // Any server's handle will do, the selected one or not.
    const QelX::AIVariable server = KeyHandle("other.example:7000", ScriptHandleTable::kKindServer);
    const QelX::AIVariable session = KeyHandle("Default", ScriptHandleTable::kKindSession);
    // The light userdata carries the handle number itself, not an address. As globals, the two
    // handles can be named in the Lua text below.
    lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(server.iHandle)));
    lua_setglobal(pState, "hServer");
    lua_pushlightuserdata(pState, reinterpret_cast<void*>(uintptr_t(session.iHandle)));
    lua_setglobal(pState, "hSession");
    // The target is the key of the server, the folder is dropped from "Folder/UserAI", and the
    // event name travels as the first argument. Of the last three values, the session handle and
    // the table are left out with one warning each, while nil is carried as object 0.
    const std::string sent = std::to_string(MessageManager::kKindUserEvent) + ":" + std::to_string(Key("other.example:7000")) +
                             " UserAI('onHello', 1, 'two', true, object 0)";
    const std::vector<LogLine> warned = {{'W', LogCategory::kScripting, "Unsupported handle argument type : only use object handles"},
                                         {'W', LogCategory::kScripting, "Unsupported argument : please contact support (because it should be)"}};
    LogRecorder log;
    for (bool native : {false, true})
    {
        SCOPED_TRACE(native ? "native" : "Lua");
        // Empties the queue so that the record at its start is the one this round sends.
        messages->Reset();
        RunFace(native, "server.sendEvent ( hServer, 'Folder/UserAI', 'onHello', 1, 'two', true, hSession, { }, nil )", "sendEvent",
                {server, Text("Folder/UserAI"), Text("onHello"), Number(1), Text("two"), Boolean(true), session, Native(0x40, 0), QelX::AIVariable()});
        const CommandBuffer& queue = messages->GetQueue();
        // Guards the reads below: with an empty queue there would be no size field to read.
        ASSERT_GT(queue.GetDataSize(), MessageRecord::kSizeFieldSize);
        EXPECT_EQ(DescribeMessage(queue.GetData()), sent);
        // The first record fills the queue to its last byte, so nothing was sent behind it.
        EXPECT_EQ(MessageRecord::ReadU16(queue.GetData()) + MessageRecord::kSizeFieldSize, queue.GetDataSize()) << "one message";
        EXPECT_EQ(LogRecorder::Take(), warned);
        // A handle that names nothing sends nothing.
        messages->Reset();
        RunFace(native, "server.sendEvent ( nil, 'UserAI', 'onHello' )", "sendEvent", {QelX::AIVariable(), Text("UserAI"), Text("onHello")});
        EXPECT_EQ(messages->GetQueue().GetDataSize(), 0u);
    }
    messages->Reset();
}

class AIScriptAPI_SessionTest : public NetworkPackageTest
{
protected:
    AIScriptAPI_SessionTest() : NetworkPackageTest(AIScriptAPI_Session::GetInstance()) {}
};

TEST_F(AIScriptAPI_SessionTest, OnlyTheSelectedSessionOfTheSelectedServerAnswers)
{
    ExpectRegisteredBetween("server", "sfx");
    EXPECT_EQ(ExpectPublicRowsRegistered(), 2u);
    EXPECT_EQ(RunLua("session.kStatusConnected, session.kStatusPending, session.kStatusNone"), (Values{"2", "1", "0"}));
    const QelX::AIVariable selected = KeyHandle("Default", ScriptHandleTable::kKindSession);
    const QelX::AIVariable other = KeyHandle("Other", ScriptHandleTable::kKindSession);
    // No server selected: nothing answers, even for the selected session's key.
    Infos()->iCurrentSessionID = Key("Default");
    // The session is marked as connected, so the 0 read next can come only from the lack of a
    // selected server.
    Infos()->iCurrentSessionState = 2;
    ExpectSequence({{"getStatus", {selected}, {"0"}}, {"getName", {selected}, {"''"}}});
    // Selects the server and keeps the session chosen above, so the handle that gave nothing
    // before now answers with status 2 and its name.
    Connected("game.example:7000", {{"Default", 1}});
    // The other session's handle is of the right kind, but its key is not the selected one, so it
    // still reads as none with an empty name.
    ExpectSequence({{"getStatus", {selected}, {"2"}},
                    {"getName", {selected}, {"'Default'"}},
                    {"getStatus", {other}, {"0"}},
                    {"getName", {other}, {"''"}}});
}
}
}
