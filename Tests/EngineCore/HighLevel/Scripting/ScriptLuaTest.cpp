/*
 * Exercises the Lua scripting layer from both ends: C++ calls into the chunk, memory, state,
 * handle and string-pool classes, and script code run in a live state. Most cases use a fixture
 * that opens a Lua state for the test, runs a snippet and turns its results or its error into one
 * string to compare. Texts and precompiled chunks pass through the engine's loaders and the tools'
 * compiler or loader, so that a refusal is checked in several places against the same wording.
 * Tests of files publish a temporary folder as the game's root while they run, and must withdraw
 * it before the next test.
 */
#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptHandleTable.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaChunk.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaErrors.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaMemory.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaState.h"
#include "EngineCore/HighLevel/Scripting/ScriptNativeStringPool.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/String.h"
#include "EngineCore/LowLevel/Foundation/StringManager.h"
#include "Tests/Support/LogRecorder.h"
#include "Tests/Support/TempFolder.h"
#include "Tools/AI/LuaChunkCompiler.h"
#include "Tools/AI/LuaChunkLoader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
using Testing::LogRecorder;

// A failed compile is recorded with EXPECT, which does not stop the test, so the caller still gets
// whatever bytes the buffer holds. The size is passed explicitly because a binary chunk contains
// zero bytes that would end a C string early.
std::string Compile(const std::string& source, const std::string& name)
{
    Buffer chunk;
    String error;
    EXPECT_TRUE(Tools::LuaChunkCompiler::Compile(source.c_str(), name.c_str(), chunk, error)) << error.GetBuffer();
    return std::string(reinterpret_cast<const char*>(chunk.GetData()), chunk.GetDataSize());
}

// GoogleTest builds a new fixture object for each test, so globals set in one test are not seen in
// the next.
class ScriptLuaTest : public ::testing::Test
{
protected:
    ~ScriptLuaTest() override { ScriptLuaState::Close(pState); }

    // What `code` returns, each value through "tostring", joined by "|".
    std::string Run(const std::string& code)
    {
        // Clears what an earlier call or a direct load left behind. Without it, the loop below
        // would count old values as results of this code.
        lua_settop(pState, 0);
        // A text that does not compile and one that raises an error both leave a message on top of
        // the stack, so a test sees either as "error: " plus that message. LUA_MULTRET keeps
        // however many values the code returned.
        if (luaL_loadstring(pState, code.c_str()) != 0 || lua_pcall(pState, 0, LUA_MULTRET, 0) != 0)
            return std::string("error: ") + lua_tostring(pState, -1);
        std::string values;
        // The stack top is read again at each pass, which works because the body pops exactly what
        // it pushes. Returning 2 and 10 gives "2|10"; returning nothing leaves the top at 0 and
        // gives an empty string, unlike a returned nil, which gives "nil".
        for (int i = 1; i <= lua_gettop(pState); ++i)
        {
            lua_getglobal(pState, "tostring");
            lua_pushvalue(pState, i);
            // The call consumes the function and its argument and leaves one string, so the
            // results at 1 to i keep their indices.
            lua_call(pState, 1, 1);
            values += (i > 1 ? "|" : "") + std::string(lua_tostring(pState, -1));
            lua_pop(pState, 1);
        }
        return values;
    }

    void SetGlobal(const char* name, const std::string& bytes)
    {
        // The explicit length carries embedded zero bytes into Lua, which the binary chunks and
        // the file name with a zero byte depend on.
        lua_pushlstring(pState, bytes.data(), bytes.size());
        lua_setglobal(pState, name);
    }

    // Opened by the member initializer, before the test body starts, and closed by the destructor
    // even when an ASSERT leaves the body early.
    lua_State* pState = ScriptLuaState::Open();
};

