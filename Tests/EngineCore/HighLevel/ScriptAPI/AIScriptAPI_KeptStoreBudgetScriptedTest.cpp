#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/HeapInUse.h"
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

// What the scripts may hold past what the game holds once its scene is in and the row's setup is
// done, and the text each keep hands the engine: six of them fill it. Rows whose function copies the text three times at once
// keep half as much; the one with only four places to keep it, two and a half times as
// much, the same text each time.
constexpr uint64 kKeptRoom = uint64(6) << 20;
constexpr uint64 kKeptTextBytes = uint64(1) << 20;
// What the process may hold past the bound for what no script made (the frames' own work, the log's
// lines: about 100 KB measured).
constexpr uint64 kKeptSlack = uint64(1) << 20;
// Frames: the scene enters on frame 0, the row's setup runs on 1, it keeps on 2 to 13 (twice the
// room), frees on 14, waits past a posted event's second of game time, keeps once more on 37,
// and the game goes on to its last frame.
constexpr int kFirstKeepFrame = 2;
constexpr int kKeeps = 12;
constexpr int kKeptFreeFrame = kFirstKeepFrame + kKeeps;
constexpr int kKeepAgainFrame = kKeptFreeFrame + 23;
constexpr int kKeeperFrames = kKeepAgainFrame + 24;

