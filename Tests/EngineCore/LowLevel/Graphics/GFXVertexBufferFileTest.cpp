/*
 * Checks how vertex blocks are read from and written to a file, and how skinning weights are
 * limited, counted and normalised. The loading tests write a block's bytes by hand into a
 * MemoryFile, load them into a newly allocated buffer and compare the vertices, while the
 * quantising tests save a buffer first and load the result back. The parameterised suites take
 * their rows from case structs, whose names become the test names. Two tests change static
 * settings of GFXVertexBuffer, which outlive a single buffer and have to be in place before Load
 * runs. Buffers are reference counted, and the test that obtained one releases it.
 */
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "Tests/EngineCore/LowLevel/Graphics/MeshFixtures.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

namespace Quorin::EngineCore::Testing
{
namespace
{
// One row of the loading test: fnWrite puts a whole block into the file, header included, and
// aExpected lists the vertices that Load must make of it. The size of aExpected also fixes the
// expected vertex count.
struct BlockCase
{
    const char* pName;
    std::function<void(File&)> fnWrite;
    uint8 iFormat;
    std::vector<MeshVertex> aExpected;
};

// Writes the 32 bytes of a raw record: 12 for the position, 12 for the normal and 8 for the
// coordinates. The order is that of the records in the block, so a change here would shift the
// values that follow it.
void WriteRawVertex(File& file, const MeshVertex& v) { file << v.oPosition << v.oNormal << v.oUV; }

const MeshVertex kA{{1, 2, 3}, {0, 1, 0}, {0.25f, 0.75f}};
const MeshVertex kB{{-4, 5, -6}, {1, 0, 0}, {1, 0}};

// Every version of the block, raw and quantised, written by hand as the files hold them.
const std::vector<BlockCase>& BlockCases()
{
    // Version 0 starts straight with the vertex count. Later versions put the marker 0xFFFFFFFF in
    // that place, followed by a version byte, and from version 2 on a flag byte after the format
    // tells raw records (0) from quantised ones (1).
    static const std::vector<BlockCase> cases = {
        {"Version0Raw", [](File& f) { f << uint32(2) << uint8(32) << uint8(1); WriteRawVertex(f, kA); WriteRawVertex(f, kB); }, 1, {kA, kB}},
        {"Version1Raw", [](File& f) { f << uint32(0xFFFFFFFF) << uint8(1) << uint32(2) << uint8(32) << uint8(1); WriteRawVertex(f, kA); WriteRawVertex(f, kB); }, 1, {kA, kB}},
        {"Version2Raw", [](File& f) { f << uint32(0xFFFFFFFF) << uint8(2) << uint32(1) << uint8(32) << uint8(1) << uint8(0); WriteRawVertex(f, kA); }, 1, {kA}},
        // Positions as steps of their range, normals as steps of 1/32767 then normalised, uv as steps.
        {"Version2Quantised",
         [](File& f) {
             f << uint32(0xFFFFFFFF) << uint8(2) << uint32(2) << uint8(32) << uint8(1) << uint8(1);
             // The minimum comes before the range, first for positions and then for coordinates. A
             // step q decodes to minimum + q * range / 65535, so with minimum 0.5 and range 1 the
             // step 65535 gives 1.5, and with minimum -1 and range 2 the step 0 gives -1.
             f << Vector3(0, 0, 0) << Vector3(2, 4, 8) << Vector2(0.5f, -1) << Vector2(1, 2);
             f << uint16(65535) << uint16(0) << uint16(65535) << int16(0) << int16(32767) << int16(0) << uint16(65535) << uint16(0);
             // The normal's x step 16384 is about 0.50002 before normalising and 1 after it, so
             // this vertex fails if the decoder leaves the length as the steps give it.
             f << uint16(0) << uint16(65535) << uint16(0) << int16(16384) << int16(0) << int16(0) << uint16(0) << uint16(65535);
         },
         1,
         {{{2, 0, 8}, {0, 1, 0}, {1.5f, -1}}, {{0, 4, 0}, {1, 0, 0}, {0.5f, 1}}}},
        {"Version3Quantised",
         [](File& f) {
             f << uint32(0xFFFFFFFF) << uint8(3) << uint32(1) << uint8(32) << uint8(1) << uint8(1);
             // Version 3 has no position range: the position is stored as three floats, while
             // normal and coordinates remain steps. The zero normal has no direction and is
             // expected to stay zero.
             f << Vector2(0.5f, -1) << Vector2(1, 2);
             f << Vector3(7, 8, 9) << int16(0) << int16(0) << int16(0) << uint16(0) << uint16(65535);
         },
         1,
         {{{7, 8, 9}, {0, 0, 0}, {0.5f, 1}}}},
        {"Version3Raw", [](File& f) { f << uint32(0xFFFFFFFF) << uint8(3) << uint32(1) << uint8(32) << uint8(1) << uint8(0); WriteRawVertex(f, kB); }, 1, {kB}},
    };
    return cases;
}

class VertexBlockTest : public ::testing::TestWithParam<BlockCase>
{
};

// The version shows only in the bytes written, so one body serves all rows. Positions are compared
// exactly, normals within 1e-6 because decoding normalises them, and coordinates within the few
// units in the last place that EXPECT_FLOAT_EQ allows.
TEST_P(VertexBlockTest, LoadsEveryVersion)
{
    MemoryFile memory;
    GetParam().fnWrite(memory.Writer());
    GFXVertexBuffer* buffer = GFXVertexBuffer::Allocate();
    ASSERT_TRUE(buffer->Load(memory.Reader(), nullptr));
    EXPECT_EQ(buffer->GetFormat(), GetParam().iFormat);
    // A fatal check, because the loop below indexes aExpected up to the buffer's own count.
    ASSERT_EQ(buffer->GetVertexCount(), GetParam().aExpected.size());
    EXPECT_EQ(buffer->GetDrawCount(), buffer->GetVertexCount());
    for (uint32 v = 0; v < buffer->GetVertexCount(); ++v)
    {
        const MeshVertex& expected = GetParam().aExpected[v];
        EXPECT_EQ(PositionOf(buffer, v), expected.oPosition) << v;
        const Vector3 n = NormalOf(buffer, v);
        EXPECT_NEAR(n.x, expected.oNormal.x, 1e-6f);
        EXPECT_NEAR(n.y, expected.oNormal.y, 1e-6f);
        EXPECT_NEAR(n.z, expected.oNormal.z, 1e-6f);
        const Vector2 uv = *buffer->GetComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0);
        EXPECT_FLOAT_EQ(uv.x, expected.oUV.x);
        EXPECT_FLOAT_EQ(uv.y, expected.oUV.y);
    }
    buffer->Release();
}

// GoogleTest needs parameter names that are unique in the suite and made of letters, digits or
// underscores, so the pName of a new row has to keep to that.
INSTANTIATE_TEST_SUITE_P(Blocks, VertexBlockTest, ::testing::ValuesIn(BlockCases()), [](const auto& info) { return std::string(info.param.pName); });

TEST(GFXVertexBufferFile, VersionZeroStrideFourIsTheColourFormat)
{
    MemoryFile memory;
    // One vertex of stride 4 whose format byte says 9, a format with two coordinate sets. The
    // stride wins over that byte here: the buffer must come out as format 3, with the four bytes
    // after the header as its colour.
    memory.Writer() << uint32(1) << uint8(4) << uint8(9) << uint8(10) << uint8(20) << uint8(30) << uint8(40);
    GFXVertexBuffer* buffer = GFXVertexBuffer::Allocate();
    ASSERT_TRUE(buffer->Load(memory.Reader(), nullptr));
    EXPECT_EQ(buffer->GetFormat(), 3);
    EXPECT_EQ(buffer->GetComponent<uint8>(0, GFXVertexBuffer::kColor)[3], 40);
    buffer->Release();
}

// A count of zero is valid: the load succeeds and GetData is null. Save must then manage without
// data, and its header must still carry a stride and a format that Load accepts together.
TEST(GFXVertexBufferFile, EmptyBlockLoadsWithoutData)
{
    MemoryFile memory;
    memory.Writer() << uint32(0xFFFFFFFF) << uint8(3) << uint32(0) << uint8(32) << uint8(1) << uint8(0);
    GFXVertexBuffer* buffer = GFXVertexBuffer::Allocate();
    EXPECT_TRUE(buffer->Load(memory.Reader(), nullptr));
    EXPECT_EQ(buffer->GetVertexCount(), 0u);
    EXPECT_EQ(buffer->GetData(), nullptr);
    // Written again, it keeps its format's stride and reads back.
    MemoryFile again;
    ASSERT_TRUE(buffer->Save(again.Writer()));
    GFXVertexBuffer* reloaded = GFXVertexBuffer::Allocate();
    EXPECT_TRUE(reloaded->Load(again.Reader(), nullptr));
    EXPECT_EQ(reloaded->GetFormat(), 1);
    reloaded->Release();
    buffer->Release();
}

// Counts, strides and formats are held against each other and the bytes present.
TEST(GFXVertexBufferFile, RefusesBlocksThatDoNotHoldTogether)
{
    // In order: version 4, a stride of 36 where format 1 takes 32, format 22, a count far beyond
    // the bytes present, quantised ranges without their records, and a block that ends after its
    // version. The fourth row's size, 0x40000000 * 32 = 2^35, is 0 in 32 bits, so a check computed
    // in 32 bits would let it pass.
    const std::vector<std::function<void(File&)>> writers = {
        [](File& f) { f << uint32(0xFFFFFFFF) << uint8(4) << uint32(1) << uint8(32) << uint8(1) << uint8(0); },
        [](File& f) { f << uint32(0xFFFFFFFF) << uint8(3) << uint32(1) << uint8(36) << uint8(1) << uint8(0); },
        [](File& f) { f << uint32(0xFFFFFFFF) << uint8(3) << uint32(1) << uint8(32) << uint8(22) << uint8(0); },
        [](File& f) { f << uint32(0xFFFFFFFF) << uint8(3) << uint32(0x40000000) << uint8(32) << uint8(1) << uint8(0) << uint32(0); },
        [](File& f) { f << uint32(0xFFFFFFFF) << uint8(3) << uint32(2) << uint8(32) << uint8(1) << uint8(1) << Vector2() << Vector2(); },
        [](File& f) { f << uint32(0xFFFFFFFF) << uint8(3); },
    };
    LogRecorder log;
    for (size_t i = 0; i < writers.size(); ++i)
    {
        MemoryFile memory;
        writers[i](memory.Writer());
        GFXVertexBuffer* buffer = GFXVertexBuffer::Allocate();
        EXPECT_FALSE(buffer->Load(memory.Reader(), nullptr)) << i;
        // A refused load must not leave the header's count behind, or a caller could index
        // vertices that were not read.
        EXPECT_EQ(buffer->GetVertexCount(), 0u) << i;
        buffer->Release();
    }
}

// bQuantised is the decision expected of Save, not a request: the buffer is given only the format
// and the coordinates.
struct QuantiseCase
{
    const char* pName;
    uint8 iFormat;
    std::vector<Vector2> aUV;
    bool bQuantised;
};

class QuantiseDecisionTest : public ::testing::TestWithParam<QuantiseCase>
{
};

// The saved block's flag byte tells the decision; the reloaded buffer keeps every value within the
// relative error the decision allows.
TEST_P(QuantiseDecisionTest, SavesQuantisedOnlyWithinPrecision)
{
    const QuantiseCase& c = GetParam();
    std::vector<MeshVertex> vertices;
    // Positions are small whole numbers and the normal (0.6, 0.8, 0) has unit length, so the rows
    // differ in their coordinates, format and vertex count alone.
    for (size_t i = 0; i < c.aUV.size(); ++i)
        vertices.push_back({{float(i), 2.0f * i, -1.0f}, Vector3(0.6f, 0.8f, 0.0f), c.aUV[i]});
    GFXVertexBuffer* buffer = MakeVertices(vertices, c.iFormat);
    MemoryFile memory;
    ASSERT_TRUE(buffer->Save(memory.Writer()));
    // Marker, version, count, stride, format, then the flag.
    EXPECT_EQ(memory.Writer().GetData()[11], c.bQuantised ? 1 : 0);
    GFXVertexBuffer* loaded = GFXVertexBuffer::Allocate();
    ASSERT_TRUE(loaded->Load(memory.Reader(), nullptr));
    ASSERT_EQ(loaded->GetVertexCount(), buffer->GetVertexCount());
    for (uint32 v = 0; v < loaded->GetVertexCount(); ++v)
    {
        // Positions have to come back equal whichever way the block was saved; only coordinates
        // and normals may lose precision.
        EXPECT_EQ(PositionOf(loaded, v), PositionOf(buffer, v));
        const Vector2 a = *loaded->GetComponent<Vector2>(v, GFXVertexBuffer::kTexCoord0);
        // A step is the range divided by 65535. For the widest range among the quantised rows, 2,
        // that is about 0.00003, so 1e-4 leaves room for it. A raw block must give back the very
        // same floats.
        if (c.bQuantised)
        {
            EXPECT_NEAR(a.x, c.aUV[v].x, 1e-4f);
            EXPECT_NEAR(a.y, c.aUV[v].y, 1e-4f);
            EXPECT_NEAR(NormalOf(loaded, v).x, 0.6f, 1e-4f);
        }
        else
        {
            EXPECT_EQ(a.x, c.aUV[v].x);
            EXPECT_EQ(a.y, c.aUV[v].y);
        }
    }
    loaded->Release();
    buffer->Release();
}

// SkinnedFormatStaysRaw and TwoSetFormat have the same coordinates, so the format alone makes the
// difference between them.
INSTANTIATE_TEST_SUITE_P(
    Decisions, QuantiseDecisionTest,
    ::testing::Values(QuantiseCase{"ConstantCoordinates", 1, {{0.25f, 0.25f}, {0.25f, 0.25f}}, true},
                      QuantiseCase{"UnitSquare", 1, {{0, 0}, {1, 1}, {0.5f, 0.25f}}, true},
                      QuantiseCase{"AllNegative", 1, {{-2, -3}, {-1, -1}}, true},
                      // A range below a millionth counts as none: the set quantises to its minimum.
                      QuantiseCase{"RangeBelowAMillionth", 1, {{0.5f, 0}, {0.5f, 0}}, true},
                      // No 16-bit step lands on an infinite coordinate.
                      QuantiseCase{"InfiniteCoordinate", 1, {{0, 0}, {std::numeric_limits<float>::infinity(), 0}}, false},
                      QuantiseCase{"SkinnedFormatStaysRaw", 2, {{0, 0}, {1, 1}}, false},
                      QuantiseCase{"TwoSetFormat", 9, {{0, 0}, {1, 1}}, true}),
    [](const auto& info) { return std::string(info.param.pName); });

// Both vertices share the coordinate 0.25, so their range is zero and minimum + step * range is
// the minimum itself, without rounding. A normal along one axis also comes back exact, since
// normalising divides its single component by its own length.
TEST(GFXVertexBufferFile, ExactQuarterReadsBackExactly)
{
    GFXVertexBuffer* buffer = MakeVertices({{{1, 1, 1}, {0, 0, 1}, {0.25f, 0.25f}}, {{2, 2, 2}, {0, 0, 1}, {0.25f, 0.25f}}});
    MemoryFile memory;
    buffer->Save(memory.Writer());
    GFXVertexBuffer* loaded = GFXVertexBuffer::Allocate();
    ASSERT_TRUE(loaded->Load(memory.Reader(), nullptr));
    EXPECT_EQ(loaded->GetComponent<Vector2>(1, GFXVertexBuffer::kTexCoord0)->x, 0.25f);
    EXPECT_EQ(NormalOf(loaded, 1), Vector3(0, 0, 1));
    loaded->Release();
    buffer->Release();
}

// Many quantised records (every step value's extremes among them) decode to exactly what the
// per-value formulas give: a faster decoder must not change a single bit.
struct DecodeCase
{
    const char* pName;
    // Version 2 stores positions as steps of a range, version 3 as plain floats.
    uint8 iVersion;
    uint8 iFormat;
};

class QuantisedDecodeTest : public ::testing::TestWithParam<DecodeCase>
{
};

TEST_P(QuantisedDecodeTest, MatchesTheScalarFormulasBitForBit)
{
    const DecodeCase& c = GetParam();
    // Records hold what the layout has of position, normal and the first two sets.
    const bool hasPosition = GFXVertexBuffer::GetFormatOffset(c.iFormat, GFXVertexBuffer::kPosition) >= 0;
    // A negative offset means that the format lacks the component.
    const bool hasNormal = GFXVertexBuffer::GetFormatOffset(c.iFormat, GFXVertexBuffer::kNormal) >= 0;
    // Positions are packed only when the format has them. CoordinatesOnly is version 2 with format
    // 7, and its block holds no position range at all.
    const bool packed = c.iVersion == 2 && hasPosition;
    const uint32 sets = GFXVertexBuffer::GetFormatOffset(c.iFormat, GFXVertexBuffer::kTexCoord1) >= 0   ? 2
                        : GFXVertexBuffer::GetFormatOffset(c.iFormat, GFXVertexBuffer::kTexCoord0) >= 0 ? 1
                                                                                                         : 0;
    // An odd count, so a decoder that takes two, four or eight records at a time also meets a
    // remainder.
    constexpr uint32 kCount = 601;
    // Minimum and range mix magnitudes, such as 10000 with 123.456 or 0.00001 with 3, so that a
    // changed order of operations can show up in the rounding.
    const Vector3 positionMin(-3.7f, 0.1f, 1e4f), positionRange(7.3f, 1e-3f, 123.456f);
    const Vector2 uvMin[2] = {{-0.3f, 2.5f}, {1e-5f, -100.0f}}, uvRange[2] = {{1.7f, 0.013f}, {3.0f, 250.5f}};
    // The result depends on the arguments alone, so the same call writes a record and later
    // computes its expected value. Salts 0 to 2 are the position's axes, 3 and 4 the first set, 5
    // and 6 the second. Vertex 0 gets 0 for salt 0 and 65535 for salt 1; from vertex 4 on the
    // products wrap in 32 bits and 16 of those bits are kept.
    auto step = [](uint32 v, uint32 salt) {
        // Both ends of the range first, then a spread of values.
        return v < 4 ? uint16((v + salt) & 1 ? 65535 : 0) : uint16((v * 2654435761u + salt * 40503u) >> 13);
    };
    // The same scheme with signed steps, where 16-bit patterns above 32767 come out negative. The
    // step -32768 times 1/32767 lies just beyond -1, and normalising brings it back into range.
    auto normalStep = [](uint32 v, uint32 axis) {
        // Vertex 0 is the zero vector, 1 and 2 the extremes, then a spread.
        constexpr int16 kFixed[3][3] = {{0, 0, 0}, {32767, -32767, 32767}, {-32768, 1, -1}};
        return v < 3 ? kFixed[v][axis] : int16(((v * 40503u + axis * 2654435761u) >> 7) & 0xFFFF);
    };
    // The order counts: step times range first, then times 1/65535. Multiplying the range by
    // 1/65535 beforehand is the same on paper but can round differently, and the comparisons below
    // are exact.
    auto scalar = [](float minimum, float range, uint16 q) { return minimum + float(q) * range * (1.0f / 65535.0f); };

    MemoryFile memory;
    File& f = memory.Writer();
    // The stride is taken from the format so that the two agree, since Load refuses a block in
    // which they differ.
    f << uint32(0xFFFFFFFF) << c.iVersion << kCount << GFXVertexBuffer::GetFormatStride(c.iFormat) << c.iFormat << uint8(1);
    if (packed)
        f << positionMin << positionRange;
    for (uint32 set = 0; set < sets; ++set)
        f << uvMin[set] << uvRange[set];
    // A record holds position, normal and sets in this order, whatever the layout in memory. The
    // rows with colours or with the position last therefore fail if the decoder copies values by
    // their place in the record instead of by the layout's offsets.
    for (uint32 v = 0; v < kCount; ++v)
    {
        if (packed)
            f << step(v, 0) << step(v, 1) << step(v, 2);
        else if (hasPosition)
            f << Vector3(float(v) * 0.37f, -float(v), 1.0f / float(v + 1));
        if (hasNormal)
            f << normalStep(v, 0) << normalStep(v, 1) << normalStep(v, 2);
        for (uint32 set = 0; set < sets; ++set)
            f << step(v, 3 + 2 * set) << step(v, 4 + 2 * set);
    }
    GFXVertexBuffer* buffer = GFXVertexBuffer::Allocate();
    ASSERT_TRUE(buffer->Load(memory.Reader(), nullptr));
    ASSERT_EQ(buffer->GetVertexCount(), kCount);
    for (uint32 v = 0; v < kCount; ++v)
    {
        const Vector3 position = packed ? Vector3(scalar(positionMin.x, positionRange.x, step(v, 0)), scalar(positionMin.y, positionRange.y, step(v, 1)),
                                                  scalar(positionMin.z, positionRange.z, step(v, 2)))
                                        : Vector3(float(v) * 0.37f, -float(v), 1.0f / float(v + 1));
        // CoordinatesOnly has no position to look up, so the value computed above goes unused
        // there.
        if (hasPosition)
        {
            EXPECT_EQ(PositionOf(buffer, v), position) << v;
        }
        const float scale = 1.0f / 32767.0f;
        // Multiplied by the reciprocal and then normalised; dividing by 32767 instead could differ
        // in the last bit.
        const Vector3 normal = Vector3(normalStep(v, 0) * scale, normalStep(v, 1) * scale, normalStep(v, 2) * scale).Normalize();
        if (hasNormal)
        {
            EXPECT_EQ(NormalOf(buffer, v), normal) << v;
        }
        // What the records leave out of the layout stays zero.
        if (buffer->HasComponent(GFXVertexBuffer::kColor))
        {
            EXPECT_EQ(*buffer->GetComponent<uint32>(v, GFXVertexBuffer::kColor), 0u) << v;
        }
        for (uint32 set = 0; set < sets; ++set)
        {
            // Adding the set number to kTexCoord0 relies on kTexCoord1 being the next enumerator.
            const Vector2 uv = *buffer->GetComponent<Vector2>(v, GFXVertexBuffer::Component(GFXVertexBuffer::kTexCoord0 + set));
            EXPECT_EQ(uv.x, scalar(uvMin[set].x, uvRange[set].x, step(v, 3 + 2 * set))) << v << " set " << set;
            EXPECT_EQ(uv.y, scalar(uvMin[set].y, uvRange[set].y, step(v, 4 + 2 * set))) << v << " set " << set;
        }
    }
    buffer->Release();
}

INSTANTIATE_TEST_SUITE_P(Decodes, QuantisedDecodeTest,
                         ::testing::Values(DecodeCase{"PackedPositionsOneSet", 2, 1}, DecodeCase{"PackedPositionsTwoSets", 2, 9},
                                           DecodeCase{"RawPositionsOneSet", 3, 1}, DecodeCase{"RawPositionsTwoSets", 3, 9},
                                           // Layouts other than the writer's: colours between the
                                           // normal and the sets, the position last, no position.
                                           DecodeCase{"PackedPositionsWithColour", 2, 8}, DecodeCase{"RawPositionsWithColour", 3, 8},
                                           DecodeCase{"PositionLast", 3, 17}, DecodeCase{"CoordinatesOnly", 2, 7}),
                         [](const auto& info) { return std::string(info.param.pName); });

// A single vertex before and after the limit. The same index in weights and joints is one
// influence, so reordering has to move them as pairs.
struct WeightCase
{
    std::array<uint8, 4> aWeights;
    std::array<uint8, 4> aJoints;
    uint8 iMaximum;
    std::array<uint8, 4> aExpectedWeights;
    std::array<uint8, 4> aExpectedJoints;
};

// The kept influences come out in falling weight and are brought to a sum of 255 in single units,
// taken in turn. The weights 100 and 100 are 55 short, so the first gains 28 and the second 27,
// giving 128 and 127. Slots left without weight also get joint 0, and equal weights keep their
// order.
TEST(GFXVertexBufferSkinning, LimitsAndNormalisesWeights)
{
    const std::vector<WeightCase> cases = {
        // 300 down to 255 in 45 single steps from the first and second weights in turn.
        {{200, 100, 50, 0}, {1, 2, 3, 4}, 2, {177, 78, 0, 0}, {1, 2, 0, 0}},
        {{50, 200, 0, 5}, {1, 2, 3, 4}, 1, {255, 0, 0, 0}, {2, 0, 0, 0}},
        {{10, 20, 30, 195}, {1, 2, 3, 4}, 4, {195, 30, 20, 10}, {4, 3, 2, 1}},
        {{100, 100, 0, 0}, {5, 6, 7, 8}, 3, {128, 127, 0, 0}, {5, 6, 0, 0}},
    };
    for (const WeightCase& c : cases)
    {
        GFXVertexBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 1, buffer, nullptr));
        ASSERT_TRUE(buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
        std::memcpy(buffer->GetLockedComponent<uint8>(0, GFXVertexBuffer::kWeights), c.aWeights.data(), 4);
        std::memcpy(buffer->GetLockedComponent<uint8>(0, GFXVertexBuffer::kIndices), c.aJoints.data(), 4);
        buffer->Unlock();
        buffer->LimitSkinningInfluences(c.iMaximum);
        const uint8* weights = buffer->GetComponent<uint8>(0, GFXVertexBuffer::kWeights);
        const uint8* joints = buffer->GetComponent<uint8>(0, GFXVertexBuffer::kIndices);
        EXPECT_EQ(std::vector<uint8>(weights, weights + 4), std::vector<uint8>(c.aExpectedWeights.begin(), c.aExpectedWeights.end()));
        EXPECT_EQ(std::vector<uint8>(joints, joints + 4), std::vector<uint8>(c.aExpectedJoints.begin(), c.aExpectedJoints.end()));
        buffer->Release();
    }
}

