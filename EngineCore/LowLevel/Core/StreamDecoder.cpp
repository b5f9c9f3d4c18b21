/*
 * Feeds caller-supplied pieces of input to zlib or the LZMA library and reports how far input and
 * output moved. `Start` only records the settings; the library state is made during `Decode`, at
 * once for zlib and after the five property bytes for LZMA. Both kinds of state share one untyped
 * pointer, and the codec field says which it is, for decoding as well as for release.
 */
#include "EngineCore/LowLevel/Core/StreamDecoder.h"

#include "EngineCore/LowLevel/Core/CodecMemory.h"

#include <algorithm>
#include <cstring>

#include <lzma/LzmaDec.h>
#include <zlib.h>

namespace Quorin::EngineCore
{
namespace
{
static_assert(LZMA_PROPS_SIZE == 5);
// Lower bound for the dictionary: a stream of 100 unpacked bytes still gets 4096.
constexpr uint32 kLzmaMinDictionary = 1u << 12;

uint32 ReadUint32(const uint8* bytes) { return uint32(bytes[0]) | uint32(bytes[1]) << 8 | uint32(bytes[2]) << 16 | uint32(bytes[3]) << 24; }

// Lowest byte first, the order `ReadUint32` reads and the LZMA properties use.
void WriteUint32(uint8* bytes, uint32 value)
{
    for (uint32 i = 0; i < 4; ++i)
        bytes[i] = uint8(value >> (8 * i));
}
}

StreamDecoder::~StreamDecoder() { Reset(); }

void StreamDecoder::Reset()
{
    // Without state there is nothing to release, so a second reset does no harm.
    if (!pState)
        return;
    if (eCodec == Codec::kZlib)
    {
        auto* stream = static_cast<z_stream*>(pState);
        inflateEnd(stream);
        CodecMemory::Free(stream);
    }
    else
    {
        auto* decoder = static_cast<CLzmaDec*>(pState);
        LzmaDec_Free(decoder, &CodecMemory::oLzmaAllocator);
        CodecMemory::Free(decoder);
    }
    pState = nullptr;
}

void StreamDecoder::Start(Codec codec, uint32 unpackedSize, uint32 maxDictionary)
{
    // Must come before the codec changes: `Reset` casts the old state by the old codec.
    Reset();
    eCodec = codec;
    iUnpackedSize = unpackedSize;
    iMaxDictionary = maxDictionary;
    iRefusedDictionary = 0;
    iPropertiesHave = 0;
}

StreamDecoder::Result StreamDecoder::Decode(const uint8* input, uint32 inputLength, uint32& consumed, uint8* output, uint32 room, uint32& produced)
{
    consumed = produced = 0;
    return eCodec == Codec::kZlib ? DecodeZlib(input, inputLength, consumed, output, room, produced)
                                  : DecodeLzma(input, inputLength, consumed, output, room, produced);
}

StreamDecoder::Result StreamDecoder::DecodeZlib(const uint8* input, uint32 inputLength, uint32& consumed, uint8* output, uint32 room, uint32& produced)
{
    auto* stream = static_cast<z_stream*>(pState);
    if (!stream)
    {
        stream = static_cast<z_stream*>(CodecMemory::Allocate(sizeof(z_stream)));
        if (!stream)
            return Result::kFailed;
        // zlib reads the input fields and the allocator's opaque pointer during initialisation, so
        // they must be zero by then.
        std::memset(stream, 0, sizeof(z_stream));
        stream->zalloc = &CodecMemory::ZlibAllocate;
        stream->zfree = &CodecMemory::ZlibFree;
        if (inflateInit(stream) != Z_OK)
        {
            CodecMemory::Free(stream);
            return Result::kFailed;
        }
        // Stored only once initialised, so `Reset` never ends a stream that was not begun.
        pState = stream;
    }
    stream->next_in = const_cast<uint8*>(input);
    stream->avail_in = inputLength;
    stream->next_out = output;
    stream->avail_out = room;
    const int result = inflate(stream, Z_NO_FLUSH);
    // zlib counts down what is left: of 100 bytes offered with 30 left, 70 were consumed.
    consumed = inputLength - stream->avail_in;
    produced = room - stream->avail_out;
    if (result == Z_STREAM_END)
        return Result::kEnded;
    // A buffer error only says that nothing could move: more input or more room is wanted.
    return result == Z_OK || result == Z_BUF_ERROR ? Result::kGoing : Result::kFailed;
}

bool StreamDecoder::TakeLzmaProperties(const uint8* input, uint32 inputLength, uint32& consumed)
{
    // The block may arrive in pieces: with 3 bytes held and 10 offered, 2 are taken and the other
    // 8 stay for the decoder.
    const uint32 taken = std::min(inputLength, LZMA_PROPS_SIZE - iPropertiesHave);
    std::memcpy(aProperties + iPropertiesHave, input, taken);
    iPropertiesHave += taken;
    consumed += taken;
    if (iPropertiesHave < LZMA_PROPS_SIZE)
        return true;
    // A match never reaches further back than the stream's own bytes: the dictionary need not hold
    // more, whatever the properties claim.
    const uint32 dictionary = std::max(std::min(ReadUint32(aProperties + 1), iUnpackedSize), kLzmaMinDictionary);
    // Tested before anything is allocated. A claim of 64 MiB on a stream that unpacks to 1 MiB
    // counts as 1 MiB here.
    if (dictionary > iMaxDictionary)
    {
        iRefusedDictionary = dictionary;
        return false;
    }
    uint8 properties[LZMA_PROPS_SIZE];
    std::memcpy(properties, aProperties, LZMA_PROPS_SIZE);
    // The library sizes its dictionary from these bytes, so the reduced size has to replace the
    // claimed one.
    WriteUint32(properties + 1, dictionary);
    auto* decoder = static_cast<CLzmaDec*>(CodecMemory::Allocate(sizeof(CLzmaDec)));
    if (!decoder)
        return false;
    LzmaDec_Construct(decoder);
    if (LzmaDec_Allocate(decoder, properties, LZMA_PROPS_SIZE, &CodecMemory::oLzmaAllocator) != SZ_OK)
    {
        CodecMemory::Free(decoder);
        return false;
    }
    LzmaDec_Init(decoder);
    pState = decoder;
    return true;
}

StreamDecoder::Result StreamDecoder::DecodeLzma(const uint8* input, uint32 inputLength, uint32& consumed, uint8* output, uint32 room, uint32& produced)
{
    if (!pState)
    {
        if (!TakeLzmaProperties(input, inputLength, consumed))
            return Result::kFailed;
        // No state after a success means that the properties are still incomplete; all input was
        // taken and nothing produced.
        if (!pState)
            return Result::kGoing;
    }
    auto* decoder = static_cast<CLzmaDec*>(pState);
    SizeT outLength = room;
    // Property bytes taken in this same call are already in `consumed` and must not reach the
    // decoder.
    SizeT inLength = inputLength - consumed;
    ELzmaStatus status = LZMA_STATUS_NOT_SPECIFIED;
    // Written without an end mark: the stream ends where its unpacked size says, which the caller
    // knows; a mark before then ends it early.
    const SRes result = LzmaDec_DecodeToBuf(decoder, output, &outLength, input + consumed, &inLength, LZMA_FINISH_ANY, &status);
    consumed += uint32(inLength);
    produced = uint32(outLength);
    if (result != SZ_OK)
        return Result::kFailed;
    return status == LZMA_STATUS_FINISHED_WITH_MARK ? Result::kEnded : Result::kGoing;
}
}
