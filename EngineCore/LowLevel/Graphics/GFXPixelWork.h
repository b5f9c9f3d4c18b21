#pragma once

#include "EngineCore/LowLevel/Foundation/ScriptWork.h"

namespace Quorin::EngineCore
{
// What pixel-map work costs the script that asks for it, in instructions of its budget, paid before
// the work starts. Pixels differ in cost by what is done to them, so each kind has its own weight:
// its release cost in nanoseconds a pixel (a byte, for files read), measured through the player, times
// about 0.3, so that a handler that spends all of its 200,000,000 instructions on any one kind ends in
// well under a second. Copies weigh twice that: they are bound by memory, and slowed two to three times
// over while other programs share it.
class GFXPixelWork
{
public:
    enum Kind : uint8
    {
        // Into pixels the map holds already: clears, copies in, uploads to the texture (0.4 to 1.3 ns).
        kCopy,
        // Combined with what is there by the blend mode: fills, outlines, lines, brush stamps (2 to 14 ns).
        kBlend,
        // Into memory just taken: sizing, brushes made from a rectangle (11 to 17 ns).
        kAllocate,
        // A byte of an image file read for a brush, unpacked from its pack (1.3 ns stored, 5 zlib,
        // 10 NRV2B, 21 LZMA).
        kRead,
        // Decoded from an image file into a brush (5 to 13 ns).
        kDecode,
        // Encoded into an image file: saves (23 to 100 ns).
        kEncode,
        kKindCount
    };

    static constexpr uint64 kInstructions[kKindCount] = {2, 5, 6, 6, 8, 24};
    // A file stored in the cache is written, flushed and renamed, whatever its size (about 0.5 ms).
    static constexpr uint64 kInstructionsPerFile = 200'000;

    // False when the budget did not cover the work, which is then not to be done; nothing (a count
    // of 0) is covered only while some budget is left.
    [[nodiscard]] static bool Pay(Kind kind, uint64 count, uint64 files = 0)
    {
        return ScriptWork::Pay(count * kInstructions[kind] + files * kInstructionsPerFile);
    }
};
}
