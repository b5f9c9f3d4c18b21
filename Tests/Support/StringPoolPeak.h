#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <atomic>

namespace Quorin::EngineCore::Testing
{
// While it lives, the most the string pools (Lua's memory and every engine text) held at once, read
// through a gate on their tag that refuses nothing.
class StringPoolPeak
{
public:
    StringPoolPeak() : iBefore(Memory::GetTagMemoryUsed(kMemoryTagStrings))
    {
        Peak() = iBefore;
        Memory::SetTagGate(kMemoryTagStrings, &Record);
    }
    ~StringPoolPeak() { Memory::SetTagGate(kMemoryTagStrings, nullptr); }
    StringPoolPeak(const StringPoolPeak&) = delete;
    StringPoolPeak& operator=(const StringPoolPeak&) = delete;

    // The peak past what the pools held when this was made.
    [[nodiscard]] uint64 GetGrowth() const { return Peak() - iBefore; }

private:
    static std::atomic<uint64>& Peak()
    {
        static std::atomic<uint64> peak{0};
        return peak;
    }
    static bool Record(uint64 inUse, uint64 more)
    {
        for (uint64 peak = Peak().load(); inUse + more > peak && !Peak().compare_exchange_weak(peak, inUse + more);)
            ;
        return true;
    }

    uint64 iBefore;
};
}