TEST(ScriptLuaErrorsTest, TextsNameTheModelMemberFromTheFullSource)
{
    const std::string longModel(100, 'L');
    struct Case
    {
        std::string sSource;
        // Null marks the case whose expected text is put together in the loop, as it contains the
        // generated 100-letter name.
        const char* pExpected;
    };
    // With a marker, the name splits into kind, model and member, and "line" is in lower case.
    // Without one, the text takes another form with "Line". In the My_Stateful case "_State"
    // matches at index 2 and one further character, the "f", is dropped as the separator, which
    // leaves "ul_Handler_onInit" as the member. In the Idle case the split happens once, so
    // "Idle_onLoop" stays whole.
    const Case cases[] = {
        {"Guard_Handler_onHit", "[Handler] Guard.onHit (line 12): boom"},
        {"Guard_Function_think", "[Function] Guard.think (line 12): boom"},
        {"Guard_State_Idle_onLoop", "[State] Guard.Idle_onLoop (line 12): boom"},
        {"Enemies/Guard_Handler_onHit", "[Handler] Enemies/Guard.onHit (line 12): boom"},
        // The earliest marker wins, even inside the model's own name.
        {"My_Stateful_Handler_onInit", "[State] My.ul_Handler_onInit (line 12): boom"},
        {"Loose", "Loose\"] (Line 12): boom"},
        {"?", "?\"] (Line 12): boom"},
        {"=stdin", " (Line 12): boom"},
        {longModel + "_Function_f", nullptr},
    };
    for (const Case& test : cases)
    {
        char text[1024];
        ScriptLuaErrors::FormatText(test.sSource.c_str(), 12, "boom", text, sizeof(text));
        // The model name must come through uncut at 100 letters, so a shortened display form of
        // the source would fail here.
        const std::string expected = test.pExpected ? test.pExpected : "[Function] " + longModel + ".f (line 12): boom";
        EXPECT_EQ(text, expected) << test.sSource;
    }
}

TEST_F(ScriptLuaTest, OnlyChunksOfThisHostPassTheHeaderCheck)
{
    const std::string chunk = Compile("return 1", "M_Function_f");
    // Works on a copy, so each case differs from the good chunk in a single header byte.
    auto patched = [&](size_t at, char value) {
        std::string bytes = chunk;
        bytes[at] = value;
        return bytes;
    };
    struct Case
    {
        std::string sBytes;
        const char* pError;
    };
    // The offsets follow the 12-byte header of Lua 5.1: signature at 0 to 3, version at 4, format
    // at 5, byte order at 6, then the type sizes and, at 11, the integral flag. The version byte
    // holds one digit per half, so 0x52 reads as 5.2. The cut chunk and "return 1" are both 8
    // bytes long yet give different errors: a wrong signature is reported even when the input is
    // also too short. The expected sizes are those of a 64-bit little-endian host.
    const Case cases[] = {
        {chunk, ""},
        {patched(4, 0x50), "chunk too old: read version 5.0; expected at least 5.1"},
        {patched(4, 0x52), "chunk too new: read version 5.2; expected at most 5.1"},
        {patched(0, 'x'), "bad signature in chunk"},
        {chunk.substr(0, 8), "unexpected end of file in chunk"},
        {patched(5, 1), "virtual machine mismatch in chunk: format is 0 but read 1"},
        {patched(6, 0), "virtual machine mismatch in chunk: endianness is 1 but read 0"},
        {patched(8, 4), "virtual machine mismatch in chunk: size of size_t is 8 but read 4"},
        {patched(10, 4), "virtual machine mismatch in chunk: size of number is 8 but read 4"},
        {patched(11, 1), "virtual machine mismatch in chunk: integral is 0 but read 1"},
        {"return 1", "bad signature in chunk"},
    };
    for (const Case& test : cases)
    {
        String error;
        // An empty expected error stands for acceptance, so the boolean result and the text are
        // checked against the same field.
        EXPECT_EQ(ScriptLuaChunk::CheckHeader(test.sBytes.data(), uint32(test.sBytes.size()), "chunk", error), *test.pError == 0);
        EXPECT_EQ(error, test.pError);
        // The tools' loader must agree with the header check on the same bytes, in its verdict and
        // in its wording.
        const int status = Tools::LuaChunkLoader::Load(pState, test.sBytes.data(), uint32(test.sBytes.size()), "chunk");
        EXPECT_EQ(status == 0, *test.pError == 0);
        if (status != 0)
        {
            EXPECT_STREQ(lua_tostring(pState, -1), test.pError);
        }
        // Drops the loaded function or the error message, one of which each load leaves on the
        // stack.
        lua_settop(pState, 0);
    }
    String error;
    // The name is shown in Lua's display form: a leading "@" marks a file and is removed. A name
    // that itself starts with the escape byte of a binary chunk is shown as "binary string".
    EXPECT_FALSE(ScriptLuaChunk::CheckHeader("x", 1, "@file.lub", error));
    EXPECT_EQ(error, "bad signature in file.lub");
    EXPECT_FALSE(ScriptLuaChunk::CheckHeader("x", 1, "\033Lua", error));
    EXPECT_EQ(error, "bad signature in binary string");
}

