#pragma once

#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXGLFunctions.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace Quorin::Bench
{
// Counts the GL calls made through the engine's table while it is alive: every loaded entry is
// replaced by a shim that counts and calls the real one, and the table is put back at the end. Made
// around one frame after the timed ones, so that the counting costs the figures nothing.
class GLCallCounter
{
public:
    enum Entry : uint32
    {
#define QUORIN_GL_COUNTER_ENTRY(name) kEntry##name,
        QUORIN_GL_FUNCTIONS(QUORIN_GL_COUNTER_ENTRY)
#undef QUORIN_GL_COUNTER_ENTRY
            kEntryCount
    };

    GLCallCounter()
    {
        EngineCore::GFXGLFunctions& gl = EngineCore::GL();
        oOriginal = gl;
        std::memset(aCounts, 0, sizeof aCounts);
#define QUORIN_GL_COUNTER_SHIM(name) \
    if (gl.pfn##name)                \
        gl.pfn##name = &Shim<kEntry##name, &EngineCore::GFXGLFunctions::pfn##name, decltype(&::gl##name)>::Call;
        QUORIN_GL_FUNCTIONS(QUORIN_GL_COUNTER_SHIM)
#undef QUORIN_GL_COUNTER_SHIM
    }
    ~GLCallCounter() { EngineCore::GL() = oOriginal; }
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    static uint64 Count(Entry entry) { return aCounts[entry]; }
    template <typename... Entries>
    static uint64 Sum(Entries... entries)
    {
        return (Count(entries) + ...);
    }
    static uint64 Total()
    {
        uint64 total = 0;
        for (const uint64 count : aCounts)
            total += count;
        return total;
    }

private:
    template <Entry Index, auto Member, typename Pointer>
    struct Shim;
    template <Entry Index, auto Member, typename Result, typename... Arguments>
    struct Shim<Index, Member, Result (*)(Arguments...)>
    {
        static Result Call(Arguments... arguments)
        {
            ++aCounts[Index];
            return (oOriginal.*Member)(arguments...);
        }
    };

    static inline EngineCore::GFXGLFunctions oOriginal;
    static inline uint64 aCounts[kEntryCount];
};

// One more frame with its GL calls counted, after the timed ones: how many draws and state changes
// each side makes is what tells a renderer's overhead from the software renderer's work.
template <typename Frame>
void CountFrameCalls(benchmark::State& state, const Frame& frame)
{
    using Counter = GLCallCounter;
    const Counter counter;
    frame();
    state.counters["gl_calls"] = double(Counter::Total());
    state.counters["draws"] = double(Counter::Sum(Counter::kEntryDrawElements, Counter::kEntryDrawArrays));
    state.counters["programs"] = double(Counter::Count(Counter::kEntryUseProgram));
    state.counters["textures"] = double(Counter::Count(Counter::kEntryBindTexture));
    state.counters["uniforms"] =
        double(Counter::Sum(Counter::kEntryUniform1f, Counter::kEntryUniform1fv, Counter::kEntryUniform1i, Counter::kEntryUniform1iv, Counter::kEntryUniform2f,
                            Counter::kEntryUniform2fv, Counter::kEntryUniform3f, Counter::kEntryUniform3fv, Counter::kEntryUniform4f, Counter::kEntryUniform4fv,
                            Counter::kEntryUniformMatrix3fv, Counter::kEntryUniformMatrix4fv));
    state.counters["uploads"] = double(Counter::Sum(Counter::kEntryBufferData, Counter::kEntryBufferSubData));
    state.counters["states"] = double(Counter::Sum(Counter::kEntryEnable, Counter::kEntryDisable, Counter::kEntryDepthMask, Counter::kEntryDepthFunc,
                                                   Counter::kEntryBlendFunc, Counter::kEntryBlendFuncSeparate, Counter::kEntryColorMask,
                                                   Counter::kEntryPolygonOffset));
}
}
