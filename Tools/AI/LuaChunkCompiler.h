#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptBudget.h"
#include "EngineCore/LowLevel/Foundation/Buffer.h"
#include "EngineCore/LowLevel/Foundation/String.h"

namespace Quorin::Tools
{
// Compiles Lua 5.1 source into the chunk bytes that `lua_dump` writes, as the engine loads them from
// ".lub" files. The chunk carries `chunkName` as its source, so that run-time errors name the script.
class LuaChunkCompiler
{
public:
    // False with the Lua message in `error` when the source does not compile, or not within
    // `timeLimit` nanoseconds.
    static bool Compile(const EngineCore::String& source, const EngineCore::String& chunkName, EngineCore::Buffer& chunk,
                        EngineCore::String& error, uint64 timeLimit = EngineCore::ScriptBudget::kDefaultTimeLimit);
};
}
