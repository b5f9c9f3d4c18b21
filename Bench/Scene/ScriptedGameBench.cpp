// What a game of 1,000 scripted objects costs, against what a game written in plain Lua costs. The
// engine's side is the game's whole frame (`Game::Update`, as the kernel runs it each frame) with a
// user in a scene of 1,000 objects that each run an AI model; its script work is that frame less the
// frame of the same game with an empty scene. The baseline is stock Lua 5.1 running the same logic
// over 1,000 plain tables that share their methods through a metatable, its frame one protected call
// of a Lua loop. The workloads: objects that move and bounce; empty onEnterFrame handlers; 1,000
// events a frame sent to a peer and delivered the next frame; 1,000 events a frame run at once.
//
// All three sides (game, empty game, plain Lua) run in alternating blocks of frames in one benchmark,
// and each is timed by its thread's processor time, so that a loaded machine weighs on all alike.
// The counter "ratio" is the script work over the plain Lua frame; "goal" is the ratio asked for.
// Where it is shown, "floor_ratio" is what the engine's shape of call costs at least, over the same
// plain frame: stock Lua running the handler text itself, one protected call per handler as the engine
// makes them, with C functions that keep each object's numbers in a plain array in place of the
// engine's. The engine's own work (scene, instances, handles, variables, transforms) is what lies
// between the two ratios.
#include "PeerPingsBench.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <vector>

namespace ScriptedGameBench
{
using namespace Quorin::EngineCore;

constexpr int kObjects = 1000;

using Bench::ScriptedGame;

// A plain Lua state: `text` defines the global `frame`, which runs one frame of the game.
struct PlainLuaGame
{
    explicit PlainLuaGame(const std::string& text)
    {
        pState = luaL_newstate();
        luaL_openlibs(pState);
        bLoaded = luaL_dostring(pState, text.c_str()) == 0;
        lua_getglobal(pState, "frame");
        iFrame = luaL_ref(pState, LUA_REGISTRYINDEX);
    }
    ~PlainLuaGame() { lua_close(pState); }
    PlainLuaGame(const PlainLuaGame&) = delete;
    PlainLuaGame& operator=(const PlainLuaGame&) = delete;

    bool Frame() const
    {
        lua_rawgeti(pState, LUA_REGISTRYINDEX, iFrame);
        return lua_pcall(pState, 0, 0, 0) == 0;
    }
    // `expression` evaluated in the state, as a number.
    double Evaluate(const char* expression) const
    {
        const std::string text = std::string("return ") + expression;
        double value = 0.0;
        if (luaL_dostring(pState, text.c_str()) == 0)
            value = lua_tonumber(pState, -1);
        lua_settop(pState, 0);
        return value;
    }

