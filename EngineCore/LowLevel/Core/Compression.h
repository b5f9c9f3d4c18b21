#pragma once

#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Whole-buffer codecs for pack entries and compressed file blocks. One calling form for all:
// `pDestinationLength` holds the room at `pDestination` on entry and the bytes produced on return.
// Results are 1 (success) or 0 (failure); nothing here logs, the callers do.
class Compression
{
public:
    // Success only when the end marker is reached exactly at the end of the source.
    // The produced length is reported on failure too.
    static uint32 NRV2BDecompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength);
    // The start of a stream, as much as the room holds: success when the stream decodes whole, or
    // without a fault up to where the room ran out.
    static uint32 NRV2BDecompressStart(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength);
    // On failure the destination keeps whatever was decoded before the error.
    static uint32 ZlibUncompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength);
    // Level 9.
    static uint32 ZlibCompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength);
    // 5 bytes of properties, then the raw stream (no size field): decoding stops when the room is full
    // or the stream ends. Success needs at least one byte produced.
    static uint32 LzmaUncompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength);

    // The writers' side (pack builder, tests); the runtime only reads.
    // NRV2B at the strongest level: a stream `NRV2BDecompress` reads back.
    static uint32 NRV2BCompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength);
    // 5 bytes of properties, then the raw stream without an end marker: what `LzmaUncompress` reads back
    // when given the unpacked size as its room.
    static uint32 LzmaCompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength);
    // The same stream for `iSourceLength` bytes that `pRead` gives in pieces (up to `count` into
    // `buffer`; how many, 0 at the end or on a failure), handed to `pWrite` as it is made (false stops
    // it): neither the input nor the output is held whole, only the encoder's own tables.
    using ReadPiece = size_t (*)(void* pContext, uint8* buffer, size_t count);
    using WritePiece = bool (*)(void* pContext, const uint8* bytes, size_t count);
    static uint32 LzmaCompressStream(uint64 iSourceLength, ReadPiece pRead, WritePiece pWrite, void* pContext);
};
}
