#include "EngineCore/LowLevel/Core/Compression.h"

#include "EngineCore/LowLevel/Core/CodecMemory.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"

#include <cstring>

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
#include <ucl/ucl.h>
#include <zlib.h>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kLzmaPropertiesSize = LZMA_PROPS_SIZE;
constexpr int kNRV2BLevel = 10;
constexpr uint32 kNRV2BSourcePadding = 8;

// Stands in for a null pointer behind a zero length, so the libraries never see null.
const uint8 kNoBytes[1] = {0};

// The calling form's preconditions: a length to report through, and a buffer behind every non-zero length.
bool AreArgumentsUsable(const uint8* pSource, uint32 iSourceLength, const uint8* pDestination, const uint32* pDestinationLength)
{
    return pDestinationLength && (pSource || !iSourceLength) && (pDestination || !*pDestinationLength);
}

uint32 Fail(uint32* pDestinationLength)
{
    if (pDestinationLength)
        *pDestinationLength = 0;
    return 0;
}

}

namespace
{
// The library's answer for the stream, the bytes produced written back.
int DecodeNRV2B(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength)
{
    // A stream holds at least its end marker.
    if (!AreArgumentsUsable(pSource, iSourceLength, pDestination, pDestinationLength) || !iSourceLength || iSourceLength > 0xFFFFFFFFu - kNRV2BSourcePadding)
    {
        Fail(pDestinationLength);
        return UCL_E_ERROR;
    }

    // The library's safe decoder refills its bit buffer before it checks the source length, so a
    // truncated stream makes it read one byte past the end. It reads a padded copy instead; the
    // padding never reaches the output, since that read always ends in an overrun failure.
    const uint32 paddedLength = iSourceLength + kNRV2BSourcePadding;
    uint8* pPadded = static_cast<uint8*>(QUORIN_ALLOCATE(paddedLength, CodecMemory::kMemoryTag));
    if (!pPadded)
    {
        Fail(pDestinationLength);
        return UCL_E_OUT_OF_MEMORY;
    }
    std::memcpy(pPadded, pSource, iSourceLength);
    std::memset(pPadded + iSourceLength, 0, kNRV2BSourcePadding);

    ucl_uint produced = *pDestinationLength;
    const int result = ucl_nrv2b_decompress_safe_8(pPadded, iSourceLength, pDestination ? pDestination : const_cast<uint8*>(kNoBytes), &produced, nullptr);
    Memory::Free(pPadded, paddedLength, CodecMemory::kMemoryTag);
    *pDestinationLength = produced;
    return result;
}
}

uint32 Compression::NRV2BDecompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength)
{
    // Trailing bytes after the end marker come back as "input not consumed" and fail too.
    return DecodeNRV2B(pSource, iSourceLength, pDestination, pDestinationLength) == UCL_E_OK ? 1 : 0;
}

uint32 Compression::NRV2BDecompressStart(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength)
{
    const int result = DecodeNRV2B(pSource, iSourceLength, pDestination, pDestinationLength);
    return result == UCL_E_OK || result == UCL_E_OUTPUT_OVERRUN ? 1 : 0;
}

uint32 Compression::ZlibUncompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength)
{
    if (!AreArgumentsUsable(pSource, iSourceLength, pDestination, pDestinationLength))
        return Fail(pDestinationLength);
    uLongf produced = *pDestinationLength;
    const int result = uncompress(pDestination, &produced, pSource ? pSource : kNoBytes, iSourceLength);
    *pDestinationLength = uint32(produced);
    return result == Z_OK ? 1 : 0;
}

uint32 Compression::ZlibCompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength)
{
    if (!AreArgumentsUsable(pSource, iSourceLength, pDestination, pDestinationLength) || !*pDestinationLength)
        return Fail(pDestinationLength);
    uLongf produced = *pDestinationLength;
    const int result = compress2(pDestination, &produced, pSource ? pSource : kNoBytes, iSourceLength, Z_BEST_COMPRESSION);
    *pDestinationLength = uint32(produced);
    return result == Z_OK ? 1 : 0;
}

uint32 Compression::LzmaUncompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength)
{
    // No room means no byte can be produced, and an empty output fails anyway.
    if (!AreArgumentsUsable(pSource, iSourceLength, pDestination, pDestinationLength) || iSourceLength < kLzmaPropertiesSize || !*pDestinationLength)
        return Fail(pDestinationLength);
    SizeT produced = *pDestinationLength;
    SizeT consumed = iSourceLength - kLzmaPropertiesSize;
    ELzmaStatus status;
    const SRes result = LzmaDecode(pDestination, &produced, pSource + kLzmaPropertiesSize, &consumed, pSource, kLzmaPropertiesSize, LZMA_FINISH_ANY, &status, &CodecMemory::oLzmaAllocator);
    *pDestinationLength = uint32(produced);
    return result == SZ_OK && produced > 0 ? 1 : 0;
}