TEST_F(ScriptLuaTest, AChunkClaimingAHugeLengthIsRefusedBeforeTheMemoryIsTaken)
{
    std::string chunk = Compile("return 'text'", "M_Function_f");
    // The source name's length, the first field after the header.
    const uint64 claimed = 0xC0000000u;
    // Offset 12 is just past the header, and 8 is the width of size_t that the header declares.
    // The claimed length is 3 GiB, far more than the chunk holds. The expected status is
    // LUA_ERRMEM, not a syntax error, so the refusal comes as a memory failure.
    chunk.replace(12, 8, reinterpret_cast<const char*>(&claimed), 8);
    EXPECT_EQ(Tools::LuaChunkLoader::Load(pState, chunk.data(), uint32(chunk.size()), "M_Function_f"), LUA_ERRMEM);
    lua_settop(pState, 0);
    // The limit is the loader's alone.
    EXPECT_EQ(Run("local t = {} for i = 1, 200000 do t[i] = i end return #t"), "200000");
}

// The started game's root folder, as the kernel publishes it.
struct GameRoot
{
    // The slash is added here, so callers pass a folder without one. The root is published as the
    // address of the member, and the destructor sets it back to null before that member is
    // destroyed.
    explicit GameRoot(const std::string& folder) : sRoot((folder + "/").c_str()) { CoreServices::SetRootPath(&sRoot); }
    ~GameRoot() { CoreServices::SetRootPath(nullptr); }
    String sRoot;
};

// The process's working folder, for the length of a test.
struct InFolder
{
    // The initializer stores the old folder before the body changes it. An InFolder declared after
    // its TempFolder is destroyed first, so the process has left the folder before the TempFolder
    // object goes.
    explicit InFolder(const std::string& folder) : oPrevious(std::filesystem::current_path()) { std::filesystem::current_path(folder); }
    ~InFolder() { std::filesystem::current_path(oPrevious); }
    std::filesystem::path oPrevious;
};

TEST_F(ScriptLuaTest, TheLoadersOfGameCodeRefusePrecompiledInput)
{
    Quorin::Testing::TempFolder folder;
    const std::string chunk = Compile("return 7", "seven");
    SetGlobal("binary", chunk);
    folder.Write("seven.lub", chunk);
    const std::string source = folder.Write("seven.lua", "return 7");
    SetGlobal("sourcePath", source);
    const std::string refused = "precompiled chunks are not accepted here";
    // The relative names below are looked up under this root; the process's working folder is left
    // as it was.
    GameRoot root(folder.Path());

    EXPECT_EQ(Run("return loadstring('return 7')()"), "7");
    EXPECT_EQ(Run("return loadfile('seven.lua')()"), "7");
    EXPECT_EQ(Run("return dofile('seven.lua')"), "7");
    // The reader is called again until it returns nil, hence the flag: the first call hands over
    // the whole text, the second ends it.
    EXPECT_EQ(Run("local done = false return load(function() if done then return nil end done = true return 'return 7' end)()"), "7");
    // Pieces make one text; an empty one ends it.
    EXPECT_EQ(Run("local pieces = { 'return ', 7, '', 'error' } local i = 0 return load(function() i = i + 1 return pieces[i] end)()"), "7");
    // An error inside the reader does not escape load; it becomes the second result. Level 0 keeps
    // a position from being added to the message.
    EXPECT_EQ(Run("return load(function() error('no piece', 0) end)"), "nil|no piece");

    // Without a name the chunk goes by its own bytes, which begin with the escape byte and so show
    // as "binary string". A given name replaces that.
    EXPECT_EQ(Run("return loadstring(binary)"), "nil|binary string: " + refused);
    EXPECT_EQ(Run("return loadstring(binary, 'named')"), "nil|named: " + refused);
    EXPECT_EQ(Run("return loadfile('seven.lub')"), "nil|seven.lub: " + refused);
    // dofile raises its failure where loadfile returns nil and a message, so it needs pcall to be
    // observed.
    EXPECT_EQ(Run("return pcall(dofile, 'seven.lub')"), "false|seven.lub: " + refused);
    EXPECT_EQ(Run("local done = false return load(function() if done then return nil end done = true return binary end)"),
              "nil|(load): " + refused);
    EXPECT_EQ(Run("return loadfile('missing.lua')"), "nil|cannot open missing.lua");
    // Stock Lua reads standard input when dofile gets no argument; here the file name is required.
    EXPECT_EQ(Run("return pcall(dofile)"), "false|bad argument #1 to '?' (string expected, got no value)");

    // The engine's own text loader refuses chunks as well.
    EXPECT_NE(ScriptLuaChunk::LoadText(pState, chunk.data(), uint32(chunk.size()), "text"), 0);
    EXPECT_EQ(lua_tostring(pState, -1), "text: " + refused);
}

std::string Repeated(const std::string& piece, uint32 count)
{
    std::string text;
    for (uint32 i = 0; i < count; ++i)
        text += piece;
    return text;
}

