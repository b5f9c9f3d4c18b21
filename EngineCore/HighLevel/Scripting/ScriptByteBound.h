#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// The check of every engine function whose result's size a script chooses (a text it formats,
// encodes or copies): before the result grows, it must fit in what the running script's byte limit
// leaves, twice: the engine's copy (with its buffer's header and terminator) and the Lua string it
// becomes (with that string's header) live together while it is handed over. Outside script calls,
// the longest text a string holds is the bound.
class ScriptByteBound
{
public:
    // Lua's string header and terminator, taken beside a text's bytes when it reaches the script.
    static constexpr uint64 kLuaTextOverhead = 25;
    // The engine's long text buffer's header and terminator.
    static constexpr uint64 kEngineTextOverhead = 17;

    // What the engine's own copy of a long text of `bytes` takes, its allocator's header and rounding
    // included.
    [[nodiscard]] static uint64 GetEngineTextTaken(uint64 bytes);
    // What a result of `bytes` takes while it is handed over: the engine's copy and the Lua string, at
    // the pools' rounding.
    [[nodiscard]] static uint64 GetResultTaken(uint64 bytes);
    // The most bytes a result may have now.
    // `aside`: the engine's own copies the function holds meanwhile (bytes it decoded from the text).
    [[nodiscard]] static uint64 GetAllowance(uint64 aside = 0);
    // Whether a result of `bytes` fits; a refusal logs `function`'s line that names the limit.
    [[nodiscard]] static bool Admits(const char* function, uint64 bytes, uint64 aside = 0);
    static void LogRefused(const char* function, uint64 bytes, uint64 aside = 0);
    // Whether a result's Lua string of `bytes` fits beside what the script and the engine hold now;
    // a result that does not is given as its failure, said by a line that names the limit. Texts
    // shorter than `kAlwaysFits` (names, numbers, digests: most results) are not looked at: one that
    // does not fit ends the handler as Lua's own making would.
    static constexpr uint64 kAlwaysFits = 4096;
    [[nodiscard]] static bool FitsInLua(uint64 bytes) { return bytes < kAlwaysFits || LongFitsInLua(bytes); }

private:
    [[nodiscard]] static bool LongFitsInLua(uint64 bytes);
};
}