    lua_State* pState = nullptr;
    bool bLoaded = false;
    int iFrame = LUA_NOREF;
};

// The plain game's objects: tables made by `fields(i)` (a Lua function of the index from 0), sharing
// the class `name`, run by `frame`.
std::string PlainObjects(const char* name, const char* fields)
{
    return std::string("local objects = { }\n"
                       "local make = ") +
           fields +
           "\n"
           "for i = 0, " +
           std::to_string(kObjects - 1) + " do objects[i + 1] = setmetatable ( make ( i ), " + name +
           " ) end\n"
           "function all ( ) return objects end\n"
           "local function step ( ) for i = 1, #objects do objects[i]:onEnterFrame ( ) end end\n";
}

// Lua functions run by the handlers in a frame, counted by a call hook during one frame of `run`;
// whatever hook the state had is put back.
int gLuaCalls = 0;
template <typename Run>
int CountLuaCalls(lua_State* state, Run&& run)
{
    const lua_Hook hook = lua_gethook(state);
    const int mask = lua_gethookmask(state), count = lua_gethookcount(state);
    gLuaCalls = 0;
    lua_sethook(
        state,
        [](lua_State* hooked, lua_Debug* debug) {
            if (lua_getinfo(hooked, "S", debug) && debug->what[0] == 'L')
                ++gLuaCalls;
        },
        LUA_MASKCALL, 0);
    run();
    lua_sethook(state, hook, mask, count);
    return gLuaCalls;
}

// The sides in alternating blocks of frames, each timed by the thread's processor time; the floor
// side where one is given.
template <typename Game, typename Empty, typename Plain>
int64_t RunRace(benchmark::State& state, double goal, Game&& game, Empty&& empty, Plain&& plain, const std::function<bool()>& floor = {})
{
    constexpr int kBlock = 8;
    double gameSeconds = 0.0, emptySeconds = 0.0, plainSeconds = 0.0, floorSeconds = 0.0;
    bool failed = false;
    for (auto _ : state)
    {
        const double start = Bench::ThreadSeconds();
        for (int i = 0; i < kBlock; ++i)
            failed = !game() || failed;
        const double afterGame = Bench::ThreadSeconds();
        for (int i = 0; i < kBlock; ++i)
            failed = !empty() || failed;
        const double afterEmpty = Bench::ThreadSeconds();
        for (int i = 0; i < kBlock; ++i)
            failed = !plain() || failed;
        const double afterPlain = Bench::ThreadSeconds();
        for (int i = 0; floor && i < kBlock; ++i)
            failed = !floor() || failed;
        floorSeconds += Bench::ThreadSeconds() - afterPlain;
        plainSeconds += afterPlain - afterEmpty;
        emptySeconds += afterEmpty - afterGame;
        gameSeconds += afterGame - start;
    }
    if (failed)
        state.SkipWithError("a frame failed");
    const double frames = double(state.iterations()) * kBlock;
    const double script = gameSeconds - emptySeconds;
    state.counters["game_us"] = gameSeconds * 1e6 / frames;
    state.counters["empty_game_us"] = emptySeconds * 1e6 / frames;
    state.counters["script_us"] = script * 1e6 / frames;
    state.counters["lua_us"] = plainSeconds * 1e6 / frames;
    state.counters["ratio"] = plainSeconds > 0.0 ? script / plainSeconds : 0.0;
    state.counters["goal"] = goal;
    if (floor)
    {
        state.counters["floor_us"] = floorSeconds * 1e6 / frames;
        state.counters["floor_ratio"] = plainSeconds > 0.0 ? floorSeconds / plainSeconds : 0.0;
    }
    state.SetItemsProcessed(int64_t(frames) * kObjects);
    return int64_t(frames);
}

// The game with nothing in its scene: its frame is what every game's frame costs besides scripts.
const ScriptedGame& EmptyGame()
{
    static const ScriptedGame game("Nothing", {}, {}, {}, 0, "Empty");
    return game;
}

// Moving and bouncing ---------------------------------------------------------------------------------

const std::vector<Bench::ScriptedHandler> kMoverHandlers = {
    {"onEnterFrame", "function Mover.onEnterFrame ( )\n"
                     "  local h = this.getObject ( )\n"
                     "  local vx, vy, vz = this.vx ( ), this.vy ( ), this.vz ( )\n"
                     "  local x, y, z = object.getTranslation ( h, object.kGlobalSpace )\n"
                     "  x = x + vx / 60\n"
                     "  y = y + vy / 60\n"
                     "  z = z + vz / 60\n"
                     "  if x > 10 then x = 10; this.vx ( -vx ) elseif x < -10 then x = -10; this.vx ( -vx ) end\n"
                     "  if y > 10 then y = 10; this.vy ( -vy ) elseif y < -10 then y = -10; this.vy ( -vy ) end\n"
                     "  if z > 10 then z = 10; this.vz ( -vz ) elseif z < -10 then z = -10; this.vz ( -vz ) end\n"
                     "  object.setTranslation ( h, x, y, z, object.kGlobalSpace )\n"
                     "end\n"}};

const char* const kPlainMover = "Mover = { }\n"
                                "Mover.__index = Mover\n"
                                "function Mover:onEnterFrame ( )\n"
                                "  local vx, vy, vz = self.vx, self.vy, self.vz\n"
                                "  local x, y, z = self.x, self.y, self.z\n"
                                "  x = x + vx / 60\n"
                                "  y = y + vy / 60\n"
                                "  z = z + vz / 60\n"
                                "  if x > 10 then x = 10; self.vx = -vx elseif x < -10 then x = -10; self.vx = -vx end\n"
                                "  if y > 10 then y = 10; self.vy = -vy elseif y < -10 then y = -10; self.vy = -vy end\n"
                                "  if z > 10 then z = 10; self.vz = -vz elseif z < -10 then z = -10; self.vz = -vz end\n"
                                "  self.x, self.y, self.z = x, y, z\n"
                                "end\n";

// Spread over the box, so that positions soon need all of a float's digits and objects bounce. No two
// objects share a coordinate, as in a game: their positions are not found among recent conversions.
Vector3 StartPosition(int index)
{
    return {-9.5f + 0.019f * float(index), -9.5f + 0.019f * float(index * 7 % 1000), -9.5f + 0.019f * float(index * 13 % 1000)};
}

// The least cost of the engine's road: a stock state whose globals are the handler's names ("this"
// the class, "object" the package), run one protected call per handler as the engine runs them, under
// a count hook as the engine's budget installs. Its C functions do no more than the handler asks: the
// object's numbers live in a plain array, a handle is the entry's address.
class FloorGame
{
public:
    FloorGame(const char* model, const char* handler, int count) : aThings(size_t(count))
    {
        pState = luaL_newstate();
        luaL_openlibs(pState);
        lua_sethook(pState, [](lua_State*, lua_Debug*) {}, LUA_MASKCOUNT, 1000);
        lua_newtable(pState);
        Bind("getTranslation", &GetTranslation);
        Bind("setTranslation", &SetTranslation);
        lua_pushinteger(pState, 0);
        lua_setfield(pState, -2, "kGlobalSpace");
        lua_setglobal(pState, "object");
        lua_newtable(pState);
        Bind("getObject", &GetObject);
        Bind("vx", &Variable<&Thing::fVX>);
        Bind("vy", &Variable<&Thing::fVY>);
        Bind("vz", &Variable<&Thing::fVZ>);
        lua_pushvalue(pState, -1);
        lua_setglobal(pState, "this");
        lua_setglobal(pState, model);
        bLoaded = luaL_dostring(pState, handler) == 0;
        lua_getglobal(pState, model);
        lua_getfield(pState, -1, "onEnterFrame");
        iHandler = luaL_ref(pState, LUA_REGISTRYINDEX);
        lua_settop(pState, 0);
        for (size_t i = 0; i < aThings.size(); ++i)
        {
            const Vector3 start = StartPosition(int(i));
            aThings[i] = {start.x, start.y, start.z, 1.3, -2.7, 0.9};
        }
    }
    ~FloorGame() { lua_close(pState); }
    FloorGame(const FloorGame&) = delete;
    FloorGame& operator=(const FloorGame&) = delete;