// Lua's compiler walks a whole jump list at each `and`, `or` and `elseif`: a long run of them takes it
// quadratic time. Runs up to the bound compile, one more is refused before the compiler starts, the
// same for a script's loaders and the tools' compiler; what only looks like a run (strings, comments,
// separate expressions, brackets of their own) is not one.
TEST_F(ScriptLuaTest, RunsTheCompilerTakesQuadraticTimeOverAreBoundedAlike)
{
    // The figure the script reference gives, written out: the refusals are read against it.
    constexpr uint32 kRun = 512;
    const std::string operators = "more than 512 'and' and 'or' operators in one expression, the most one may have";
    const std::string elseIfs = "more than 512 'elseif' in one 'if', the most one may have";
    struct Case
    {
        const char* pName;
        std::string sText;
        std::string sRefusal;  // empty: it compiles
    };
    // A piece holds two operators, so 256 pieces make exactly 512.
    const std::string alternate = Repeated(" and a or a", kRun / 2);
    // Cases come at the bound and one past it. The number that opens a refusal is the source line,
    // so "or past", which has a line break before its run, expects 2. A piece of the comparisons
    // case has four operators, and 128 pieces reach 512. The brackets case has 511 operators
    // outside and 511 inside brackets, 1022 together, and still compiles because each bracket
    // counts on its own. The statements case likewise holds 1536 operators in three separate runs
    // of 512.
    const Case cases[] = {
        {"and", "local a = 1 local x = a" + Repeated(" and a", kRun) + " return x", ""},
        {"and past", "local a = 1 local x = a" + Repeated(" and a", kRun + 1) + " return x", "1: " + operators},
        {"or past", "local a = 1\nlocal x = a" + Repeated(" or a", kRun + 1) + " return x", "2: " + operators},
        {"and or", "local a = 1 return a" + alternate, ""},
        {"and or past", "local a = 1 return a" + alternate + " or a", "1: " + operators},
        {"elseif", "local a = 1 if a then" + Repeated(" elseif a then", kRun) + " end return 1", ""},
        {"elseif past", "local a = 1 if a then" + Repeated(" elseif a then", kRun + 1) + " end return 1", "1: " + elseIfs},
        // Brackets and functions inside the run leave it one run.
        {"calls past", "local a, f = 1, math.max return a" + Repeated(" and f(a, a)", kRun + 1), "1: " + operators},
        {"functions past", "local a = 1 return a" + Repeated(" and function() return a end", kRun + 1), "1: " + operators},
        {"nested ifs past", "local a = 1 if a then" + Repeated(" elseif a then if a then elseif a then end", kRun + 1) + " end return 1",
         "1: " + elseIfs},
        // Comparisons end with '=' but are no assignment: the run goes on across them.
        {"equals", "local a = 1 return a == a" + Repeated(" and a == a", kRun), ""},
        {"equals past", "local a = 1 return a == a" + Repeated(" and a == a", kRun + 1), "1: " + operators},
        {"comparisons", "local a = 1 return a" + Repeated(" and a ~= a or a <= a and a >= a or a == a", kRun / 4), ""},
        {"comparisons past", "local a = 1 return a" + Repeated(" and a ~= a or a <= a and a >= a or a == a", kRun / 4) + " and a", "1: " + operators},
        // Separate expressions, brackets and texts are runs of their own, or none.
        {"statements", Repeated("local x = 1" + Repeated(" and 1", kRun) + "\n", 3) + "return 1", ""},
        {"arguments", "return math.max(1" + Repeated(" and 1", kRun) + ", 1" + Repeated(" and 1", kRun) + ")", ""},
        {"brackets", "return 1" + Repeated(" and (1 and 1)", kRun - 1), ""},
        {"index brackets", "local t = {} return 1" + Repeated(" and t[1 and 1]", kRun - 1), ""},
        {"table brackets", "return 1" + Repeated(" and {[1 and 1] = 1}", kRun - 1), ""},
        {"texts", "local s = '" + Repeated(" and", kRun + 1) + "' --[==[" + Repeated(" or", kRun + 1) + "]==]\n-- " + Repeated(" or", kRun + 1) +
                      "\nreturn [[" + Repeated(" elseif", kRun + 1) + "]] .. \"\\\"" + Repeated(" and", kRun + 1) + "\"",
         ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        SetGlobal("text", c.sText);
        // On success loadstring returns the function alone, so e is nil and the result reads
        // "true|nil".
        const std::string loaded = Run("local f, e = loadstring(text, '=shape') return f ~= nil, e");
        const std::string read = Run("local done = false return load(function() if done then return nil end done = true return text end, '=shape') ~= nil");
        Buffer chunk;
        String error;
        // The name goes in without "=", so errors show it as [string "shape"], while the script
        // calls above pass "=shape" and get plain "shape".
        const bool compiled = Tools::LuaChunkCompiler::Compile(c.sText.c_str(), "shape", chunk, error);
        if (c.sRefusal.empty())
        {
            EXPECT_EQ(loaded, "true|nil");
            EXPECT_EQ(read, "true");
            EXPECT_TRUE(compiled) << error.GetBuffer();
            // LoadText shares the compiler's bound and naming; the function or message it pushes
            // is removed at the end of the loop.
            EXPECT_EQ(ScriptLuaChunk::LoadText(pState, c.sText.data(), uint32(c.sText.size()), "shape"), 0);
        }
        else
        {
            EXPECT_EQ(loaded, "false|shape:" + c.sRefusal);
            EXPECT_EQ(read, "false");
            EXPECT_FALSE(compiled);
            EXPECT_EQ(error.GetBuffer(), "[string \"shape\"]:" + c.sRefusal);
            EXPECT_NE(ScriptLuaChunk::LoadText(pState, c.sText.data(), uint32(c.sText.size()), "shape"), 0);
            EXPECT_EQ(lua_tostring(pState, -1), "[string \"shape\"]:" + c.sRefusal);
        }
        lua_settop(pState, 0);
    }
}

// A compile takes no longer than its bound, whatever the text: Lua's compiler walks a loop's whole
// list of breaks at every break (minutes for this one), and is cut short at the bound with a text that
// names the chunk and the bound, in the engine and in the tools alike.
TEST_F(ScriptLuaTest, ACompileEndsAtItsTimeBound)
{
    // In Lua 5.1 a break must be the last statement of its block, so each one is wrapped in do and
    // end. That lets 300000 of them belong to the same loop.
    const std::string text = "local a while a do " + Repeated("do break end ", 300000) + " end";
    // In nanoseconds: 200,000,000 is the 0.2 s that the messages quote.
    constexpr uint64 kLimit = 200'000'000;
    Buffer chunk;
    String error;
    EXPECT_FALSE(Tools::LuaChunkCompiler::Compile(text.c_str(), "Breaks", chunk, error, kLimit));
    EXPECT_EQ(error.GetBuffer(), std::string("[string \"Breaks\"]: not compiled: time bound exceeded (0.2 s a compile)"));
    // A compile cut short must leave no partial chunk in the buffer.
    EXPECT_EQ(chunk.GetDataSize(), 0u);
    EXPECT_NE(ScriptLuaChunk::LoadText(pState, text.data(), text.size(), "=Breaks", kLimit), 0);
    EXPECT_EQ(lua_tostring(pState, -1), std::string("Breaks: not compiled: time bound exceeded (0.2 s a compile)"));
    lua_settop(pState, 0);
}

// Inside a running script, a compile ends at the script's deadline, not at a bound of its own: its text
// names the script's bound, and the script is spent, to stop at its next instruction.
TEST_F(ScriptLuaTest, ACompileInARunningScriptEndsAtTheScriptsDeadline)
{
    const std::string text = "local a while a do " + Repeated("do break end ", 300000) + " end";
    // Declared before the state that is opened with it, so it is still alive when that state is
    // closed. The fixture's own state was opened without a budget and plays no part here.
    ScriptBudget budget;
    budget.SetTimeLimit(200'000'000);
    lua_State* state = ScriptLuaState::Open(&budget);
    ASSERT_NE(state, nullptr);
    // The load must fall between Enter and Leave to count as part of a running script. It passes
    // no limit of its own, so the message says "a frame" where a free-standing compile says "a
    // compile".
    budget.Enter();
    EXPECT_NE(ScriptLuaChunk::LoadText(state, text.data(), text.size(), "=Breaks"), 0);
    EXPECT_EQ(lua_tostring(state, -1), std::string("Breaks: not compiled: time bound exceeded (0.2 s a frame)"));
    // The time ran out inside the compiler, but the instruction allowance must be emptied as well;
    // that is what stops the script when control returns to it.
    EXPECT_EQ(budget.GetInstructionsLeft(), 0u);
    budget.Leave();
    ScriptLuaState::Close(state);
}

TEST_F(ScriptLuaTest, ScriptFilesComeOnlyFromTheGamesOwnFolder)
{
    // A separate temporary folder, so the links made below lead right out of the game's tree and
    // not merely to a neighbouring file.
    Quorin::Testing::TempFolder outside;
    const std::string secret = outside.Write("secret.lua", "return 'secret'");
    Quorin::Testing::TempFolder folder;
    folder.Write("game/Scripts/inside.lua", "return 'inside'");
    folder.Write("working.lua", "return 'working'");
    std::filesystem::create_directory_symlink(outside.Path(), folder / "game/Linked");
    std::filesystem::create_symlink(secret, folder / "game/Scripts/link.lua");
    // A relative link target is resolved from the folder that holds the link, so this one points
    // to Scripts/inside.lua.
    std::filesystem::create_symlink("inside.lua", folder / "game/Scripts/near.lua");
    GameRoot root(folder / "game");
    // The working folder is the parent of the root and holds working.lua, so a loader that fell
    // back to the working folder would find the file and fail the test.
    InFolder working(folder.Path());
    // 23 is the 18 characters of the path, the zero byte and the 4 of ".txt". The length must be
    // given, or the string would end at the zero.
    SetGlobal("withNul", std::string("Scripts/inside.lua\0.txt", 23));

    EXPECT_EQ(Run("return dofile('Scripts/inside.lua')"), "inside");
    // A link that stays inside the game's folder is followed.
    EXPECT_EQ(Run("return dofile('Scripts/near.lua')"), "inside");
    // These cover a name that exists only in the working folder, climbing out with "..", a linked
    // file, a file below a linked folder, and URL-like prefixes. The message is the same as for a
    // missing file, so a script cannot tell that something exists outside.
    const char* hostile[] = {
        "working.lua",
        "../working.lua",
        "Scripts/../../working.lua",
        "Scripts/link.lua",
        "Linked/secret.lua",
        "file://Scripts/inside.lua",
        "file:Scripts/inside.lua",
    };
    for (const char* name : hostile)
        EXPECT_EQ(Run(std::string("return loadfile('") + name + "')"), std::string("nil|cannot open ") + name) << name;
    EXPECT_EQ(Run("return loadfile('" + secret + "')"), "nil|cannot open " + secret);
    // The part before the zero byte names a real script, yet the load is refused. The message ends
    // at the zero, so ".txt" does not appear in it.
    EXPECT_EQ(Run("return loadfile(withNul)"), "nil|cannot open Scripts/inside.lua");
    EXPECT_EQ(Run("return pcall(dofile, 'Linked/secret.lua')"), "false|cannot open Linked/secret.lua");
}

TEST_F(ScriptLuaTest, WithoutAGameNoScriptFileIsRead)
{
    Quorin::Testing::TempFolder folder;
    folder.Write("working.lua", "return 'working'");
    // The file is present in the working folder, so the failure comes from the unset root and not
    // from a missing file.
    InFolder working(folder.Path());
    EXPECT_EQ(Run("return loadfile('working.lua')"), "nil|cannot open working.lua");
}

TEST_F(ScriptLuaTest, TheBaseLibraryKeepsTheOlderBehavioursGameCodeRelieson)
{
    // "n" counts, so nil arguments survive; a table without it counts its items.
    EXPECT_EQ(Run("return select('#', unpack({n = 4, 1, nil, 3}))"), "4");
    EXPECT_EQ(Run("return unpack({1, 2, 3}, 2)"), "2|3");
    // The older form takes a number and returns nothing, which Run shows as an empty string.
    EXPECT_EQ(Run("return collectgarbage(0)"), "");
    EXPECT_EQ(Run("return type(collectgarbage('count'))"), "number");
    // The first resume passes a = 1 and yields 2; the second makes b = 5 and returns 10. The
    // discarded first results are the success flags.
    EXPECT_EQ(Run("local co = coroutine.create(function(a) local b = coroutine.yield(a + 1) return b * 2 end)"
                  " local _, x = coroutine.resume(co, 1) local _, y = coroutine.resume(co, 5) return x, y"),
              "2|10");
    // The string library is not opened, so the snippets in these tests have to do without it.
    EXPECT_EQ(Run("return string"), "nil");
}

TEST_F(ScriptLuaTest, GameCodesProtectedCallsReceiveTheRebuiltTexts)
{
    const std::string code = "local t\nfunction f() return t.x end\nfunction g() error('plain') end";
    ASSERT_EQ(luaL_loadbuffer(pState, code.data(), code.size(), "Guard_Function_f"), 0);
    // Running the chunk only defines the globals f and g; the errors come when the calls below
    // reach them.
    ASSERT_EQ(lua_pcall(pState, 0, 0, 0), 0);
    EXPECT_EQ(Run("return pcall(f)"), "false|[Function] Guard.f (line 2): attempt to index upvalue 't' (a nil value)");
    // The handler already receives the rebuilt text, so the rewriting happens before the handler
    // runs, not when xpcall returns.
    EXPECT_EQ(Run("return xpcall(f, function(e) return 'seen ' .. e end)"),
              "false|seen [Function] Guard.f (line 2): attempt to index upvalue 't' (a nil value)");
    // Raised by a native function: the message as it is.
    EXPECT_EQ(Run("return pcall(g)"), "false|[string \"Guard_Function_f\"]:3: plain");
    EXPECT_EQ(Run("return pcall(function(a, b) return a + b end, 1, 2)"), "true|3");
}

// The arguments follow Lua's allocator contract: user data, block, old size, new size. Lua assumes
// that a shrink cannot fail, so when no smaller block is to be had the old one must be returned
// instead of null.
TEST(ScriptLuaMemoryTest, AShrinkThatFindsNoMemoryKeepsItsBlock)
{
    void* block = ScriptLuaMemory::Allocate(nullptr, nullptr, 0, 200);
    ASSERT_NE(block, nullptr);
    // A known pattern, so that the bytes can be compared after the block has finally moved.
    std::memset(block, 'q', 200);
    // Within its pool class a block stays where it is.
    EXPECT_EQ(ScriptLuaMemory::Allocate(nullptr, block, 200, 190), block);
    ScriptLuaMemory::FailNextRequests(1);
    // Going from 190 to 20 leaves the pool class and needs another block. That request is the one
    // made to fail, so the address stays the same and the block is counted as kept.
    EXPECT_EQ(ScriptLuaMemory::Allocate(nullptr, block, 190, 20), block);
    EXPECT_EQ(ScriptLuaMemory::GetKeptBlockCount(), 1u);
    ScriptLuaMemory::FailNextRequests(1);
    // Growth, by contrast, may fail: null is returned and the old block stays valid, which the
    // repeated call below relies on.
    EXPECT_EQ(ScriptLuaMemory::Allocate(nullptr, block, 20, 300), nullptr);
    // Lua now believes the block is 20 bytes although it was allocated for 200. The move must
    // still release it properly, which the kept count going back to 0 shows.
    void* moved = ScriptLuaMemory::Allocate(nullptr, block, 20, 300);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(ScriptLuaMemory::GetKeptBlockCount(), 0u);
    EXPECT_EQ(std::string(static_cast<char*>(moved), 20), std::string(20, 'q'));
    // A new size of 0 frees the block, and the contract asks for null in return.
    EXPECT_EQ(ScriptLuaMemory::Allocate(nullptr, moved, 300, 0), nullptr);
}

TEST_F(ScriptLuaTest, AStateRunsOnTheEnginePoolsAndPanicsIntoTheLog)
{
    EXPECT_EQ(Run("local t = {} for i = 1, 5000 do t[i] = tostring(i) end for i = 1, 5000 do t[i] = nil end return #t"), "0");
    EXPECT_EQ(Run("return collectgarbage(0)"), "");
    LogRecorder log;
    // Called directly, so control comes back here. When Lua itself reaches the panic function, it
    // ends the process once that function returns.
    ScriptLuaState::Panic(pState);
    EXPECT_EQ(LogRecorder::Lines(), (std::vector<Testing::LogLine>{{'E', 5, "Panic in Lua!"}}));
}

// Texts a script drops leave no pools behind once collected: a game that moves on to texts of another
// length holds the pools of that length alone. The texts are made, dropped and collected in one call,
// so that no object the script keeps (its next chunk) lands among them.
TEST_F(ScriptLuaTest, TextsDroppedAndCollectedGiveTheirPoolsBack)
{
    // The lambda captures nothing, as it must to convert to a plain lua_CFunction, so the size
    // class arrives as a script argument.
    lua_pushcfunction(pState, [](lua_State* state) {
        lua_pushnumber(state, StringManager::GetInstance()->GetPoolCount(uint32(lua_tonumber(state, 1))));
        return 1;
    });
    lua_setglobal(pState, "pools");
    // A text's Lua block is its length and 25 bytes: each length below falls in a size class of its own.
    for (const uint32 length : {7u, 30u, 90u, 200u})
    {
        // For example, length 7 needs 7 + 25 = 32 bytes and length 200 needs 225.
        const uint32 sizeClass = StringManager::GetSizeClass(length + 25);
        SCOPED_TRACE(length);
        const uint32 before = StringManager::GetInstance()->GetPoolCount(sizeClass);
        // Enough texts for three pools. Lua stores equal strings once, so each text ends in a
        // different number; 1000000 + i has seven digits, which is why the prefix has length - 7
        // letters and why 7 is the shortest length tried.
        const std::string count = std::to_string(3 * StringManager::GetBlocksPerPool(sizeClass));
        // After the collection, anything the pools do not serve (a table's array).
        const std::string outcome = Run("local c = " + std::to_string(sizeClass) + " local texts = { } for i = 1, " + count + " do texts [ i ] = '" +
                                        std::string(length - 7, 'a') +
                                        "' .. ( 1000000 + i ) end\n"
                                        "local length, filled = #texts [ 1 ], pools ( c )\n"
                                        "texts = nil collectgarbage ( 'collect' )\n"
                                        "local t = { } for i = 1, 64 do t [ i ] = i end\n"
                                        "return length, filled, pools ( c )");
        unsigned made = 0, filled = 0, after = 0;
        // If the script fails, the outcome begins with "error:" and no number is read, so the test
        // stops here and prints the message.
        ASSERT_EQ(std::sscanf(outcome.c_str(), "%u|%u|%u", &made, &filled, &after), 3) << outcome;
        EXPECT_EQ(made, length);
        // Three pools' worth were filled; at most one spare stays.
        EXPECT_GE(filled, before + 2);
        // The comparison is with the count before the run, since the state's other strings and
        // objects may already hold pools of this class.
        EXPECT_LE(after, before + 1);
    }
}

TEST(ScriptHandleTableTest, AHandleKeptPastItsCallNamesNothing)
{
    ScriptHandleTable table;
    // Only the addresses of these matter; the table hands the pointers back without reading them
    // here.
    int first = 0, second = 0;
    const uint64 handle = table.AddHandle(ScriptHandleTable::kKindObject, &first);
    EXPECT_EQ(table.GetHandle(handle, ScriptHandleTable::kKindObject), &first);
    // A handle answers only to the kind it was added under, so an object's handle asked for as a
    // scene yields null.
    EXPECT_EQ(table.GetHandle(handle, ScriptHandleTable::kKindScene), nullptr);
    table.Clear();
    const uint64 next = table.AddHandle(ScriptHandleTable::kKindObject, &second);
    // After the clear the same low 32 bits are given out again. The upper half must therefore
    // differ between the two handles, and that difference is what makes the old one yield null
    // instead of the second object.
    EXPECT_EQ(uint32(next), uint32(handle));
    EXPECT_EQ(table.GetHandle(handle, ScriptHandleTable::kKindObject), nullptr);
    EXPECT_EQ(table.GetHandle(next, ScriptHandleTable::kKindObject), &second);
    // The low half alone is refused even while its entry is in use.
    EXPECT_EQ(table.GetHandle(uint32(next), ScriptHandleTable::kKindObject), nullptr);

    // Owning entries are released at the clear, once.
    static std::vector<void*> released;
    // Static so that the lambda can use it without a capture; emptied first because it would keep
    // its contents if the test ran again in the same process.
    released.clear();
    table.SetReleaseFunction([](uint8, void* value) { released.push_back(value); });
    table.AddHandle(ScriptHandleTable::kKindTable, &first, true);
    table.AddHandle(ScriptHandleTable::kKindTable, &second, false);
    table.Clear();
    // The second clear must find no entries left, or the owned pointer would be released twice.
    // The entry added with false is never passed to the function.
    table.Clear();
    EXPECT_EQ(released, std::vector<void*>{&first});
}

TEST(ScriptNativeStringPoolTest, ReserveGrowsNeverShrinksAndEmpties)
{
    ScriptNativeStringPool pool;
    // A pool with nothing reserved has capacity 0, so even one byte is refused.
    EXPECT_EQ(pool.Allocate(1), nullptr);
    ASSERT_TRUE(pool.Reserve(64));
    ASSERT_NE(pool.Allocate(32), nullptr);
    // Reserving less than the capacity keeps the 64 bytes but still resets the used count to 0.
    // Memory handed out earlier is therefore given out again, and pointers from before a Reserve
    // must not be kept.
    ASSERT_TRUE(pool.Reserve(16));
    EXPECT_EQ(pool.GetCapacity(), 64u);
    EXPECT_EQ(pool.GetUsed(), 0u);
    LogRecorder log;
    EXPECT_NE(pool.Allocate(32), nullptr);
    EXPECT_NE(pool.Allocate(32), nullptr);
    // The two allocations before this one use 32 + 32 = 64 bytes exactly, so the third finds 0
    // left, returns null and logs a single overflow line.
    EXPECT_EQ(pool.Allocate(32), nullptr);
    EXPECT_EQ(LogRecorder::CountBeginningWith("QelX::AIVariable::StringPool overflow: 32 bytes requested, only 0 on 64 available"), 1u);
}
}
}