// The scan finds the largest joint that a weighted slot names; a slot without weight names none.
TEST(GFXVertexBufferSkinning, TheScanFindsTheLargestWeightedJoint)
{
    struct ScanCase
    {
        std::array<uint8, 8> aWeights;
        std::array<uint8, 8> aJoints;
        uint8 iInfluences;
        uint8 iLargest;
    };
    // The first four entries belong to vertex 0, the last four to vertex 1. The influence count
    // reaches to the last weighted slot and is not the number of weights: in the third row 100, 0,
    // 155 counts as 3. Joints 250 and 255 of that row have no weight and are passed over, which
    // leaves 17.
    const ScanCase cases[] = {
        {{255, 0, 0, 0, 255, 0, 0, 0}, {1, 200, 0, 0, 4, 0, 0, 0}, 1, 4},
        {{0, 0, 0, 0, 0, 0, 0, 0}, {9, 9, 9, 9, 9, 9, 9, 9}, 0, 0},
        {{100, 0, 155, 0, 255, 0, 0, 0}, {2, 250, 17, 0, 3, 0, 0, 255}, 3, 17},
        {{1, 1, 1, 252, 255, 0, 0, 0}, {0, 0, 0, 255, 0, 0, 0, 0}, 4, 255},
    };
    for (const ScanCase& c : cases)
    {
        GFXVertexBuffer* buffer = nullptr;
        ASSERT_TRUE(GFXVertexBuffer::Create(2, GFXBufferData::kDynamicStatic, 0, 2, buffer, nullptr));
        ASSERT_TRUE(buffer->Lock(GFXBufferData::kLockWrite, 0, 0, 0));
        for (uint32 v = 0; v < 2; ++v)
        {
            std::memcpy(buffer->GetLockedComponent<uint8>(v, GFXVertexBuffer::kWeights), c.aWeights.data() + 4 * v, 4);
            std::memcpy(buffer->GetLockedComponent<uint8>(v, GFXVertexBuffer::kIndices), c.aJoints.data() + 4 * v, 4);
        }
        buffer->Unlock();
        // Writing and unlocking does not start the scan: the largest joint stays 0 until
        // ComputeSkinningInfluenceCount runs.
        EXPECT_EQ(buffer->GetLargestSkinningJoint(), 0);
        buffer->ComputeSkinningInfluenceCount();
        EXPECT_EQ(buffer->GetSkinningInfluenceCount(), c.iInfluences);
        EXPECT_EQ(buffer->GetLargestSkinningJoint(), c.iLargest);
        buffer->Release();
    }
}