// A store the engine keeps a script's text in. `pKeep` hands it the text `s` (that `Text ( n )`
// makes again) on frame `n` and sets `bKept` to whether it took it (nil when the script cannot
// tell: an event tells by arriving); `pFree` gives back all it took.
struct KeptStoreCase
{
    const char* pFunction;
    // What a refused keep gives, as `pKeep` tells it.
    const char* pFailure;
    const char* pSetup;
    const char* pKeep;
    const char* pFree;
    // The line that says the keep after the free was taken.
    const char* pAgain;
    // Whether `pKeep` tells of each keep.
    bool bTellsEachKeep = true;
    uint64 iTextBytes = kKeptTextBytes;
    // The same text each frame (`sBase`): Lua then holds one, not three (the text, the frame's own
    // and the buffer that joined it).
    bool bSameText = false;
};
const KeptStoreCase kKeptStoreCases[] = {
    {"application.setCurrentUserEnvironmentVariable (its name)", "no variable added", "",
     "local c = application.getCurrentUserEnvironmentVariableCount ( )\n"
     "application.setCurrentUserEnvironmentVariable ( s, n )\n"
     "bKept = application.getCurrentUserEnvironmentVariableCount ( ) == c + 1\n",
     "application.clearCurrentUserEnvironment ( )\n", "kept again"},
    {"application.setCurrentUserEnvironmentVariable (its value)", "the variable reads nil", "",
     "application.setCurrentUserEnvironmentVariable ( \"v\" .. n, s )\n"
     "bKept = application.getCurrentUserEnvironmentVariable ( \"v\" .. n ) == s\n",
     "application.clearCurrentUserEnvironment ( )\n", "kept again"},
    // Names in the pools' blocks of 256 bytes, 4,000 a frame.
    {"application.setCurrentUserEnvironmentVariable (short names)", "fewer variables added", "",
     "local c = application.getCurrentUserEnvironmentVariableCount ( )\n"
     "for i = 1, 4000 do application.setCurrentUserEnvironmentVariable ( string.format ( \"%08d%06d\", n, i ) .. s, i ) end\n"
     "bKept = application.getCurrentUserEnvironmentVariableCount ( ) == c + 4000\n",
     "application.clearCurrentUserEnvironment ( )\n", "kept again", true, 200, true},
    // Not read back: a text handed back needs room for two copies beside the one kept.
    {"application.setCurrentUserEnvironmentName, Title, Description, URL", "the old text stays", "",
     "local k = n % 4\n"
     "if k == 0 then application.setCurrentUserEnvironmentName ( s )\n"
     "elseif k == 1 then application.setCurrentUserEnvironmentTitle ( s )\n"
     "elseif k == 2 then application.setCurrentUserEnvironmentDescription ( s )\n"
     "else application.setCurrentUserEnvironmentURL ( s ) end\n",
     "application.setCurrentUserEnvironmentName ( \"\" ) application.setCurrentUserEnvironmentTitle ( \"\" )\n"
     "application.setCurrentUserEnvironmentDescription ( \"\" ) application.setCurrentUserEnvironmentURL ( \"\" )\n",
     "freed", false, kKeptTextBytes * 5 / 2, true},
    // Delivered after a second: every event of the keeping frames waits at once. A message holds
    // 64 KiB at most: 20 of 60,000 bytes a frame, far within the queue's own 16 MiB.
    {"user.postEvent", "the event is not delivered", "",
     "local e = string.sub ( s, 1, 60000 )\n"
     "for i = 1, 20 do user.postEvent ( hUser, 1, sModel, \"onKept\", e, n, i ) end\n",
     "", "delivered 37", false},
    {"scene.setObjectTag (runtime objects)", "false, or no object bears the tag", "",
     "local o = scene.createRuntimeObject ( hScene, \"\" )\n"
     "bKept = o ~= nil and scene.setObjectTag ( hScene, o, s ) and scene.getTaggedObject ( hScene, s ) ~= nil\n",
     "for i = scene.getObjectCount ( hScene ) - 1, 0, -1 do scene.destroyRuntimeObject ( hScene, scene.getObjectAt ( hScene, i ) ) end\n",
     "kept again", true, kKeptTextBytes / 2},
    {"hud.newComponent (its tag)", "nil", "",
     "bKept = hud.newComponent ( hUser, hud.kComponentTypeLabel, s ) ~= nil and hud.getComponent ( hUser, s ) ~= nil\n",
     "for i = hud.getComponentCount ( hUser ) - 1, 0, -1 do hud.destroyComponent ( hud.getComponentAt ( hUser, i ) ) end\n", "kept again", true,
     kKeptTextBytes / 2},
    {"hud.setLabelText", "the label reads otherwise", "",
     "local c = hud.newComponent ( hUser, hud.kComponentTypeLabel, \"L\" .. n )\n"
     "hud.setLabelText ( c, s )\n"
     "bKept = hud.getLabelText ( c ) == s\n",
     "for _, k in ipairs ( aKept ) do hud.setLabelText ( hud.getComponent ( hUser, \"L\" .. k ), \"\" ) end\n", "kept again", true,
     kKeptTextBytes / 2},
    {"hud.addListItem", "no row added", "hud.newComponent ( hUser, hud.kComponentTypeList, \"list\" )\n",
     "local c = hud.getComponent ( hUser, \"list\" )\n"
     "local i = hud.getListItemCount ( c )\n"
     "hud.addListItem ( c, s )\n"
     "bKept = hud.getListItemCount ( c ) == i + 1\n",
     "hud.removeListAllItems ( hud.getComponent ( hUser, \"list\" ) )\n", "kept again"},
    // Counted by its own tag already: the rows above must hold as this one does. A refused text leaves
    // its entry empty (a text read back may be refused as a result: nil, not "").
    {"hashtable.add", "the entry holds \"\"", "",
     "hashtable.add ( this.texts ( ), \"k\" .. n, s )\n"
     "bKept = hashtable.get ( this.texts ( ), \"k\" .. n ) ~= \"\"\n",
     "hashtable.empty ( this.texts ( ) )\n", "kept again"},
};