    bool Frame() const
    {
        bool ran = bLoaded;
        for (Thing& thing : aThings)
        {
            pCurrent = &thing;
            lua_rawgeti(pState, LUA_REGISTRYINDEX, iHandler);
            ran = lua_pcall(pState, 0, 0, 0) == 0 && ran;
        }
        return ran;
    }
    double FirstX() const { return aThings.front().fX; }
    lua_State* GetState() const { return pState; }

private:
    struct Thing
    {
        double fX, fY, fZ, fVX, fVY, fVZ;
    };
    void Bind(const char* name, lua_CFunction function) const
    {
        lua_pushcfunction(pState, function);
        lua_setfield(pState, -2, name);
    }
    static Thing* Handle(lua_State* state) { return static_cast<Thing*>(lua_touserdata(state, 1)); }
    static int GetObject(lua_State* state)
    {
        lua_pushlightuserdata(state, pCurrent);
        return 1;
    }
    template <double Thing::*Field>
    static int Variable(lua_State* state)
    {
        if (lua_gettop(state) == 1)
            pCurrent->*Field = lua_tonumber(state, 1);
        lua_pushnumber(state, pCurrent->*Field);
        return 1;
    }
    static int GetTranslation(lua_State* state)
    {
        const Thing* thing = Handle(state);
        lua_pushnumber(state, thing->fX);
        lua_pushnumber(state, thing->fY);
        lua_pushnumber(state, thing->fZ);
        return 3;
    }
    static int SetTranslation(lua_State* state)
    {
        Thing* thing = Handle(state);
        thing->fX = lua_tonumber(state, 2);
        thing->fY = lua_tonumber(state, 3);
        thing->fZ = lua_tonumber(state, 4);
        return 0;
    }

