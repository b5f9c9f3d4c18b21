#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/SceneFileFixtures.h"
#include "Tests/Support/ScriptedGameTest.h"

#include <gtest/gtest.h>

#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// Handles of every kind a script can push, in the order pushed; the destroyed object and the
// owned pixel map, XML document, table and hash table are gone by the time the action runs.
struct PushedArgument
{
    const char* pExpression;
    // The handle kind the warning names, 0 for what reaches the handler without one.
    int iKind;
};
const PushedArgument kArguments[] = {
    {"hLive", 0},
    {"hGone", -1},
    {"hUser", 3},
    {"hLabel", 5},
    {"hAction", 6},
    {"hTimer", 7},
    {"pixelmap.newInstance ( )", 15},
    {"hXML", 12},
    {"xml.getRootElement ( hXML )", 13},
    {"xml.getElementAttributeAt ( xml.getRootElement ( hXML ), 0 )", 14},
    {"table.newInstance ( )", 8},
    {"hashtable.newInstance ( )", 11},
    {"hScene", 4},
    {"nil", 0},
};
constexpr int kArgumentCount = int(std::size(kArguments));

// The sender enters the scene on its first frame; on its second it writes an action that sends
// its user an event carrying one handle of each kind, and destroys one of the objects it names;
// on its third it calls the action. Its handler logs what each argument arrived as.
std::string Sender()
{
    std::string pushes;
    for (const PushedArgument& argument : kArguments)
        pushes += std::string("    hud.pushActionCommandArgument ( hAction, ") + argument.pExpression + " )\n";
    return "function Sender.onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  local hUser = this.getUser ( )\n"
           "  if n == 0 then user.setScene ( hUser, \"Level\" ) return end\n"
           "  if n == 1 then\n"
           "    local hScene = application.getCurrentUserScene ( )\n"
           "    local hLive = scene.createRuntimeObject ( hScene, \"\" )\n"
           "    local hGone = scene.createRuntimeObject ( hScene, \"\" )\n"
           "    object.setTranslation ( hLive, 7, 0, 0, object.kGlobalSpace )\n"
           "    local hXML = xml.newInstance ( )\n"
           "    xml.createFromString ( hXML, \"<a b='c'/>\" )\n"
           "    local hAction = hud.newAction ( hUser, \"send\" )\n"
           "    local hTimer = hud.newTimer ( hUser, \"tick\" )\n"
           "    local hLabel = hud.newComponent ( hUser, hud.kComponentTypeLabel, \"label\" )\n"
           "    hud.beginActionCommand ( hAction, hud.kCommandTypeSendEventToUser )\n"
           "    hud.pushActionCommandRuntimeArgument ( hAction, hud.kRuntimeValueCurrentUser )\n"
           "    hud.pushActionCommandArgument ( hAction, \"Sender\" )\n"
           "    hud.pushActionCommandArgument ( hAction, \"onArgs\" )\n" +
           pushes +
           "    hud.endActionCommand ( hAction )\n"
           "    scene.destroyRuntimeObject ( hScene, hGone )\n"
           "    return\n"
           "  end\n"
           "  if n == 2 then log.message ( \"called \", hud.callAction ( hUser, \"send\" ) ) end\n"
           "end\n";
}

std::string ArgumentsHandler()
{
    std::string names, logs;
    for (int i = 1; i <= kArgumentCount; ++i)
    {
        names += (i > 1 ? ", a" : "a") + std::to_string(i);
        logs += "  log.message ( \"argument " + std::to_string(i) + " \", a" + std::to_string(i) + " == nil and \"nil\" or \"handle\" )\n";
    }
    return "function Sender.onArgs ( " + names + " )\n" + logs +
           "  if a1 then log.message ( \"live at \", object.getTranslation ( a1, object.kGlobalSpace ) ) end\n"
           "end\n";
}

class AIScriptAPI_HUDActionObjectsScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Level.scn"));
        oRoot.Write("Sources/Sender/handlers/onArgs.lua", ArgumentsHandler());
        AddGame("Send", "Sender", Sender().c_str(), "Level");
    }
};

