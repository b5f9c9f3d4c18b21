/*
 * Runs the NRV2B, zlib and LZMA entry points of Compression through one shared set of tests, then
 * covers what is particular to each codec. The codec table holds the function pointers and the two
 * points on which the codecs differ, so a parameterised test takes its expectation from its
 * parameter. Compress and Decode wrap the calls; in both, the length goes in as the room and comes
 * back as the bytes produced. Inputs come from seeded generators, so a failure repeats with the
 * same bytes.
 */
#include "EngineCore/LowLevel/Core/Compression.h"

#include "EngineCore/LowLevel/Foundation/Memory.h"
#include "Tests/Support/GeneratedBytes.h"
#include "Tests/Support/GuardedBuffer.h"
#include "Tests/Support/NRV2BStreams.h"

#include <gtest/gtest.h>

#include <lzma/LzmaDec.h>
#include <lzma/LzmaEnc.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Bytes = std::vector<uint8>;
using Quorin::Testing::GuardedBuffer;
using Testing::RandomBytes;
using Testing::TextLikeBytes;
using CodecFunction = uint32 (*)(const uint8*, uint32, uint8*, uint32*);

// One row per codec. All six functions share one signature, which lets a single test body drive
// any of them.
struct CodecCase
{
    const char* pName;
    CodecFunction pCompress;
    CodecFunction pDecompress;
    // Whether decoding the stream of an empty input reports success; where it does not, the result
    // and the length are both 0.
    bool bEmptyOutputSucceeds;
    // Whether a room smaller than the output still succeeds, with the room's worth of bytes.
    bool bSmallerRoomSucceeds;
};

// The order matters: the tests for a single codec further down pick their encoder by index, 0 for
// NRV2B, 1 for zlib and 2 for LZMA.
const CodecCase kCodecs[] = {
    {"NRV2B", &Compression::NRV2BCompress, &Compression::NRV2BDecompress, true, false},
    {"Zlib", &Compression::ZlibCompress, &Compression::ZlibUncompress, true, false},
    {"Lzma", &Compression::LzmaCompress, &Compression::LzmaUncompress, false, true},
};

struct InputCase
{
    std::string sName;
    Bytes aBytes;
};

// Built once on first use and shared by the codecs. The set runs from no bytes at all, through
// bytes that hardly compress and a single repeated byte, to a megabyte of text.
const std::vector<InputCase>& Inputs()
{
    static const std::vector<InputCase> inputs = {
        {"Empty", {}},
        {"OneByte", {0x5A}},
        {"Random4K", RandomBytes(4096, 1)},
        {"Repetitive64K", Bytes(65536, 0x41)},
        {"TextLike1M", TextLikeBytes(1 << 20, 2)},
    };
    return inputs;
}

// Room for every codec's worst case: NRV2B's n + n/8 + 256 is the largest.
uint32 CompressedRoom(size_t size) { return uint32(size + size / 8 + 256); }

Bytes Compress(const CodecCase& codec, const Bytes& input)
{
    // For 4096 input bytes the room is 4096 + 512 + 256 = 4864. The codec overwrites length with
    // what it wrote, and the resize below drops the unused tail, so the stream's size can be
    // trusted by the truncation tests.
    Bytes stream(CompressedRoom(input.size()));
    uint32 length = uint32(stream.size());
    EXPECT_EQ(codec.pCompress(input.data(), uint32(input.size()), stream.data(), &length), 1u) << codec.pName;
    stream.resize(length);
    return stream;
}

// The outcome of one decode. The bytes are kept for failed calls too, because several tests check
// what was produced before the failure.
struct Decoded
{
    uint32 iResult;
    uint32 iLength;
    Bytes aBytes;
};

// Source and destination both end against a guard page, so an overrun by any library faults.
Decoded Decode(CodecFunction pDecompress, const uint8* pStream, size_t streamLength, uint32 room)
{
    const GuardedBuffer source(pStream, streamLength);
    const GuardedBuffer destination(room);
    uint32 length = room;
    const uint32 result = pDecompress(source.Data(), uint32(streamLength), destination.Data(), &length);
    // Reported without stopping the test, so the copy below still limits itself to the room: a
    // length that came back too large must not make the copy read past the destination.
    EXPECT_LE(length, room);
    return {result, length, Bytes(destination.Data(), destination.Data() + std::min(length, room))};
}

