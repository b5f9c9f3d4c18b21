#pragma once

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "EngineCore/LowLevel/Foundation/Types.h"

namespace Quorin::EngineCore
{
// Unpacks a zlib or LZMA stream (as `Compression` reads them whole) a piece at a time: input is fed
// as it comes and output taken only as far as it is wanted, so that the start of a large stream costs
// what the start holds. Nothing here logs; the callers do.
class StreamDecoder : public TaggedObject<kMemoryTagBuffers>
{
public:
    enum class Codec : uint8
    {
        kZlib,
        kLzma
    };
    enum class Result : uint8
    {
        // The output room was filled, or the input was all taken: feed more or ask for more.
        kGoing,
        // The stream says it is complete.
        kEnded,
        kFailed
    };

    StreamDecoder() = default;
    ~StreamDecoder();
    StreamDecoder(const StreamDecoder&) = delete;
    StreamDecoder& operator=(const StreamDecoder&) = delete;

    // `unpackedSize` is what the whole stream yields; LZMA's dictionary never needs to hold more, and
    // one larger than `maxDictionary` is refused (false) when the stream's properties arrive.
    void Start(Codec codec, uint32 unpackedSize, uint32 maxDictionary);
    // Takes from `input` (`consumed` receives how much) and writes at most `room` bytes to `output`
    // (`produced` receives how many).
    Result Decode(const uint8* input, uint32 inputLength, uint32& consumed, uint8* output, uint32 room, uint32& produced);
    // An LZMA stream whose dictionary was refused: its size.
    [[nodiscard]] uint32 GetRefusedDictionary() const { return iRefusedDictionary; }

private:
    void Reset();
    Result DecodeZlib(const uint8* input, uint32 inputLength, uint32& consumed, uint8* output, uint32 room, uint32& produced);
    Result DecodeLzma(const uint8* input, uint32 inputLength, uint32& consumed, uint8* output, uint32 room, uint32& produced);
    // Gathers LZMA's properties block and makes the decoder from it.
    bool TakeLzmaProperties(const uint8* input, uint32 inputLength, uint32& consumed);

    Codec eCodec = Codec::kZlib;
    uint32 iUnpackedSize = 0;
    uint32 iMaxDictionary = 0;
    uint32 iRefusedDictionary = 0;
    // The library's state, made on first use.
    void* pState = nullptr;
    uint8 aProperties[5] = {};
    uint32 iPropertiesHave = 0;
};
}
