#include "EngineCore/HighLevel/Scripting/ScriptLuaChunk.h"

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/HighLevel/Scripting/ScriptLuaErrors.h"
#include "EngineCore/HighLevel/Scripting/ScriptSourceShape.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileUtils.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/String.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::EngineCore
{
namespace
{
constexpr char kSignature[] = "\033Lua";
constexpr uint32 kHeaderSize = 12;
constexpr uint8 kVersion = 0x51;
constexpr const char* kBinaryRefused = "precompiled chunks are not accepted here";
// What compiling a byte of source costs a script, in instructions: dense code compiles at about the
// time 25 instructions take, so compiling within a budget ends about as soon as running does.
constexpr uint64 kCompileInstructionsPerByte = 32;
// What the compiler reads at a time. The clock is looked at before each piece, so a compile ends at
// most one piece's work past its deadline: Lua's compiler can take time that grows with all the text
// before a token (a loop's breaks), which no charge by the byte sees.
constexpr size_t kCompilePiece = 256;

// The header bytes after the version, with the names the mismatch texts give them.
struct HeaderByte
{
    const char* pName;
    uint8 iExpected;
    bool bSize;
};
constexpr HeaderByte kHeaderBytes[] = {{"format", 0, false},          {"endianness", 1, false},     {"int", sizeof(int), true},
                                       {"size_t", sizeof(size_t), true}, {"Instruction", 4, true},  {"number", sizeof(lua_Number), true},
                                       {"integral", 0, false}};

// The name the messages give a chunk: without a leading "@" or "=", and "binary string" for a name
// that is itself precompiled.
const char* MessageName(const char* name)
{
    if (!name)
        return "?";
    if (name[0] == '@' || name[0] == '=')
        return name + 1;
    return name[0] == kSignature[0] ? "binary string" : name;
}

// Reads a text in pieces until its deadline, refusing it at its first byte when precompiled.
struct GuardedReader
{
    const char* pText = nullptr;
    size_t iLength = 0;
    size_t iRead = 0;
    // The running script's bound, or the compile's own outside script calls.
    ScriptBudget* pRunning = nullptr;
    ScriptClock oClock;
    bool bBinary = false;
    bool bLate = false;
};

const char* ReadGuarded(lua_State*, void* data, size_t* size)
{
    GuardedReader& reader = *static_cast<GuardedReader*>(data);
    *size = 0;
    if (reader.iRead == 0 && reader.iLength && reader.pText[0] == kSignature[0])
    {
        reader.bBinary = true;
        return nullptr;
    }
    if (reader.iRead >= reader.iLength)
        return nullptr;
    if (reader.pRunning ? reader.pRunning->IsOutOfTime() : reader.oClock.IsPast())
    {
        reader.bLate = true;
        return nullptr;
    }
    const char* piece = reader.pText + reader.iRead;
    *size = reader.iLength - reader.iRead < kCompilePiece ? reader.iLength - reader.iRead : kCompilePiece;
    reader.iRead += *size;
    return piece;
}

// A compile the clock cut short: the running script stops with it, and the text names the chunk and
// the bound.
void RefuseLate(lua_State* state, ScriptBudget* running, uint64 timeLimit, const char* name)
{
    char chunk[ScriptLuaErrors::kChunkIdSize];
    ScriptLuaErrors::BuildChunkId(name ? name : "?", chunk);
    if (running)
    {
        running->StopOnTime(state);
        lua_pushfstring(state, "%s: not compiled: %s", chunk, running->GetStopText());
        return;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", double(timeLimit) / 1e9);
    lua_pushfstring(state, "%s: not compiled: time bound exceeded (%s s a compile)", chunk, seconds);
}

// `timeLimit` bounds a compile outside script calls (0: the state's budget's, or the default); inside
// one, the running script's deadline does.
int LoadGuarded(lua_State* state, GuardedReader& reader, const char* name, uint64 timeLimit = 0)
{
    // Text the compiler would take quadratic time over is refused before it starts.
    char shape[160];
    if (reader.iLength && reader.pText[0] != kSignature[0] && !ScriptSourceShape::Check(reader.pText, reader.iLength, name, shape, sizeof(shape)))
    {
        lua_pushstring(state, shape);
        return LUA_ERRSYNTAX;
    }
    ScriptBudget* budget = ScriptBudget::Of(state);
    ScriptBudget* running = budget && budget->RunsHere() ? budget : nullptr;
    if (!timeLimit)
        timeLimit = budget ? budget->GetTimeLimit() : ScriptBudget::kDefaultTimeLimit;
    reader.pRunning = running;
    if (!running)
        reader.oClock.Start(timeLimit);
    const int status = lua_load(state, &ReadGuarded, &reader, name);
    if (reader.bLate)
    {
        lua_pop(state, 1);
        RefuseLate(state, running, timeLimit, name);
        return LUA_ERRSYNTAX;
    }
    if (status == 0 && reader.bBinary)
    {
        lua_pop(state, 1);
        lua_pushfstring(state, "%s: %s", MessageName(name), kBinaryRefused);
        return LUA_ERRSYNTAX;
    }
    return status;
}

// A script's text is paid for before it is compiled: what the budget does not cover is not compiled,
// and the spent budget stops the script at its next instruction.
int LoadScriptText(lua_State* state, GuardedReader& reader, const char* name)
{
    if (!ScriptBudget::SpendForCurrent(uint64(reader.iLength) * kCompileInstructionsPerByte))
    {
        ScriptBudget::StopCurrentSoon();
        lua_pushstring(state, ScriptBudget::GetCurrentStopText());
        return LUA_ERRSYNTAX;
    }
    return LoadGuarded(state, reader, name);
}

// nil and the message on failure, as the library's loaders answer.
int LoadResult(lua_State* state, int status)
{
    if (status == 0)
        return 1;
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

int LoadStringFunction(lua_State* state) noexcept
{
    size_t length = 0;
    const char* text = luaL_checklstring(state, 1, &length);
    const char* name = luaL_optstring(state, 2, text);
    GuardedReader reader;
    reader.pText = text;
    reader.iLength = length;
    return LoadResult(state, LoadScriptText(state, reader, name));
}

// Script-given names stay among the game's own files: a relative name without "..", scheme or NUL,
// read from the game's packs or from under its folder, never through a link that leads out of it and
// never from the process's working folder.
bool IsScriptFileName(const char* name, size_t length)
{
    if (std::strlen(name) != length || std::strchr(name, ':'))
        return false;
    const String text(name);
    return FileUtils::IsConfinedPath(text);
}

bool ReadGameFile(const char* name, Buffer& bytes)
{
    if (File::ExistsInPakFiles(name))
    {
        File file;
        if (!file.OpenForLoad(name, true))
            return false;
        const bool read = bytes.AddData(file.GetDataSize(), file.GetData());
        file.Close();
        return read;
    }
    const String& root = CoreServices::GetRootPath();
    if (root.IsEmpty())
        return false;
    String path(root);
    if (path[path.GetCharCount() - 1] != '/')
        path += "/";
    path += name;
    char folder[PATH_MAX], resolved[PATH_MAX];
    if (!::realpath(root.GetBuffer(), folder) || !::realpath(path.GetBuffer(), resolved))
        return false;
    const size_t folderLength = std::strlen(folder);
    const bool inside = std::strncmp(resolved, folder, folderLength) == 0 && (resolved[folderLength] == '/' || folder[folderLength - 1] == '/');
    return inside && bytes.LoadFromFile(resolved, 0, 0);
}

// The file is read whole before any error can be raised.
int LoadFileStatus(lua_State* state, int argument)
{
    size_t length = 0;
    const char* path = luaL_checklstring(state, argument, &length);
    int status = LUA_ERRFILE;
    {
        Buffer bytes;
        if (IsScriptFileName(path, length) && ReadGameFile(path, bytes))
        {
            lua_pushfstring(state, "@%s", path);
            GuardedReader reader;
            reader.pText = reinterpret_cast<const char*>(bytes.GetData());
            reader.iLength = bytes.GetDataSize();
            status = LoadScriptText(state, reader, lua_tostring(state, -1));
            lua_remove(state, -2);
        }
    }
    if (status == LUA_ERRFILE)
        lua_pushfstring(state, "cannot open %s", path);
    return status;
}

int LoadFileFunction(lua_State* state) noexcept { return LoadResult(state, LoadFileStatus(state, 1)); }

int DoFileFunction(lua_State* state) noexcept
{
    const int base = lua_gettop(state);
    if (LoadFileStatus(state, 1) != 0)
        return lua_error(state);
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state) - base;
}

// "load" with a reader function: every piece is a string the function returns, paid for as it comes.
// The pieces are read whole before anything is compiled, so the text's shape is checked as a string's.
int LoadFunction(lua_State* state) noexcept
{
    luaL_checktype(state, 1, LUA_TFUNCTION);
    const char* name = luaL_optstring(state, 2, "=(load)");
    lua_settop(state, 2);
    luaL_Buffer text;
    luaL_buffinit(state, &text);
    for (;;)
    {
        lua_pushvalue(state, 1);
        int status = lua_pcall(state, 0, 1, 0);
        // The budget's stop is never caught here: the script ends.
        if (const ScriptBudget* budget = ScriptBudget::GetCurrent(); status != 0 && budget && budget->IsSpent())
            return lua_error(state);
        // nil or an empty piece ends the text, as the library's reader takes them.
        if (status == 0 && (lua_isnil(state, -1) || (lua_type(state, -1) == LUA_TSTRING && lua_objlen(state, -1) == 0)))
        {
            lua_pop(state, 1);
            break;
        }
        if (status == 0 && !lua_isstring(state, -1))
        {
            lua_pop(state, 1);
            lua_pushliteral(state, "reader function must return a string");
            status = LUA_ERRSYNTAX;
        }
        size_t size = 0;
        if (status == 0)
            lua_tolstring(state, -1, &size);
        if (status == 0 && !ScriptBudget::SpendForCurrent(uint64(size) * kCompileInstructionsPerByte))
        {
            ScriptBudget::StopCurrentSoon();
            lua_pop(state, 1);
            lua_pushstring(state, ScriptBudget::GetCurrentStopText());
            status = LUA_ERRSYNTAX;
        }
        if (status != 0)
            return LoadResult(state, status);
        luaL_addvalue(&text);
    }
    luaL_pushresult(&text);
    GuardedReader reader;
    reader.pText = lua_tolstring(state, -1, &reader.iLength);
    return LoadResult(state, LoadGuarded(state, reader, name));
}
}

bool ScriptLuaChunk::CheckHeader(const void* bytes, uint32 size, const char* name, String& error)
{
    error.Empty();
    const uint8* header = static_cast<const uint8*>(bytes);
    const char* shown = MessageName(name);
    if (size < 4 || std::memcmp(header, kSignature, 4) != 0)
        error.Format("bad signature in %s", shown);
    else if (size < kHeaderSize)
        error.Format("unexpected end of file in %s", shown);
    else if (header[4] > kVersion)
        error.Format("%s too new: read version %d.%d; expected at most %d.%d", shown, header[4] >> 4, header[4] & 0xF, kVersion >> 4, kVersion & 0xF);
    else if (header[4] < kVersion)
        error.Format("%s too old: read version %d.%d; expected at least %d.%d", shown, header[4] >> 4, header[4] & 0xF, kVersion >> 4,
                     kVersion & 0xF);
    else
        for (uint32 i = 0; i < sizeof(kHeaderBytes) / sizeof(kHeaderBytes[0]); ++i)
        {
            const HeaderByte& expected = kHeaderBytes[i];
            if (header[5 + i] == expected.iExpected)
                continue;
            error.Format(expected.bSize ? "virtual machine mismatch in %s: size of %s is %d but read %d"
                                        : "virtual machine mismatch in %s: %s is %d but read %d",
                         shown, expected.pName, int(expected.iExpected), int(header[5 + i]));
            break;
        }
    return error.IsEmpty();
}

int ScriptLuaChunk::LoadText(lua_State* state, const char* text, size_t length, const char* name, uint64 timeLimit)
{
    GuardedReader reader;
    reader.pText = text;
    reader.iLength = length;
    return LoadGuarded(state, reader, name, timeLimit);
}

void ScriptLuaChunk::InstallLoaders(lua_State* state)
{
    const luaL_Reg loaders[] = {{"load", &LoadFunction}, {"loadstring", &LoadStringFunction}, {"loadfile", &LoadFileFunction}, {"dofile", &DoFileFunction}};
    for (const luaL_Reg& loader : loaders)
    {
        lua_pushcfunction(state, loader.func);
        lua_setfield(state, LUA_GLOBALSINDEX, loader.name);
    }
}
}