uint32 Compression::NRV2BCompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength)
{
    static const bool bLibraryReady = ucl_init() == UCL_E_OK;
    if (!bLibraryReady || !AreArgumentsUsable(pSource, iSourceLength, pDestination, pDestinationLength))
        return Fail(pDestinationLength);

    // The compressor writes without bounds checks, trusting the library's worst case; a smaller
    // destination gets the stream through scratch memory.
    const uint64 worstCase = uint64(iSourceLength) + iSourceLength / 8 + 256;
    if (worstCase > 0xFFFFFFFFu)
        return Fail(pDestinationLength);
    const uint32 room = *pDestinationLength;
    uint8* pScratch = room < worstCase ? static_cast<uint8*>(QUORIN_ALLOCATE(uint32(worstCase), CodecMemory::kMemoryTag)) : nullptr;
    uint8* pTarget = room < worstCase ? pScratch : pDestination;
    if (!pTarget)
        return Fail(pDestinationLength);

    ucl_uint produced = uint32(worstCase);
    const int result = ucl_nrv2b_99_compress(pSource ? pSource : kNoBytes, iSourceLength, pTarget, &produced, nullptr, kNRV2BLevel, nullptr, nullptr);
    const bool bFits = result == UCL_E_OK && produced <= room;
    if (bFits && pScratch)
        std::memcpy(pDestination, pScratch, produced);
    if (pScratch)
        Memory::Free(pScratch, uint32(worstCase), CodecMemory::kMemoryTag);
    *pDestinationLength = bFits ? uint32(produced) : 0;
    return bFits ? 1 : 0;
}

namespace
{
// The encoder's settings, for the stream whole or in pieces alike.
CLzmaEncProps MakeLzmaProperties(uint64 size)
{
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.level = 9;
    // The dictionary shrinks to the input, which keeps the encoder's memory in proportion.
    properties.reduceSize = size;
    properties.numThreads = 1;
    return properties;
}

// The SDK hands its streams back as the pointer given: each interface is the first member.
struct LzmaInput
{
    ISeqInStream oStream;
    Compression::ReadPiece pRead;
    void* pContext;
};

struct LzmaOutput
{
    ISeqOutStream oStream;
    Compression::WritePiece pWrite;
    void* pContext;
};
}

uint32 Compression::LzmaCompressStream(uint64 iSourceLength, ReadPiece pRead, WritePiece pWrite, void* pContext)
{
    if (!pRead || !pWrite)
        return 0;
    const CLzmaEncProps properties = MakeLzmaProperties(iSourceLength);
    CLzmaEncHandle encoder = LzmaEnc_Create(&CodecMemory::oLzmaAllocator);
    if (!encoder)
        return 0;
    Byte header[kLzmaPropertiesSize];
    SizeT headerSize = kLzmaPropertiesSize;
    LzmaInput input{{[](void* stream, void* buffer, size_t* size) {
                         const LzmaInput* self = static_cast<const LzmaInput*>(stream);
                         *size = self->pRead(self->pContext, static_cast<uint8*>(buffer), *size);
                         return SRes(SZ_OK);
                     }},
                    pRead, pContext};
    LzmaOutput output{{[](void* stream, const void* bytes, size_t size) {
                          const LzmaOutput* self = static_cast<const LzmaOutput*>(stream);
                          return self->pWrite(self->pContext, static_cast<const uint8*>(bytes), size) ? size : size_t(0);
                      }},
                      pWrite, pContext};
    const bool encoded = LzmaEnc_SetProps(encoder, &properties) == SZ_OK && LzmaEnc_WriteProperties(encoder, header, &headerSize) == SZ_OK &&
                         headerSize == kLzmaPropertiesSize && pWrite(pContext, header, headerSize) &&
                         LzmaEnc_Encode(encoder, &output.oStream, &input.oStream, nullptr, &CodecMemory::oLzmaAllocator, &CodecMemory::oLzmaAllocator) == SZ_OK;
    LzmaEnc_Destroy(encoder, &CodecMemory::oLzmaAllocator, &CodecMemory::oLzmaAllocator);
    return encoded ? 1 : 0;
}

uint32 Compression::LzmaCompress(const uint8* pSource, uint32 iSourceLength, uint8* pDestination, uint32* pDestinationLength)
{
    if (!AreArgumentsUsable(pSource, iSourceLength, pDestination, pDestinationLength) || *pDestinationLength < kLzmaPropertiesSize)
        return Fail(pDestinationLength);
    CLzmaEncProps properties = MakeLzmaProperties(iSourceLength);

    SizeT produced = *pDestinationLength - kLzmaPropertiesSize;
    SizeT propertiesSize = kLzmaPropertiesSize;
    const SRes result = LzmaEncode(pDestination + kLzmaPropertiesSize, &produced, pSource ? pSource : kNoBytes, iSourceLength, &properties, pDestination,
                                   &propertiesSize, 0, nullptr, &CodecMemory::oLzmaAllocator, &CodecMemory::oLzmaAllocator);
    if (result != SZ_OK || propertiesSize != kLzmaPropertiesSize)
        return Fail(pDestinationLength);
    *pDestinationLength = uint32(produced + kLzmaPropertiesSize);
    return 1;
}
}
