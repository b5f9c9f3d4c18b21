#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "Tests/Platform/Shell/ShellGameFixture.h"

#include <string>
#include <time.h>
#include <vector>

namespace Quorin::Testing
{
namespace
{
using HostEvent = Platform::HostEvent;

// A second instead of a frame's 20: what no charge sees must end at the clock all the same.
constexpr double kTimeLimit = 1.0;
constexpr const char* kStopped = "time bound exceeded (1 s a frame)";
// What a frame may run past its bound: one bounded step (the rest of a replacement the clock stopped,
// a full collection over the heap the collecting shapes build or a text compared with all its chain,
// ran past by 45 ms at most under the sanitizers; the engine's own full collection as the use nears
// the limit, begun just before the deadline, by up to some 0.4 s over the chained texts on a loaded
// machine), the engine's own work of the frame around its scripts, and the time the cheap clock may
// lag. Each fault the shapes are made to catch held its frame at least 0.79 s past the bound.
constexpr double kOneStep = 0.5;

// The bound is the running time of the thread that plays the frame: measured as such, a loaded
// machine's waits do not count.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Texts of 8,000 bytes that differ only in characters Lua's string hash skips: each new one, and each
// one pushed again, is compared with all the others. Made in the frames before, under a whole bound.
#define QUORIN_CHAINED_TEXTS                                                                                         \
    "  if not keep then\n"                                                                                           \
    "    keep = { }\n"                                                                                               \
    "    for n = 1, 2000 do keep[n] = string.rep ( \"a\", 7990 ) .. tostring ( 100000000 + n ) .. \"Z\" end\n"        \
    "    spread = \"\"\n"                                                                                            \
    "    for n = 200, 2000, 200 do spread = spread .. keep[n] end\n"                                                 \
    "  end\n"

// The same of 250 bytes, as many as a message carries: each one pushed is compared with thousands.
#define QUORIN_SHORT_CHAINED_TEXTS                                                                                   \
    "  if not short then\n"                                                                                          \
    "    short = { }\n"                                                                                              \
    "    for n = 1, 8000 do short[n] = string.rep ( \"b\", 242 ) .. tostring ( 1000000 + n ) .. \"Z\" end\n"         \
    "  end\n"

// Long string comparisons: a few instructions that take some microseconds each.
#define QUORIN_LONG_TEXTS "  sA = string.rep ( \"a\", 65000 ) sB = string.rep ( \"a\", 64999 ) .. \"b\"\n"

// A heap of 400,000 small tables, none of them large enough (64 KiB) for the hook to look more often:
// a full collection over it is some milliseconds.
#define QUORIN_HEAP                                                                                                  \
    "  if not heap then\n"                                                                                           \
    "    heap = { }\n"                                                                                               \
    "    for i = 1, 2000 do local h = { } for j = 1, 200 do h[j] = { } end heap[i] = h end\n"                         \
    "  end\n"

// Compiling this takes minutes: Lua's compiler walks a loop's whole list of breaks at every break.
#define QUORIN_BREAKS "\"local a while a do \" .. string.rep ( \"do break end \", 300000 ) .. \" end\""

struct TimeBoundCase
{
    const char* pName;
    // The body of the user's key handler; "onWork", when it is sent events, runs `pWork`.
    const char* pKeyBody;
    const char* pWork = "";
    // Run by "onEnterFrame" in the frames before (the first under a frame's whole bound, the next
    // under the test's): what the key handler finds ready, in globals or the model's table "t".
    const char* pReady = "";
    // The start of a line the frame logs besides the handler's.
    const char* pAlsoLogged = nullptr;
    // Stopped between two handlers' calls, the frame may end with no handler's line.
    bool bMayEndBetweenCalls = false;
};

// Work that no instruction or byte charge sees, each kind as a game's key handler makes it: the frame
// it runs in ends at the time bound, within one bounded step, with the handler's line naming it, and
// the next frame runs.
class TimeBoundGameTest : public ShellGameTest, public ::testing::WithParamInterface<TimeBoundCase>
{
};

TEST_P(TimeBoundGameTest, OneFrameEndsAtTheTimeBound)
{
    const TimeBoundCase& shape = GetParam();
    const std::string down = std::string("function Attacker.onKeyboardKeyDown ( nKey )\n") + shape.pKeyBody + "\nend\n";
    const std::string work = std::string("function Attacker.onWork ( k )\n") + shape.pWork + "\nend\n";
    const std::string ready = std::string("function Attacker.onEnterFrame ( )\n") + shape.pReady + "\nend\n";
    ASSERT_NO_FATAL_FAILURE(LaunchUserModelGame("Attacker", {{"onKeyboardKeyDown", down.c_str()},
                                                             {"onWork", work.c_str()},
                                                             {"onEnterFrame", ready.c_str()},
                                                             {"onKeyboardKeyUp", "function Attacker.onKeyboardKeyUp ( nKey )\n"
                                                                                 "  log.message ( \"Attacker up\" )\n"
                                                                                 "end\n"}},
                                                        "variable t table\nvariable u table\n"));
    EngineCore::Game* game = pKernel->GetGameFactory()->GetGameAt(0);
    ASSERT_NE(game, nullptr);
    Frame({}, {});
    game->GetAIRuntime()->GetBudget().SetTimeLimit(uint64_t(kTimeLimit * 1e9));
    Frame({}, {});
    HostEvent key = Event(HostEvent::kKey);
    key.iKeyCode = 'A';
    key.bDown = true;
    const std::initializer_list<const char*> prefixes = {"[Handler] ", "Attacker ", "Instruction budget spent", "collectgarbage "};
    // The events a handler sends may be delivered in the next frame's flush.
    const double start = ThreadSeconds();
    std::vector<std::string> lines = Frame({key}, prefixes);
    if (lines.empty())
        lines = Frame({}, prefixes);
    const double seconds = ThreadSeconds() - start;
    EXPECT_LT(seconds, kTimeLimit + kOneStep);
    size_t handlers = 0;
    bool also = !shape.pAlsoLogged;
    for (const std::string& line : lines)
    {
        if (line.starts_with("[Handler] "))
        {
            ++handlers;
            EXPECT_TRUE(line.starts_with("[Handler] Attacker.")) << line;
            EXPECT_TRUE(line.ends_with(kStopped)) << line;
        }
        // Nothing the handler does after the stop is done.
        EXPECT_FALSE(line.starts_with("Attacker ")) << line;
        also = also || line.starts_with(shape.pAlsoLogged);
    }
    if (shape.bMayEndBetweenCalls)
        EXPECT_LE(handlers, 1u) << ::testing::PrintToString(lines);
    else
        EXPECT_EQ(handlers, 1u) << ::testing::PrintToString(lines);
    EXPECT_TRUE(also) << ::testing::PrintToString(lines);
    key.bDown = false;
    EXPECT_EQ(Frame({key}, {"[Handler] ", "Attacker "}), std::vector<std::string>{"Attacker up"});
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TimeBoundGameTest,
    ::testing::Values(
        TimeBoundCase{"CompilingBreaks", "  loadstring ( " QUORIN_BREAKS " )"},
        // Each global name is looked up through every scope around it.
        TimeBoundCase{"CompilingNestedScopes",
                      "  local l = \"a1\"\n"
                      "  for i = 2, 190 do l = l .. \", a\" .. i end\n"
                      "  local s = string.rep ( \"local function f ( ) local \" .. l .. \" \", 190 ) .. string.rep ( \"g = h \", 250000 ) .. string.rep ( \" end\", 190 )\n"
                      "  loadstring ( s )"},
        // A compile begun late in the frame ends at the frame's deadline, not a bound of its own: the
        // frame before counts how many passes of a loop its bound holds, and this one runs half of them
        // first.
        TimeBoundCase{"CompilingLate",
                      "  for i = 1, passes / 2 do local b = sA < sB end\n"
                      "  loadstring ( " QUORIN_BREAKS " )",
                      "",
                      QUORIN_LONG_TEXTS "  frames = ( frames or 0 ) + 1\n"
                      "  if frames == 2 then passes = 0 while true do passes = passes + 1 local b = sA < sB end end"},
        // Compiles too short for the hook to look in: the one the clock cuts stops the script with it.
        // The text is short enough (under 64 KiB) that the hook keeps its usual interval.
        TimeBoundCase{"CompilingShortTexts",
                      "  local s = \"local a while a do \" .. string.rep ( \"do break end \", 4900 ) .. \" end\"\n"
                      "  while true do\n"
                      "    local f, e = loadstring ( s )\n"
                      "    if not f then log.message ( \"Attacker ran on past a cut compile: \", e ) end\n"
                      "  end"},
        // Coroutines each too short for the count hook, making engine calls that pay nothing.
        TimeBoundCase{"ShortCoroutines",
                      "  local t = this.t ( )\n"
                      "  while true do\n"
                      "    coroutine.resume ( coroutine.create ( function ( ) for j = 1, 150 do table.contains ( t, -1 ) end end ) )\n"
                      "  end",
                      "",
                      "  local t = this.t ( )\n"
                      "  if table.getSize ( t ) == 0 then for i = 1, 400000 do table.add ( t, i ) end end"},
        // Coroutines nested three deep, each too short for the count hook and making no engine call:
        // only the outermost thread would look, once in hours.
        TimeBoundCase{"NestedShortCoroutines",
                      "  sA = string.rep ( \"a\", 65000 ) sB = string.rep ( \"a\", 64999 ) .. \"b\"\n"
                      "  local leaf = function ( ) for j = 1, 150 do local b = sA < sB end end\n"
                      "  local mid = function ( ) for i = 1, 100 do coroutine.resume ( coroutine.create ( leaf ) ) end end\n"
                      "  local top = function ( ) for i = 1, 100 do coroutine.resume ( coroutine.create ( mid ) ) end end\n"
                      "  while true do coroutine.resume ( coroutine.create ( top ) ) end"},
        // Many handlers in one frame, each a few looks of long string comparisons.
        TimeBoundCase{"ManyHandlers",
                      "  sA = string.rep ( \"a\", 65000 ) sB = string.rep ( \"a\", 64999 ) .. \"b\"\n"
                      "  for k = 1, 400 do user.sendEvent ( this.getUser ( ), \"Attacker\", \"onWork\", k ) end",
                      "  for i = 1, 30000 do local b = sA < sB end",
                      "",
                      "Instruction budget spent"},
        // Typed engine calls each some milliseconds long, a few instructions apart; nothing Lua holds is
        // large enough (64 KiB) for the hook to look more often.
        TimeBoundCase{"CostlyTypedCalls",
                      "  local t, s = this.t ( ), string.rep ( \"a\", 998 ) .. \"b\"\n"
                      "  while true do table.contains ( t, s ) end",
                      "",
                      "  local t = this.t ( )\n"
                      "  if table.getSize ( t ) == 0 then\n"
                      "    for i = 1, 20 do string.explode ( string.rep ( string.rep ( \"a\", 999 ) .. \",\", 5000 ), t, \",\" ) end\n"
                      "    collectgarbage ( \"collect\" )\n"
                      "  end"},
        // One typed engine call longer than the bound and its step together (a shuffle of 8,000,000
        // elements, each swap a draw and two far reads): the walk ends at the deadline.
        TimeBoundCase{"LongTypedCalls",
                      "  local t = this.t ( )\n"
                      "  while true do table.shuffle ( t ) end",
                      "",
                      "  local t = this.t ( )\n"
                      "  if table.getSize ( t ) == 0 then\n"
                      "    table.reserve ( t, 8000000 )\n"
                      "    for i = 1, 8000000 do table.add ( t, i ) end\n"
                      "  end"},
        // Copies of a table of 100,000 texts, each some tens of milliseconds long and a few instructions
        // apart: a call over a table that large is followed by a look that reads the clock.
        TimeBoundCase{"CopyingLargeTables",
                      "  local t, u = this.t ( ), this.u ( )\n"
                      "  while true do table.copy ( u, t ) end",
                      "",
                      "  local t = this.t ( )\n"
                      "  if table.getSize ( t ) == 0 then\n"
                      "    table.reserve ( t, 100000 )\n"
                      "    for i = 1, 100000 do table.add ( t, \"element \" .. i ) end\n"
                      "  end"},
        // Full collections over a large heap, a few instructions apart.
        TimeBoundCase{"FullCollections", "  while true do collectgarbage ( \"collect\" ) end", "", QUORIN_HEAP},
        // A collector with no pause and no limit to its step would run a whole cycle at each
        // allocation: the step is held to its most.
        TimeBoundCase{"UnlimitedCollectorSteps",
                      "  collectgarbage ( \"setpause\", 0 )\n"
                      "  collectgarbage ( \"setstepmul\", 0 )\n"
                      "  while true do local x = { } end",
                      "", QUORIN_HEAP, "collectgarbage (\"setstepmul\", 0) held to 1000"},
        // A replacement by table: each match is pushed as a new text.
        TimeBoundCase{"ReplacingChainedTexts",
                      "  local s = string.rep ( spread, 600 )\n"
                      "  while true do string.gsub ( s, \"[^Z]*Z\", { } ) end",
                      "", QUORIN_CHAINED_TEXTS},
        // A range of such texts pushed as results.
        TimeBoundCase{"GettingRangesOfChainedTexts", "  while true do table.getRangeAt ( this.t ( ), 0, 6000 ) end", "",
                      QUORIN_CHAINED_TEXTS "  local t = this.t ( )\n"
                                           "  if table.getSize ( t ) == 0 then\n"
                                           "    for i = 1, 600 do for n = 200, 2000, 200 do table.add ( t, keep[n] ) end end\n"
                                           "  end"},
        // Events whose many arguments are such texts, to handlers that make no engine call: the frame
        // ends between two of them.
        TimeBoundCase{"EventsOfChainedTexts",
                      "  local a = { }\n"
                      "  for i = 1, 240 do a[i] = short[30 * i] end\n"
                      "  for k = 1, 200 do user.sendEvent ( this.getUser ( ), \"Attacker\", \"onWork\", k, unpack ( a ) ) end",
                      "  local b = k", QUORIN_SHORT_CHAINED_TEXTS, "Instruction budget spent", true}),
    [](const ::testing::TestParamInfo<TimeBoundCase>& info) { return std::string(info.param.pName); });

// A restart runs the quit handler, then the new run's start: they share the frame's deadline with the
// frame that follows them, so that one pass of the player's loop holds its scripts to one bound.
class TimeBoundRestartGameTest : public ShellGameTest
{
};

TEST_F(TimeBoundRestartGameTest, ARestartsQuitHandlerAndStartShareOneBound)
{
    ASSERT_NO_FATAL_FAILURE(LaunchUserModelGame(
        "Attacker", {{"onInit", "function Attacker.onInit ( )\n"
                                "  application.loadCurrentUserEnvironment ( \"Default\" )\n"
                                "  if application.getCurrentUserEnvironmentVariable ( \"restarted\" ) then\n"
                                "    log.message ( \"Attacker starts again\" )\n"
                                QUORIN_LONG_TEXTS "    while true do local b = sA < sB end\n"
                                "  end\n"
                                "end\n"},
                     {"onKeyboardKeyDown", "function Attacker.onKeyboardKeyDown ( nKey )\n"
                                           "  application.restart ( )\n"
                                           "end\n"},
                     {"onApplicationWillQuit", "function Attacker.onApplicationWillQuit ( )\n"
                                               "  application.setCurrentUserEnvironmentVariable ( \"restarted\", true )\n"
                                               "  application.saveCurrentUserEnvironment ( )\n"
                                               QUORIN_LONG_TEXTS "  while true do local b = sA < sB end\n"
                                               "end\n"}}));
    EngineCore::Game* game = pKernel->GetGameFactory()->GetGameAt(0);
    ASSERT_NE(game, nullptr);
    Frame({}, {});
    game->GetAIRuntime()->GetBudget().SetTimeLimit(uint64_t(kTimeLimit * 1e9));
    HostEvent key = Event(HostEvent::kKey);
    key.iKeyCode = 'A';
    key.bDown = true;
    EXPECT_EQ(Frame({key}, {"[Handler] ", "Attacker "}), std::vector<std::string>{});
    const double start = ThreadSeconds();
    const std::vector<std::string> lines = Frame({}, {"[Handler] ", "Attacker "});
    EXPECT_LT(ThreadSeconds() - start, kTimeLimit + kOneStep);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(lines[0].starts_with("[Handler] Attacker.onApplicationWillQuit")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(kStopped)) << lines[0];
    // The new run's start waits for a frame with its bound left.
    EXPECT_EQ(lines.size(), 1u) << ::testing::PrintToString(lines);
    const double next = ThreadSeconds();
    const std::vector<std::string> started = Frame({}, {"[Handler] ", "Attacker "});
    EXPECT_LT(ThreadSeconds() - next, kTimeLimit + kOneStep);
    ASSERT_EQ(started.size(), 2u) << ::testing::PrintToString(started);
    EXPECT_EQ(started[0], "Attacker starts again");
    EXPECT_TRUE(started[1].starts_with("[Handler] Attacker.onInit")) << started[1];
    EXPECT_TRUE(started[1].ends_with(kStopped)) << started[1];
}
}
}