// The keeper of `test`: each frame starts from a full collection, so that only what the stores keep
// stays; the text of frame n is its number and the base text of the setup, `iTextBytes` in all.
std::string KeeperHandler(const std::string& model, const KeptStoreCase& test)
{
    return "function " + model + ".onEnterFrame ( )\n"
           "  local n = this.done ( )\n"
           "  this.done ( n + 1 )\n"
           "  local hUser, sModel = this.getUser ( ), \"" + model + "\"\n"
           "  if n == 0 then user.setScene ( hUser, \"Level\" ) return end\n"
           "  local hScene = application.getCurrentUserScene ( )\n"
           "  collectgarbage ( \"collect\" )\n"
           "  local function Text ( k ) return string.format ( \"%08d\", k ) .. sBase end\n"
           "  if n == 1 then\n"
           "    sBase, aKept = string.rep ( \"k\", " + std::to_string(test.iTextBytes - 8) + " ), { }\n" +
           test.pSetup +
           "    return\n"
           "  end\n"
           "  if n == " + std::to_string(kKeptFreeFrame) + " then\n" +
           test.pFree +
           "    log.message ( \"freed\" )\n"
           "    return\n"
           "  end\n"
           "  if n == " + std::to_string(kKeepAgainFrame + 1) + " then log.message ( \"went on\" ) end\n"
           "  if n >= " + std::to_string(kKeptFreeFrame) + " and n ~= " + std::to_string(kKeepAgainFrame) + " then return end\n"
           "  local s, bAgain = " + (test.bSameText ? "sBase" : "Text ( n )") + ", n == " + std::to_string(kKeepAgainFrame) + "\n"
           "  bKept = nil\n" +
           test.pKeep +
           "  local sAgain = bAgain and \" again\" or \"\"\n"
           "  if bKept then aKept[#aKept + 1] = n log.message ( \"kept\", sAgain )\n"
           "  elseif bKept == false then log.message ( \"refused\", sAgain ) end\n"
           "end\n";
}

class AIScriptAPI_KeptStoreBudgetScriptedTest : public Testing::ScriptedGameTest
{
protected:
    void SetUp() override
    {
        ScriptedGameTest::SetUp();
        ASSERT_TRUE(Testing::WriteCrateScene(oRoot, "Scenes/Level.scn"));
    }

    void AddKeeper(const std::string& model, const KeptStoreCase& test)
    {
        oRoot.Write("Sources/" + model + "/handlers/onKept.lua", "function " + model +
                                                                    ".onKept ( sText, n, i )\n"
                                                                    "  if string.len ( sText ) == 60000 and i == 20 then log.message ( \"delivered \", n ) end\n"
                                                                    "end\n");
        AddGame(model.c_str(), model.c_str(), KeeperHandler(model, test).c_str(), "Level", "variable texts hashtable\n");
    }

    // The game `model` loaded with its scripts and started; null, with a failure, when it is not.
    Game* Start(const std::string& model)
    {
        Game* game = Load(model.c_str());
        if (game && game->GetAIRuntime() && game->Start())
            return game;
        ADD_FAILURE() << model << " did not start";
        return nullptr;
    }

    // The game `model`, whose handler enters the scene on its first call, runs `setup` on its second
    // and says "ready", then `body` on its third, played until that is done: from the frame that
    // said "ready", its garbage collected, its scripts may hold `room` bytes past what they hold then.
    // The game lives on until the test ends, so that what it did is read before it is released.
    void PlayWithRoom(const std::string& model, const std::string& setup, const std::string& body, uint64 room)
    {
        const std::string handler = "function " + model + ".onEnterFrame ( )\n"
                                    "  local n = this.done ( )\n"
                                    "  this.done ( n + 1 )\n"
                                    "  collectgarbage ( \"collect\" )\n"
                                    "  if n == 0 then user.setScene ( this.getUser ( ), \"Level\" ) return end\n"
                                    "  local hScene = application.getCurrentUserScene ( )\n"
                                    "  if n == 1 then\n" + setup +
                                    "    collectgarbage ( \"collect\" )\n"
                                    "    log.message ( \"ready\" )\n"
                                    "  elseif n == 2 then\n" + body +
                                    "    log.message ( \"done\" )\n"
                                    "  end\n"
                                    "end\n";
        AddGame(model.c_str(), model.c_str(), handler.c_str(), "Level");
        Quorin::Testing::FakeClock clock;
        Game* game = Start(model);
        ASSERT_NE(game, nullptr);
        ScriptBudget& budget = game->GetAIRuntime()->GetBudget();
        bool roomSet = false;
        for (int frame = 0; frame < 8 && !LogRecorder::CountBeginningWith("done"); ++frame)
        {
            clock.Advance(50000);
            EXPECT_TRUE(game->Update());
            if (!roomSet && LogRecorder::CountBeginningWith("ready"))
            {
                budget.SetByteLimit(budget.GetByteLimit() - budget.GetBytesLeft() + room);
                roomSet = true;
            }
        }
        EXPECT_EQ(LogRecorder::CountBeginningWith("done"), 1u);
    }
};