Decoded Decode(CodecFunction pDecompress, const Bytes& stream, uint32 room) { return Decode(pDecompress, stream.data(), stream.size(), room); }

class CompressionCodecTest : public testing::TestWithParam<CodecCase>
{
};

TEST_P(CompressionCodecTest, RoundTripsEveryInputThroughItsOwnEncoder)
{
    const CodecCase& codec = GetParam();
    // Compared again after all the inputs, so working memory that a codec takes from Memory and
    // does not give back shows as a difference.
    const uint32 memoryBefore = Memory::GetTotalMemoryUsed();
    for (const InputCase& input : Inputs())
    {
        SCOPED_TRACE(input.sName);
        const Bytes stream = Compress(codec, input.aBytes);
        const Decoded decoded = Decode(codec.pDecompress, stream, uint32(input.aBytes.size()));
        // The encoder still accepts the empty input, since Compress has checked its result; only
        // the decoder's answer differs between codecs.
        if (input.aBytes.empty() && !codec.bEmptyOutputSucceeds)
        {
            EXPECT_EQ(decoded.iResult, 0u);
            EXPECT_EQ(decoded.iLength, 0u);
            continue;
        }
        EXPECT_EQ(decoded.iResult, 1u);
        EXPECT_EQ(decoded.iLength, input.aBytes.size());
        EXPECT_TRUE(decoded.aBytes == input.aBytes);
    }
    EXPECT_EQ(Memory::GetTotalMemoryUsed(), memoryBefore);
}

TEST_P(CompressionCodecTest, EveryTruncationFails)
{
    const CodecCase& codec = GetParam();
    const Bytes input = TextLikeBytes(3000, 3);
    const Bytes stream = Compress(codec, input);
    // Stops one byte short of the whole stream and starts at 0, so an empty source and a stream
    // lacking just its last byte are both covered.
    for (size_t length = 0; length < stream.size(); ++length)
    {
        const Decoded decoded = Decode(codec.pDecompress, stream.data(), length, uint32(input.size()));
        ASSERT_EQ(decoded.iResult, 0u) << "kept " << length << " of " << stream.size();
        // What was produced is still a faithful prefix.
        EXPECT_TRUE(std::equal(decoded.aBytes.begin(), decoded.aBytes.end(), input.begin())) << length;
    }
}

TEST_P(CompressionCodecTest, CorruptedStreamsStayInsideTheirBuffers)
{
    const CodecCase& codec = GetParam();
    const Bytes input = TextLikeBytes(3000, 4);
    const Bytes stream = Compress(codec, input);
    // The exact room, 3000 bytes, and four times that, 12000. In the larger one a damaged stream
    // can go on writing past the original size before it meets the end of the room.
    const uint32 rooms[] = {uint32(input.size()), uint32(input.size() * 4)};
    for (size_t position = 0; position < stream.size(); ++position)
    {
        // Flips the lowest bit, the highest bit and then the whole byte, at each position in turn.
        // For most outcomes there is nothing to assert here: Decode's guard pages and its length
        // check do the testing.
        for (const uint8 flip : {uint8(0x01), uint8(0x80), uint8(0xFF)})
        {
            Bytes corrupted = stream;
            corrupted[position] ^= flip;
            for (const uint32 room : rooms)
            {
                const Decoded decoded = Decode(codec.pDecompress, corrupted, room);
                // zlib alone carries a checksum: it passes only a change that decodes to the same bytes
                // (a match pointing at an equal run). The others cannot tell a changed literal.
                if (codec.pDecompress == &Compression::ZlibUncompress && decoded.iResult)
                {
                    ASSERT_TRUE(decoded.aBytes == input) << position;
                }
            }
        }
    }
}

