#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// CRC-32 of IEEE 802.3 and zlib (reflected polynomial 0xEDB88320): the engine's key for every name
// lookup. Names hash exactly as spelled, without the terminator. Safe on any thread.
class Crc32
{
public:
    // The tables are constants; kept so that start-up reads the same on every platform.
    static void BuildTable();
    // The 256-entry byte table.
    [[nodiscard]] static const uint32* GetTable();

    // Continues from `previous` (0 to start): hashing a range in two pieces, the first result passed
    // into the second call, gives the crc of the whole.
    [[nodiscard]] static uint32 Compute(uint32 count, const void* bytes, uint32 previous);
    // Up to the first zero byte; a null text returns `previous`.
    [[nodiscard]] static uint32 ComputeString(const char* text, uint32 previous);
    // Long runs fold with the processor's carry-less multiply where it has one (the default); off,
    // every length takes the table path, which tests and benchmarks compare against. Returns the
    // previous setting.
    static bool SetHardwareFolding(bool enabled);
};
}