// An action keeps what each object argument is, its kind and identity, and looks it up when it runs:
// an event hands its handler the live scene object, and nil, each with a warning, for an object
// destroyed since and for every handle of a kind events cannot carry (users, HUD objects, pixel
// maps, XML, tables, scenes), whether or not it still lives.
TEST_F(AIScriptAPI_HUDActionObjectsScriptedTest, EventArgumentsOfEveryHandleKindReachTheHandlerAsTheLiveObjectOrNil)
{
    LogRecorder log;
    Game* game = Load("Send");
    ASSERT_NE(game, nullptr);
    Play(*game, 7);
    EXPECT_EQ(log.CountBeginningWith("called true"), 1u);
    for (int i = 1; i <= kArgumentCount; ++i)
    {
        const PushedArgument& argument = kArguments[i - 1];
        SCOPED_TRACE(argument.pExpression);
        const std::string prefix = "argument " + std::to_string(i) + " ";
        EXPECT_EQ(log.CountBeginningWith(prefix + (i == 1 ? "handle" : "nil")), 1u);
        const std::string warning = "HUD : event argument " + std::to_string(i);
        EXPECT_EQ(log.CountBeginningWith(warning + " names an object that is gone"), size_t(argument.iKind < 0));
        EXPECT_EQ(log.CountBeginningWith(warning + " is no scene object (handle kind " + std::to_string(argument.iKind) + ")"), size_t(argument.iKind > 0));
        EXPECT_EQ(log.CountBeginningWith(warning + " "), size_t(argument.iKind != 0));
    }
    EXPECT_EQ(log.CountBeginningWith("live at 7"), 1u);
}

// Each user, on its second frame, writes and calls an action that sends the other user an event.
constexpr const char* kPinger = "function Pinger.onEnterFrame ( )\n"
                                "  local n = this.done ( )\n"
                                "  this.done ( n + 1 )\n"
                                "  local hUser = this.getUser ( )\n"
                                "  if n ~= 1 then return end\n"
                                "  local hOther = application.getUserAt ( 0 )\n"
                                "  if user.getID ( hOther ) == user.getID ( hUser ) then hOther = application.getUserAt ( 1 ) end\n"
                                "  local hAction = hud.newAction ( hUser, \"ping\" )\n"
                                "  hud.beginActionCommand ( hAction, hud.kCommandTypeSendEventToUser )\n"
                                "  hud.pushActionCommandArgument ( hAction, hOther )\n"
                                "  hud.pushActionCommandArgument ( hAction, \"Pinger\" )\n"
                                "  hud.pushActionCommandArgument ( hAction, \"onPing\" )\n"
                                "  hud.pushActionCommandArgument ( hAction, user.getID ( hUser ) )\n"
                                "  hud.endActionCommand ( hAction )\n"
                                "  hud.callAction ( hUser, \"ping\" )\n"
                                "end\n";

using AIScriptAPI_HUDActionUserEventScriptedTest = Testing::ScriptedGameTest;

// A user event goes to the user the action names, whichever HUD runs it.
TEST_F(AIScriptAPI_HUDActionUserEventScriptedTest, AnActionSendsItsEventToAnotherUser)
{
    oRoot.Write("Sources/Pinger/handlers/onPing.lua",
                "function Pinger.onPing ( nFrom )\n"
                "  log.message ( \"user \", user.getID ( this.getUser ( ) ), \" pinged by \", nFrom )\n"
                "end\n");
    AddGame("Ping", "Pinger", kPinger);
    LogRecorder log;
    Game* game = Load("Ping");
    ASSERT_NE(game, nullptr);
    ASSERT_TRUE(game->Start());
    GamePlayer* guest = game->CreatePlayer(5, Game::kNextRuntimeObjectID, Game::kNextRuntimeObjectID);
    ASSERT_NE(guest, nullptr);
    ASSERT_EQ(game->GetUserAIModelCount(), 1u);
    ASSERT_TRUE(guest->GetAIController()->AddAIModel(game->GetUserAIModelAt(0)));
    const std::string host = std::to_string(game->GetMainUserID());
    Quorin::Testing::FakeClock clock;
    for (int frame = 0; frame < 4; ++frame)
    {
        clock.Advance(50000);
        EXPECT_TRUE(game->Update());
    }
    EXPECT_EQ(log.CountBeginningWith("user 5 pinged by " + host), 1u);
    EXPECT_EQ(log.CountBeginningWith("user " + host + " pinged by 5"), 1u);
    EXPECT_EQ(log.CountBeginningWith("Could not send message to ai"), 0u);
}
}
}