// What a script hands an engine function that keeps it (a variable of the environment and its texts,
// a queued event, an object's or a component's tag, a label's text, a list's row, a hash table's
// entry) stays counted against its scripts' memory limit until it is freed: keeping a text again and
// again over separate frames is refused, with the limit named, before the engine holds more than the
// limit; the game runs on, and once the script frees what it kept (or the event is delivered) a keep
// of the same size is taken again.
TEST_F(AIScriptAPI_KeptStoreBudgetScriptedTest, WhatTheEngineKeepsForAScriptStaysCountedUntilItIsFreed)
{
    int row = 0;
    for (const KeptStoreCase& test : kKeptStoreCases)
    {
        SCOPED_TRACE(std::string(test.pFunction) + ": refused, " + test.pFailure);
        const std::string model = "Keeper" + std::to_string(row++);
        AddKeeper(model, test);
        LogRecorder log;
        Quorin::Testing::FakeClock clock;
        Game* game = Start(model);
        ASSERT_NE(game, nullptr);
        ScriptBudget& budget = game->GetAIRuntime()->GetBudget();
        uint64 base = 0;
        int64 peak = 0;
        for (int frame = 0; frame < kKeeperFrames; ++frame)
        {
            clock.Advance(50000);
            EXPECT_TRUE(game->Update());
            // The scene is in and the setup done: from here the scripts have the room. (The first
            // frame runs no handler: the handler's frame n is the game's n + 1.)
            if (frame == kFirstKeepFrame)
            {
                budget.SetByteLimit(budget.GetByteLimit() - budget.GetBytesLeft() + kKeptRoom);
                base = Quorin::Testing::HeapBytesInUse();
            }
            // What the heap holds, not the tags' counters: those count a text that a container's tag is
            // charged for and that lives in the string pools twice.
            if (frame > kFirstKeepFrame && frame <= kKeptFreeFrame)
                peak = std::max<int64>(peak, int64(Quorin::Testing::HeapBytesInUse()) - int64(base));
        }
        const std::string limit = "memory limit of " + std::to_string(budget.GetByteLimit()) + " bytes";
        EXPECT_LE(peak, int64(kKeptRoom + kKeptSlack));
        size_t named = 0;
        size_t refusedAfterFree = 0;
        bool freed = false;
        for (const auto& line : LogRecorder::Lines())
        {
            named += line.sText.starts_with("Not enough script memory") && line.sText.find(limit) != std::string::npos;
            freed = freed || line.sText == "freed";
            refusedAfterFree += freed && line.sText.find("ot enough") != std::string::npos;
        }
        EXPECT_GE(named, 1u);
        EXPECT_EQ(refusedAfterFree, 0u);
        // Each keeping frame's keep was taken or refused: by the function, or, where what the store
        // keeps leaves Lua itself no room, by the handler's end.
        uint64 ended = 0;
        for (const auto& line : LogRecorder::Lines())
            ended += line.sText.starts_with("[Handler] " + model + ".onEnterFrame (line ") && line.sText.ends_with("): not enough memory");
        if (test.bTellsEachKeep)
        {
            EXPECT_GE(log.CountBeginningWith("kept"), 1u);
            EXPECT_GE(log.CountBeginningWith("refused") + ended, 1u);
            EXPECT_EQ(log.CountBeginningWith("kept") - log.CountBeginningWith("kept again") + log.CountBeginningWith("refused") -
                          log.CountBeginningWith("refused again") + ended,
                      uint64(kKeeps));
        }
        else if (std::string(test.pAgain) != "freed")
        {
            EXPECT_GE(log.CountBeginningWith("delivered "), 1u);
            EXPECT_LT(log.CountBeginningWith("delivered "), uint64(kKeeps + 1));
        }
        EXPECT_EQ(log.CountBeginningWith("freed"), 1u);
        EXPECT_EQ(log.CountBeginningWith(test.pAgain), 1u);
        EXPECT_EQ(log.CountBeginningWith("went on"), 1u);
        aGames.pop_back();
        game->Release();
    }
}
// A handler that drops a text the engine kept for it (its environment's name, or a variable's text,
// of 1 MiB) has its room for what it makes next in the same call: a copy of a 1 MiB text, held twice
// while it is handed over (the engine's and Lua's), fits only without the kept text. While it is
// kept, the copy is refused before it is made.
TEST_F(AIScriptAPI_KeptStoreBudgetScriptedTest, RoomAStoreLeavesServesTheSameCallsResult)
{
    constexpr uint64 kTextBytes = uint64(1) << 20;
    struct Case
    {
        const char* pName;
        const char* pKeep;
        const char* pDrop;
        const char* pResult;
    };
    const Case cases[] = {
        {"the name dropped", "application.setCurrentUserEnvironmentName ( sText )\n", "application.setCurrentUserEnvironmentName ( \"\" )\n", "made"},
        {"the variable dropped", "application.setCurrentUserEnvironmentVariable ( \"kept\", sText )\n", "application.clearCurrentUserEnvironment ( )\n",
         "made"},
        {"the name kept", "application.setCurrentUserEnvironmentName ( sText )\n", "", "refused"},
    };
    int row = 0;
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.pName);
        LogRecorder log;
        PlayWithRoom("Dropper" + std::to_string(row++), "    sText = string.rep ( \"x\", " + std::to_string(kTextBytes) + " )\n    " + test.pKeep,
                     std::string(test.pDrop) +
                         "    local r = string.getSubString ( sText, 0, " + std::to_string(kTextBytes) + " )\n"
                         "    log.message ( r and string.len ( r ) == " + std::to_string(kTextBytes) + " and \"made\" or \"refused\" )\n",
                     kTextBytes * 3 / 2);
        EXPECT_EQ(LinesBeginningWith("made").size() + LinesBeginningWith("refused").size(), 1u);
        EXPECT_EQ(log.CountBeginningWith(test.pResult), 1u);
        // Refused before it is copied, by the line that names the limit.
        EXPECT_EQ(log.CountBeginningWith("string.getSubString refused"), log.CountBeginningWith("refused"));
    }
}