TEST_P(CompressionCodecTest, GarbageFails)
{
    const CodecCase& codec = GetParam();
    // An LZMA stream opens with 5 bytes of properties, so 5 leaves it no data and 6 leaves one
    // byte. The room of eight times the size, 32768 for the largest, keeps a lack of room from
    // being the likely cause of failure.
    for (const uint32 size : {1u, 5u, 6u, 64u, 4096u})
    {
        for (uint32 seed = 0; seed < 20; ++seed)
        {
            const Decoded decoded = Decode(codec.pDecompress, RandomBytes(size, seed), size * 8);
            EXPECT_EQ(decoded.iResult, 0u) << size << " " << seed;
        }
    }
}

TEST_P(CompressionCodecTest, SmallerRoomKeepsADecodedPrefix)
{
    const CodecCase& codec = GetParam();
    const Bytes input = TextLikeBytes(20000, 5);
    const Bytes stream = Compress(codec, input);
    // Half of what the stream holds: 10000 of 20000 bytes. A codec that accepts this must fill the
    // room exactly; one that refuses must still have produced something, and that has to match the
    // input's beginning.
    const uint32 room = uint32(input.size() / 2);
    const Decoded decoded = Decode(codec.pDecompress, stream, room);
    EXPECT_EQ(decoded.iResult, codec.bSmallerRoomSucceeds ? 1u : 0u);
    EXPECT_GT(decoded.iLength, 0u);
    if (codec.bSmallerRoomSucceeds)
    {
        EXPECT_EQ(decoded.iLength, room);
    }
    EXPECT_TRUE(std::equal(decoded.aBytes.begin(), decoded.aBytes.end(), input.begin()));
}

TEST_P(CompressionCodecTest, CompressorFailsWhenTheStreamDoesNotFit)
{
    const CodecCase& codec = GetParam();
    const Bytes input = TextLikeBytes(20000, 6);
    const Bytes stream = Compress(codec, input);
    // The last room is one byte too small, the tightest case that must still fail. Together with
    // the exact fit below it pins the limit to a single byte.
    const uint32 rooms[] = {0, 1, uint32(stream.size() / 2), uint32(stream.size() - 1)};
    for (const uint32 room : rooms)
    {
        const GuardedBuffer destination(room);
        uint32 length = room;
        EXPECT_EQ(codec.pCompress(input.data(), uint32(input.size()), destination.Data(), &length), 0u) << room;
        EXPECT_LE(length, room);
    }
    // Exactly the stream's size is enough, even where the encoder wants more room to work in.
    Bytes exact(stream.size());
    // The fresh buffer also shows that the output does not depend on the room: a tight fit has to
    // give the same bytes as the generous one did.
    uint32 length = uint32(exact.size());
    EXPECT_EQ(codec.pCompress(input.data(), uint32(input.size()), exact.data(), &length), 1u);
    EXPECT_EQ(length, stream.size());
    EXPECT_TRUE(exact == stream);
}

