#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

struct lua_State;

namespace Quorin::EngineCore
{
// Run-time error texts that name the AI model member a failing line belongs to, rebuilt in the
// message handler of every protected call from the full chunk source (never the library's truncated
// one), and the "pcall" and "xpcall" that give game code the same texts and, like "coroutine.resume",
// never keep the instruction budget's stop from ending the script.
class ScriptLuaErrors
{
public:
    // Room for a chunk id with its terminator.
    static constexpr size_t kChunkIdSize = 256;
    // The chunk id as the library builds it ("[string \"first line...\"]", or the name after its
    // "@" or "="), with room for 255 characters.
    static void BuildChunkId(const char* source, char* out);
    // The text for `message` raised at `line` of the chunk whose source is `source`:
    // "[Function] %s.%s (line %d): %s", "[Handler] ...", "[State] ..." or "%s (Line %d): %s".
    // Writes at most `capacity` bytes with the terminator.
    static void FormatText(const char* source, int line, const char* message, char* out, uint32 capacity);
    // The message handler: the error value as the texts above when a Lua function raised it, as it
    // is otherwise.
    static int MessageHandler(lua_State* state) noexcept;
    // Registers the handler (see `PushMessageHandler`), replaces "pcall" and "xpcall" and wraps
    // "coroutine.resume".
    static void Install(lua_State* state);
    static void PushMessageHandler(lua_State* state);
};
}