// Weights that are all zero give no proportions to fill up from, so the call returns false and
// leaves them alone. A sum that is already 255 returns true without a change.
TEST(GFXVertexBufferSkinning, NormalisingLeavesZeroAndFullSums)
{
    uint8 zero[4] = {0, 0, 0, 0};
    EXPECT_FALSE(GFXVertexBuffer::NormalizeSkinningWeights(zero));
    EXPECT_EQ(zero[0] + zero[1] + zero[2] + zero[3], 0);
    uint8 full[4] = {255, 0, 0, 0};
    EXPECT_TRUE(GFXVertexBuffer::NormalizeSkinningWeights(full));
    EXPECT_EQ(full[0], 255);
    // The sum is 252. The three missing units go to the first, second and third weight in turn,
    // giving 2, 2, 251 and 0; if the first took them all, it would be 4.
    uint8 low[4] = {1, 1, 255 - 5, 0};
    EXPECT_TRUE(GFXVertexBuffer::NormalizeSkinningWeights(low));
    EXPECT_EQ(low[0] + low[1] + low[2] + low[3], 255);
    EXPECT_EQ(low[0], 2);
}

// A loaded block keeps at most the global number of influences per vertex.
TEST(GFXVertexBufferSkinning, LoadLimitsToTheGlobalMaximum)
{
    MemoryFile memory;
    // Stride 40 is the 32 bytes of position, normal and coordinates plus four weights and four
    // joints.
    memory.Writer() << uint32(0xFFFFFFFF) << uint8(3) << uint32(1) << uint8(40) << uint8(2) << uint8(0);
    memory.Writer() << Vector3(1, 2, 3) << Vector3(0, 1, 0) << Vector2(0, 0) << uint8(100) << uint8(100) << uint8(55) << uint8(0)
                    << uint8(1) << uint8(2) << uint8(3) << uint8(0);
    GFXVertexBuffer::SetMaxSkinningInfluences(2);
    GFXVertexBuffer* buffer = GFXVertexBuffer::Allocate();
    ASSERT_TRUE(buffer->Load(memory.Reader(), nullptr));
    // The limit was applied during Load, so raising it again leaves this buffer at two influences.
    GFXVertexBuffer::SetMaxSkinningInfluences(4);
    EXPECT_EQ(buffer->GetSkinningInfluenceCount(), 2);
    // Counted before the limit: the joints as the file names them.
    EXPECT_EQ(buffer->GetLargestSkinningJoint(), 3);
    // Dropping the weight 55 leaves 100 + 100, which has to be filled up to 255 again.
    const uint8* weights = buffer->GetComponent<uint8>(0, GFXVertexBuffer::kWeights);
    EXPECT_EQ(weights[0] + weights[1], 255);
    EXPECT_EQ(weights[2], 0);
    buffer->Release();
}