TEST_P(CompressionCodecTest, RefusesUnusableArguments)
{
    const CodecCase& codec = GetParam();
    const Bytes input = TextLikeBytes(100, 7);
    const Bytes stream = Compress(codec, input);
    Bytes output(1000);
    for (const CodecFunction pFunction : {codec.pCompress, codec.pDecompress})
    {
        // Each function gets a source it would accept, so the refusal can only come from the
        // argument that is made null.
        const Bytes& source = pFunction == codec.pCompress ? input : stream;
        EXPECT_EQ(pFunction(source.data(), uint32(source.size()), output.data(), nullptr), 0u);

        // Set to 1000 before each call, so that the 0 checked afterwards proves the function wrote
        // it on refusal.
        uint32 length = uint32(output.size());
        EXPECT_EQ(pFunction(nullptr, uint32(source.size()), output.data(), &length), 0u);
        EXPECT_EQ(length, 0u);

        length = uint32(output.size());
        EXPECT_EQ(pFunction(source.data(), uint32(source.size()), nullptr, &length), 0u);
        EXPECT_EQ(length, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, CompressionCodecTest, testing::ValuesIn(kCodecs), [](const testing::TestParamInfo<CodecCase>& info) { return info.param.pName; });

TEST(CompressionTest, NRV2BTrailingBytesAfterTheEndMarkerFailAlthoughTheOutputIsComplete)
{
    const Bytes input = TextLikeBytes(5000, 8);
    // Index 0 is the NRV2B row. The extra byte is tried with all bits clear and all bits set, so
    // the failure does not hang on the value of what follows the marker.
    Bytes stream = Compress(kCodecs[0], input);
    for (const uint8 extra : {uint8(0x00), uint8(0xFF)})
    {
        Bytes padded = stream;
        padded.push_back(extra);
        const Decoded decoded = Decode(&Compression::NRV2BDecompress, padded, uint32(input.size()));
        EXPECT_EQ(decoded.iResult, 0u);
        EXPECT_EQ(decoded.iLength, input.size());
        EXPECT_TRUE(decoded.aBytes == input);
    }
}

// The start of a stream: the room running out is what it expects, a fault before that fails it.
TEST(CompressionTest, NRV2BStartFailsOnAFaultButNotOnTheRoomRunningOut)
{
    const Bytes input = TextLikeBytes(5000, 8);
    const Bytes stream = Compress(kCodecs[0], input);
    const Decoded start = Decode(&Compression::NRV2BDecompressStart, stream, 1000);
    EXPECT_EQ(start.iResult, 1u);
    // The start may stop short of the room, so only an upper bound is asserted. It has to hold
    // before the next line, which steps iLength bytes into the decoded data.
    ASSERT_LE(start.iLength, 1000u);
    EXPECT_TRUE(std::equal(start.aBytes.begin(), start.aBytes.begin() + start.iLength, input.begin()));
    const Decoded whole = Decode(&Compression::NRV2BDecompressStart, stream, 5000);
    EXPECT_EQ(whole.iResult, 1u);
    EXPECT_TRUE(whole.aBytes == input);

    // The 400 good bytes lie well within the room of 1000, so here the stream itself ends the
    // decoding, and the length says how far it got.
    const Decoded behind = Decode(&Compression::NRV2BDecompressStart, Quorin::Testing::NRV2BStreamReachingBehindItsStart(input, 400), 1000);
    EXPECT_EQ(behind.iResult, 0u);
    EXPECT_EQ(behind.iLength, 400u);
}

TEST(CompressionTest, NRV2BEmptySourceFails)
{
    uint8 output[16];
    uint32 length = sizeof(output);
    // A valid pointer with a size of 0, so the refusal comes from the empty source and not from a
    // null argument.
    const uint8 source[1] = {0};
    EXPECT_EQ(Compression::NRV2BDecompress(source, 0, output, &length), 0u);
    EXPECT_EQ(length, 0u);
}

// The SDK's own one-call encoder, with the end marker that `LzmaCompress` leaves out.
Bytes LzmaEncodeWithEndMarker(const Bytes& input)
{
    // The SDK takes its memory through these two callbacks; the lambdas capture nothing, which is
    // what lets them become plain function pointers.
    ISzAlloc allocator = {[](void*, size_t size) { return std::malloc(size); }, [](void*, void* address) { std::free(address); }};
    CLzmaEncProps properties;
    LzmaEncProps_Init(&properties);
    properties.numThreads = 1;
    properties.reduceSize = uint32(input.size());
    // The properties take the first LZMA_PROPS_SIZE bytes and the data follows, the layout that
    // LzmaUncompress is given in the tests below.
    Bytes stream(LZMA_PROPS_SIZE + CompressedRoom(input.size()));
    SizeT streamLength = stream.size() - LZMA_PROPS_SIZE;
    SizeT propertiesLength = LZMA_PROPS_SIZE;
    // An empty vector may return a null data pointer, so the encoder is given the address of a
    // real byte together with a size of 0.
    const uint8 none = 0;
    EXPECT_EQ(LzmaEncode(stream.data() + LZMA_PROPS_SIZE, &streamLength, input.empty() ? &none : input.data(), input.size(), &properties, stream.data(),
                         &propertiesLength, 1, nullptr, &allocator, &allocator),
              SZ_OK);
    stream.resize(LZMA_PROPS_SIZE + streamLength);
    return stream;
}

TEST(CompressionTest, LzmaEmptyOutputFailsEvenWhenTheDecoderSucceeds)
{
    const Bytes stream = LzmaEncodeWithEndMarker({});
    ISzAlloc allocator = {[](void*, size_t size) { return std::malloc(size); }, [](void*, void* address) { std::free(address); }};
    uint8 output[64];
    SizeT produced = sizeof(output);
    SizeT consumed = stream.size() - LZMA_PROPS_SIZE;
    ELzmaStatus status;
    // First shows that the SDK decodes this stream to nothing and reports success. Without that,
    // the failure of LzmaUncompress below could be blamed on a bad stream.
    ASSERT_EQ(LzmaDecode(output, &produced, stream.data() + LZMA_PROPS_SIZE, &consumed, stream.data(), LZMA_PROPS_SIZE, LZMA_FINISH_ANY, &status, &allocator), SZ_OK);
    ASSERT_EQ(status, LZMA_STATUS_FINISHED_WITH_MARK);
    ASSERT_EQ(produced, 0u);

    const Decoded decoded = Decode(&Compression::LzmaUncompress, stream, sizeof(output));
    EXPECT_EQ(decoded.iResult, 0u);
    EXPECT_EQ(decoded.iLength, 0u);
}

TEST(CompressionTest, LzmaEndMarkerStopsDecodingInsideALargerRoom)
{
    const Bytes input = TextLikeBytes(10000, 9);
    // The room is 20000 for 10000 bytes, so a full room cannot be what ends the decoding; the
    // marker in the stream has to.
    const Decoded decoded = Decode(&Compression::LzmaUncompress, LzmaEncodeWithEndMarker(input), uint32(input.size() * 2));
    EXPECT_EQ(decoded.iResult, 1u);
    EXPECT_EQ(decoded.iLength, input.size());
    EXPECT_TRUE(decoded.aBytes == input);
}

TEST(CompressionTest, LzmaRefusesShortSourcesAndUnsupportedProperties)
{
    const Bytes input = TextLikeBytes(1000, 10);
    Bytes stream = Compress(kCodecs[2], input);
    // The upper bound is included: a source of exactly LZMA_PROPS_SIZE bytes has its properties
    // but no data, and must fail as well.
    for (size_t length = 0; length <= LZMA_PROPS_SIZE; ++length)
        EXPECT_EQ(Decode(&Compression::LzmaUncompress, stream.data(), length, uint32(input.size())).iResult, 0u) << length;
    // lc, lp and pb packed into one byte go up to 9 * 5 * 5 - 1.
    stream[0] = 225;
    EXPECT_EQ(Decode(&Compression::LzmaUncompress, stream, uint32(input.size())).iResult, 0u);
}

TEST(CompressionTest, ZlibCompressWritesLevel9StreamsThatZlibReads)
{
    const Bytes input = TextLikeBytes(50000, 11);
    const Bytes stream = Compress(kCodecs[1], input);

    // Both streams must be equal byte for byte, which ties ZlibCompress to the settings of
    // compress2 at level 9 and not merely to a readable result.
    Bytes reference(compressBound(uLong(input.size())));
    uLongf referenceLength = reference.size();
    ASSERT_EQ(compress2(reference.data(), &referenceLength, input.data(), uLong(input.size()), 9), Z_OK);
    reference.resize(referenceLength);
    EXPECT_TRUE(stream == reference);

    Bytes output(input.size());
    uLongf outputLength = output.size();
    ASSERT_EQ(uncompress(output.data(), &outputLength, stream.data(), uLong(stream.size())), Z_OK);
    EXPECT_TRUE(output == input);
}

TEST(CompressionTest, ZlibCompressFitsInTheFileBlockSizing)
{
    // Incompressible input is the worst case for n + n/1000 + 32.
    for (const uint32 size : {0u, 1u, 1000u, 65536u, 1u << 20})
    {
        const Bytes input = RandomBytes(size, size);
        // For 65536 bytes the room is 65536 + 65 + 32 = 65633, and for none it is 32. The length
        // must also exceed the size: random bytes do not shrink, and zlib adds its header and
        // checksum.
        const uint32 room = size + size / 1000 + 32;
        const GuardedBuffer destination(room);
        uint32 length = room;
        EXPECT_EQ(Compression::ZlibCompress(input.data(), size, destination.Data(), &length), 1u) << size;
        EXPECT_LE(length, room);
        EXPECT_GT(length, size);
    }
}
}
}
