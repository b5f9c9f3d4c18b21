/*
 * Compiles Lua text to a binary chunk in a Lua state that lives for one call. Compile empties both
 * outputs, loads the text through the engine's own loader and lets lua_dump pass the chunk piece
 * by piece to Write, which appends it to the caller's buffer.
 */
#include "Tools/AI/LuaChunkCompiler.h"

#include "EngineCore/HighLevel/Scripting/ScriptLuaChunk.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

extern "C"
{
#include <lauxlib.h>
#include <lua.h>
}

namespace Quorin::Tools
{
namespace
{
using namespace Quorin::EngineCore;

// Lua's single allocator hook: a new size of 0 frees, a null block allocates, and anything else
// resizes.
void* Allocate(void*, void* block, size_t oldSize, size_t newSize)
{
    if (newSize == 0)
    {
        if (block)
            Memory::Free(block, uint32(oldSize), kMemoryTagAI);
        return nullptr;
    }
    if (!block)
        return QUORIN_ALLOCATE(uint32(newSize), kMemoryTagAI);
    return Memory::Reallocate(block, uint32(oldSize), uint32(newSize), kMemoryTagAI, __FILE__, __LINE__);
}

// A non-zero result makes lua_dump stop, so a failed append reaches Compile as an error.
int Write(lua_State*, const void* bytes, size_t size, void* chunk)
{
    return static_cast<Buffer*>(chunk)->AddData(uint32(size), bytes) ? 0 : 1;
}
}

bool LuaChunkCompiler::Compile(const String& source, const String& chunkName, Buffer& chunk, String& error, uint64 timeLimit)
{
    error.Empty();
    chunk.SetDataSize(0);
    lua_State* state = lua_newstate(&Allocate, nullptr);
    if (!state)
    {
        error = "not enough memory for a Lua state";
        return false;
    }
    // Compiled as the engine compiles it: what it refuses (a shape that takes the compiler quadratic
    // time, a compile past the time bound), the tool refuses too.
    bool compiled = ScriptLuaChunk::LoadText(state, source.GetBuffer(), source.GetCharCount(), chunkName.GetBuffer(), timeLimit) == 0;
    if (!compiled)
        error = lua_tostring(state, -1);
    else if (lua_dump(state, &Write, &chunk) != 0)
    {
        error = "the compiled chunk could not be written";
        compiled = false;
    }
    // Closed only after the error is read, since lua_tostring's text belongs to the state.
    lua_close(state);
    return compiled;
}
}
