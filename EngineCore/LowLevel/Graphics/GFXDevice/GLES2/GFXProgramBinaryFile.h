#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
class Buffer;
class String;
struct uint128;

// A linked program as the driver hands it out, kept in the cache folder between runs: the CRC-32 of
// the binary, the driver's format word, then the binary itself (little-endian, no length field: the
// file's size gives it). The file is written by the engine, but anything on disk may have been cut or
// changed since, so every read is checked before the driver sees a byte of it.
class GFXProgramBinaryFile
{
public:
    static constexpr uint32 kHeaderSize = 8;
    // Far above any linked program: a larger file is damage, not a program.
    static constexpr uint32 kMaxBinarySize = 16u << 20;

    enum Check : uint8
    {
        kValid,
        kUnreadable,
        kTooShort,
        kTooLarge,
        kCrcMismatch,
        kUnknownFormat
    };

    struct View
    {
        uint32 iFormat;
        const uint8* pBinary;
        uint32 iBinarySize;
    };

    // "<major>.<minor>.<patch>.<build stamp>.<S|G|C><vertex key>V.<S|G|C><fragment key>F.lpo": a binary of
    // another system or engine build is never looked at.
    static void FormatFileName(const uint128& linkedKey, uint32 family, String& name);
    // Checks `size` bytes as a file of this kind whose format is one of `formats`; on kValid, `view`
    // points into `bytes`. The binary must hold at least one byte.
    static Check Parse(const uint8* bytes, uint64 size, const uint32* formats, uint32 formatCount, View& view);
    [[nodiscard]] static const char* DescribeCheck(Check check);
    // The header in front of a binary already fetched into `file` from byte kHeaderSize on.
    static void WriteHeader(uint8* file, uint32 binarySize, uint32 format);
    // Reads the whole file at `path` when its size can hold a header and a binary of at most
    // kMaxBinarySize bytes, checked before anything is allocated. kUnreadable when there is no such
    // file or it cannot be read whole.
    static Check Read(const char* path, Buffer& bytes);
};
}