    lua_State* pState = nullptr;
    bool bLoaded = false;
    int iHandler = LUA_NOREF;
    mutable std::vector<Thing> aThings;
    static inline Thing* pCurrent = nullptr;
};


struct MoverGame : ScriptedGame
{
    MoverGame() : ScriptedGame("Mover", kMoverHandlers, {{"vx", 1.3f}, {"vy", -2.7f}, {"vz", 0.9f}}, {}, kObjects, "Movers")
    {
        for (int i = 0; i < kObjects; ++i)
            aObjects[size_t(i)]->GetTransform().SetTranslation(StartPosition(i), kGlobalSpace);
        // The first frame initialises the instances; every later one calls onEnterFrame.
        GameFrame();
    }
};

void BM_MoveAndBounce(benchmark::State& state)
{
    static const MoverGame game;
    static const PlainLuaGame plain(std::string(kPlainMover) +
                                    PlainObjects("Mover", "function ( i ) return { x = -9.5 + 0.019 * i, y = -9.5 + 0.019 * ( i * 7 % 1000 ), "
                                                          "z = -9.5 + 0.019 * ( i * 13 % 1000 ), vx = 1.3, vy = -2.7, vz = 0.9 } end") +
                                    "frame = step\n");
    const Vector3 before = game.aObjects.front()->GetTransform().GetTranslation();
    const double plainBefore = plain.Evaluate("all ( ) [ 1 ].x");
    static const FloorGame floor("Mover", kMoverHandlers.front().sText.c_str(), kObjects);
    const double floorBefore = floor.FirstX();
    RunRace(state, 2.4, [&] { return game.GameFrame(); }, [] { return EmptyGame().GameFrame(); }, [&] { return plain.Frame(); }, [&] { return floor.Frame(); });
    // Object 0 starts at x -9.5 moving up at 1.3 a second: after any frame its x changed.
    if (!plain.bLoaded || game.aObjects.front()->GetTransform().GetTranslation().x == before.x || plain.Evaluate("all ( ) [ 1 ].x") == plainBefore ||
        floor.FirstX() == floorBefore)
        state.SkipWithError("the objects did not move");
}
BENCHMARK(BM_MoveAndBounce)->Unit(benchmark::kMicrosecond);

// Empty handlers --------------------------------------------------------------------------------------

const std::vector<Bench::ScriptedHandler> kIdleHandlers = {{"onEnterFrame", "function Idle.onEnterFrame ( )\nend\n"}};

struct IdleGame : ScriptedGame
{
    IdleGame() : ScriptedGame("Idle", kIdleHandlers, {}, {}, kObjects, "Idlers") { GameFrame(); }
};

void BM_EmptyHandlers(benchmark::State& state)
{
    static const IdleGame game;
    static const PlainLuaGame plain("Idle = { }\nIdle.__index = Idle\nfunction Idle:onEnterFrame ( )\nend\n" + PlainObjects("Idle", "function ( i ) return { } end") +
                                    "frame = step\n");
    // The handlers have no effect to look at: a call hook counts them over one frame either side
    // (the plain frame is a Lua function too).
    if (CountLuaCalls(game.pGame->GetAIRuntime()->GetLuaState(), [&] { game.GameFrame(); }) != kObjects ||
        CountLuaCalls(plain.pState, [&] { plain.Frame(); }) != kObjects + 1)
        state.SkipWithError("the handlers did not all run");
    static const FloorGame floor("Idle", kIdleHandlers.front().sText.c_str(), kObjects);
    if (CountLuaCalls(floor.GetState(), [&] { floor.Frame(); }) != kObjects)
        state.SkipWithError("the handlers did not all run");
    RunRace(state, 1.3, [&] { return game.GameFrame(); }, [] { return EmptyGame().GameFrame(); }, [&] { return plain.Frame(); }, [&] { return floor.Frame(); });
    if (!plain.bLoaded)
        state.SkipWithError("the plain game did not load");
}
BENCHMARK(BM_EmptyHandlers)->Unit(benchmark::kMicrosecond);

// Events to a peer ------------------------------------------------------------------------------------

const char* const kPlainPinger = "Pinger = { }\n"
                                 "Pinger.__index = Pinger\n"
                                 "function Pinger:onEnterFrame ( )\n"
                                 "  SEND ( self.peer, \"onPing\", self )\n"
                                 "end\n"
                                 "function Pinger:onPing ( sender )\n"
                                 "  if sender then self.pings = self.pings + 1 end\n"
                                 "end\n";

const char* const kPlainPeers = "local made = { }\n"
                                "local function peer ( i )\n"
                                "  made[i] = { pings = 0 }\n"
                                "  if i > 0 then made[i - 1].peer = made[i] end\n"
                                "  made[i].peer = made[0]\n"
                                "  return made[i]\n"
                                "end\n";

std::string PlainPingers(const char* send, const char* sender, const char* frame)
{
    std::string handlers = kPlainPinger;
    handlers.replace(handlers.find("SEND"), 4, send);
    return std::string(sender) + handlers + kPlainPeers + PlainObjects("Pinger", "peer") + frame;
}

template <typename Game>
void RunPings(benchmark::State& state, double goal, const Game& game, const PlainLuaGame& plain)
{
    const float before = game.GetNumberVariable(0, "pings");
    const double plainBefore = plain.Evaluate("all ( ) [ 1 ].pings");
    const int64_t frames =
        RunRace(state, goal, [&] { return game.GameFrame(); }, [] { return EmptyGame().GameFrame(); }, [&] { return plain.Frame(); });
    if (!plain.bLoaded || game.GetNumberVariable(0, "pings") != before + float(frames) || plain.Evaluate("all ( ) [ 1 ].pings") != plainBefore + double(frames))
        state.SkipWithError("the events were not all counted");
}

void BM_QueuedEvents(benchmark::State& state)
{
    static const Bench::PingerGame game("sendEvent", kObjects, "Queued");
    // The queue of one frame is delivered at the start of the next, as the game's frame does.
    static const PlainLuaGame plain(PlainPingers("send", "local targets, events, senders, count = { }, { }, { }, 0\n"
                                                         "local function send ( target, event, sender )\n"
                                                         "  count = count + 1 targets[count] = target events[count] = event senders[count] = sender\n"
                                                         "end\n",
                                                 "function frame ( )\n"
                                                 "  local n = count\n"
                                                 "  count = 0\n"
                                                 "  for i = 1, n do local target = targets[i] target[events[i]] ( target, senders[i] ) end\n"
                                                 "  step ( )\n"
                                                 "end\n"
                                                 "frame ( )\n"));
    RunPings(state, 1.5, game, plain);
}
BENCHMARK(BM_QueuedEvents)->Unit(benchmark::kMicrosecond);

void BM_ImmediateEvents(benchmark::State& state)
{
    static const Bench::PingerGame game("sendEventImmediate", kObjects, "Immediate");
    static const PlainLuaGame plain(PlainPingers("send", "local function send ( target, event, sender ) target[event] ( target, sender ) end\n", "frame = step\n"));
    RunPings(state, 2.0, game, plain);
}
BENCHMARK(BM_ImmediateEvents)->Unit(benchmark::kMicrosecond);
}