// Room for two copies of a long tag but not the three that setting it takes (the text handed over,
// the scene's name for the object and the object's name for itself): the refused tag leaves every
// other object reading its own tag. Each of four tagged objects is refused in turn, then given its
// tag back, so that the refused one lies before some of the others, whatever their order.
TEST_F(AIScriptAPI_KeptStoreBudgetScriptedTest, ARefusedTagLeavesTheOtherObjectsTagsTheirOwn)
{
    constexpr uint64 kTagBytes = uint64(1) << 20;
    LogRecorder log;
    PlayWithRoom("Tagger",
                 "    for i = 1, 4 do scene.setObjectTag ( hScene, scene.createRuntimeObject ( hScene, \"\" ), \"t\" .. i ) end\n"
                 "    sTag = string.rep ( \"g\", " + std::to_string(kTagBytes) + " )\n",
                 "    local a = { }\n"
                 "    for i = 1, 4 do a[i] = scene.getTaggedObject ( hScene, \"t\" .. i ) end\n"
                 "    for i = 1, 4 do\n"
                 "      if scene.setObjectTag ( hScene, a[i], sTag ) then log.message ( \"taken \", i ) end\n"
                 "      for j = 1, 4 do\n"
                 "        if j ~= i and scene.getObjectTag ( hScene, a[j] ) ~= \"t\" .. j then log.message ( \"misread \", j, \" after \", i ) end\n"
                 "      end\n"
                 "      scene.setObjectTag ( hScene, a[i], \"t\" .. i )\n"
                 "      if scene.getObjectTag ( hScene, a[i] ) ~= \"t\" .. i then log.message ( \"misread \", i ) end\n"
                 "    end\n",
                 kTagBytes * 5 / 2);
    EXPECT_EQ(LinesBeginningWith("taken"), std::vector<std::string>{});
    EXPECT_EQ(LinesBeginningWith("misread"), std::vector<std::string>{});
}
}
}