// The block is still written as format 1 with the position first; the switch changes only the
// layout that Load builds from it.
TEST(GFXVertexBufferFile, ReversedLayoutsMoveThePositionLast)
{
    MemoryFile memory;
    memory.Writer() << uint32(0xFFFFFFFF) << uint8(3) << uint32(1) << uint8(32) << uint8(1) << uint8(0);
    WriteRawVertex(memory.Writer(), kA);
    GFXVertexBuffer::SetUsesReversedVertexLayouts(true);
    GFXVertexBuffer* buffer = GFXVertexBuffer::Allocate();
    // The result is kept so that the static switch is off again before ASSERT_TRUE, which leaves
    // the test on failure and would otherwise carry the reversed layout into later tests.
    const bool loaded = buffer->Load(memory.Reader(), nullptr);
    GFXVertexBuffer::SetUsesReversedVertexLayouts(false);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(buffer->GetFormat(), 17);
    // The normal's 12 bytes and the coordinates' 8 now come first, so the position starts at 20.
    EXPECT_EQ(buffer->GetComponentOffset(GFXVertexBuffer::kPosition), 20);
    EXPECT_EQ(PositionOf(buffer, 0), kA.oPosition);
    EXPECT_EQ(NormalOf(buffer, 0), kA.oNormal);
    buffer->Release();
}
}
}
