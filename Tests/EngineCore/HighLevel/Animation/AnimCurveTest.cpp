/*
 * Checks an animation curve from adding keys, through evaluating them, to saving and loading them
 * in its stored forms. In memory a curve is one block of records sorted by frame, each a 32-bit
 * frame followed by the floats of its value; several tests lean on that layout when they compare
 * sizes or whole blocks. A curve takes keys only once it has a type, so SetType comes first,
 * directly or in a helper. The Save helper also picks the section's header apart, and the Load
 * helper also checks that reading ends exactly behind the section.
 */
#include "EngineCore/HighLevel/Animation/AnimCurve.h"

#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector4.h"
#include "Tests/Support/AnimationTestSupport.h"
#include "Tests/Support/LogRecorder.h"

#include <gtest/gtest.h>

#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using Testing::kHalfSqrt2;
using Testing::NearlyEqual;

struct VectorKey
{
    uint32 iFrame;
    Vector3 oValue;
};

// A failed ASSERT_TRUE returns from this helper only, so the calling test goes on with the keys
// added so far.
void MakeVectorCurve(AnimCurve& curve, const std::vector<VectorKey>& keys)
{
    curve.SetType(AnimCurve::kTypeVector3);
    for (const VectorKey& key : keys)
        ASSERT_TRUE(curve.AddKey(key.iFrame, key.oValue));
}

void MakeRotationCurve(AnimCurve& curve, const std::vector<std::pair<uint32, Quaternion>>& keys)
{
    curve.SetType(AnimCurve::kTypeQuaternion);
    for (const auto& [frame, value] : keys)
        ASSERT_TRUE(curve.AddKey(frame, value));
}

// A key whose components are all `component`, through the overload of the curve's type.
bool AddKeyOfType(AnimCurve& curve, uint32 frame, float component)
{
    const float c = component;
    // AddKey refuses a value that does not match the curve's type, so tests that run over a table
    // of types need this switch to reach the right overload.
    switch (curve.GetType())
    {
    case AnimCurve::kTypeVector3: return curve.AddKey(frame, Vector3(c, c, c));
    case AnimCurve::kTypeQuaternion: return curve.AddKey(frame, Quaternion(c, c, c, c));
    case AnimCurve::kTypeFloat: return curve.AddKey(frame, c);
    case AnimCurve::kTypeVector2: return curve.AddKey(frame, Vector2(c, c));
    case AnimCurve::kTypeVector4: return curve.AddKey(frame, Vector4(c, c, c, c));
    default: return false;
    }
}

// The saved section, and the curve read back from it as a clip of `version` reads it.
struct SavedCurve
{
    Buffer oBytes;
    uint8 iType = 0;
    uint32 iByteCount = 0;
    // Stays 0 when the section ends right after the byte count, as it does for the curve of
    // unknown type further down.
    uint8 iKeyFlags = 0;
};

void Save(const AnimCurve& curve, bool compress, SavedCurve& saved)
{
    File file;
    file.OpenInMemory(true);
    ASSERT_TRUE(curve.Save(file, compress));
    saved.oBytes = file.GetBuffer();
    file.Close();
    const uint8* bytes = saved.oBytes.GetData();
    // Nine bytes are the shortest section: 4 for its size, 1 for the type and 4 for the byte
    // count. The reads below rely on this check.
    ASSERT_GE(saved.oBytes.GetDataSize(), 9u);
    uint32 sectionSize;
    // The section size does not count its own four bytes. The type follows at byte 4, the byte
    // count at bytes 5 to 8 and the key flags at byte 9. Offset 5 is not aligned for a uint32,
    // hence memcpy.
    std::memcpy(&sectionSize, bytes, 4);
    EXPECT_EQ(sectionSize + 4, saved.oBytes.GetDataSize());
    saved.iType = bytes[4];
    std::memcpy(&saved.iByteCount, bytes + 5, 4);
    saved.iKeyFlags = saved.oBytes.GetDataSize() > 9 ? bytes[9] : 0;
}

void Load(const Buffer& bytes, uint8 version, AnimCurve& curve)
{
    File file;
    Testing::OpenForReading(file, bytes);
    ASSERT_TRUE(curve.Load(file, version));
    // The cursor must end behind the section even when the keys were refused, so that whatever is
    // stored next is read from the right place.
    EXPECT_EQ(file.GetCursor(), bytes.GetDataSize());
}

TEST(AnimCurveTest, TypesGiveTheirStrides)
{
    // A stride is 4 bytes of frame plus 4 for each float: 8 for one float, 12 for two, 16 for
    // three and 20 for four. Types 0, 6 and 7 hold no values and give 0.
    const uint32 strides[] = {0, 16, 20, 8, 12, 20, 0, 0};
    for (uint32 type = 0; type < 8; ++type)
    {
        AnimCurve curve;
        curve.SetType(uint8(type));
        EXPECT_EQ(curve.GetType(), type);
        EXPECT_EQ(curve.GetStride(), strides[type]) << type;
    }
}

TEST(AnimCurveTest, VectorsInterpolateLinearlyAndHoldOutsideTheKeys)
{
    AnimCurve curve;
    // Frame 20 lies halfway between the last two keys, so y goes from 20 to 10 and z from 30 to
    // 10. At 29.5 the fraction is 19.5 / 20 = 0.975, which gives y = 20 - 19.5 = 0.5 and z = 30 -
    // 39 = -9.
    MakeVectorCurve(curve, {{0, {0, 0, 0}}, {10, {10, 20, 30}}, {30, {10, 0, -10}}});
    const struct
    {
        float fFrame;
        Vector3 oExpected;
    } cases[] = {
        {-3.0f, {0, 0, 0}},   {0.0f, {0, 0, 0}},      {2.5f, {2.5f, 5, 7.5f}}, {9.0f, {9, 18, 27}}, {10.0f, {10, 20, 30}},
        {20.0f, {10, 10, 10}}, {29.5f, {10, 0.5f, -9}}, {30.0f, {10, 0, -10}}, {12000.0f, {10, 0, -10}},
    };
    for (const auto& test : cases)
    {
        // The start value matches no expected one, so an Evaluate that returns true without
        // writing is caught.
        Vector3 value(99, 99, 99);
        ASSERT_TRUE(curve.Evaluate(test.fFrame, value)) << test.fFrame;
        EXPECT_TRUE(NearlyEqual(value, test.oExpected)) << "frame " << test.fFrame;
    }
}

TEST(AnimCurveTest, TheSearchNamesTheKeysAround)
{
    AnimCurve curve;
    MakeVectorCurve(curve, {{0, {}}, {10, {}}, {20, {}}, {40, {}}});
    const struct
    {
        float fFrame;
        // These are key indices, not frames. A frame that falls on a key takes that key as the one
        // before, so 10 gives 1 and 2. The first key is the exception: frame 0 gives kNoKey and 0,
        // just as -1 does.
        uint32 iBefore;
        uint32 iAfter;
    } cases[] = {
        {-1.0f, AnimCurve::kNoKey, 0}, {0.0f, AnimCurve::kNoKey, 0}, {0.5f, 0, 1}, {10.0f, 1, 2}, {19.99f, 1, 2},
        {39.0f, 2, 3},                 {40.0f, 3, AnimCurve::kNoKey}, {1e9f, 3, AnimCurve::kNoKey}, {std::nanf(""), 3, AnimCurve::kNoKey},
    };
    // NaN is answered like a frame far beyond the end, with the last key. Dense curves differ:
    // there NaN gives the first key.
    for (const auto& test : cases)
    {
        uint32 before = 0, after = 0;
        ASSERT_TRUE(curve.SearchKeyRange(test.fFrame, before, after));
        EXPECT_EQ(before, test.iBefore) << test.fFrame;
        EXPECT_EQ(after, test.iAfter) << test.fFrame;
    }

    AnimCurve empty;
    empty.SetType(AnimCurve::kTypeVector3);
    uint32 before = 0, after = 0;
    // Both outputs are written even on failure: they go in as 0 and must come back as kNoKey.
    EXPECT_FALSE(empty.SearchKeyRange(1.0f, before, after));
    EXPECT_EQ(before, AnimCurve::kNoKey);
    EXPECT_EQ(after, AnimCurve::kNoKey);
}

TEST(AnimCurveTest, RotationsInterpolateSphericallyOnTheShorterArc)
{
    const Quaternion identity(0, 0, 0, 1);
    // A quaternion holds the sine and cosine of half the angle, so a quarter turn has those of 45
    // degrees and its half those of 22.5. A fifth of it is 18 degrees, hence z = sin 9 = 0.1564
    // and w = cos 9 = 0.9877.
    const Quaternion quarterZ(0, 0, kHalfSqrt2, kHalfSqrt2);
    const Quaternion eighthZ(0, 0, 0.38268343f, 0.92387953f);
    const struct
    {
        const char* pName;
        Quaternion oFirst;
        Quaternion oSecond;
        float fFrame;
        Quaternion oExpected;
    } cases[] = {
        {"halfway on a quarter turn", identity, quarterZ, 5.0f, eighthZ},
        {"a fifth of the way", identity, quarterZ, 2.0f, Quaternion(0, 0, 0.15643447f, 0.98768834f)},
        {"before the first key", identity, quarterZ, -2.0f, identity},
        {"beyond the last key", identity, quarterZ, 11.0f, quarterZ},
        // The negated second key is the same rotation: the path stays short.
        {"a negated second key", identity, Quaternion(0, 0, -kHalfSqrt2, -kHalfSqrt2), 5.0f, eighthZ},
        {"opposite signs of one rotation", identity, Quaternion(0, 0, 0, -1), 5.0f, identity},
        // 1 - d <= 1e-6: the weights are linear.
        {"nearly equal keys", identity, Quaternion(0.001f, 0, 0, 1), 5.0f, Quaternion(0.00049999975f, 0, 0, 0.99999975f)},
    };
    for (const auto& test : cases)
    {
        AnimCurve curve;
        // AddKey normalises the keys first. In the nearly equal case (0.001, 0, 0, 1) gets w =
        // 0.9999995, which is also its dot product with the identity, so 1 - d = 5e-7 falls under
        // the linear limit.
        MakeRotationCurve(curve, {{0, test.oFirst}, {10, test.oSecond}});
        Quaternion value(9, 9, 9, 9);
        ASSERT_TRUE(curve.Evaluate(test.fFrame, value)) << test.pName;
        // Exact signs here: the expected values follow the first key's hemisphere.
        EXPECT_NEAR(value.x, test.oExpected.x, 1e-6f) << test.pName;
        EXPECT_NEAR(value.y, test.oExpected.y, 1e-6f) << test.pName;
        EXPECT_NEAR(value.z, test.oExpected.z, 1e-6f) << test.pName;
        EXPECT_NEAR(value.w, test.oExpected.w, 1e-6f) << test.pName;
    }
}

TEST(AnimCurveTest, EvaluationNeedsKeysAndItsOwnValueType)
{
    AnimCurve empty;
    empty.SetType(AnimCurve::kTypeVector3);
    Vector3 vector(1, 2, 3);
    EXPECT_FALSE(empty.Evaluate(0.0f, vector));
    // A refused Evaluate leaves the output untouched, so a default put there beforehand survives.
    EXPECT_EQ(vector, Vector3(1, 2, 3));

    AnimCurve floats;
    floats.SetType(AnimCurve::kTypeFloat);
    ASSERT_TRUE(floats.AddKey(0, 5.0f));
    // Values are not converted between types: a float curve fills neither a vector nor a rotation,
    // even though it has a key.
    EXPECT_FALSE(floats.Evaluate(0.0f, vector));
    Quaternion rotation(1, 2, 3, 4);
    EXPECT_FALSE(floats.Evaluate(0.0f, rotation));

    AnimCurve vectors;
    MakeVectorCurve(vectors, {{0, {1, 1, 1}}});
    EXPECT_FALSE(vectors.Evaluate(0.0f, rotation));
    EXPECT_EQ(rotation.w, 4.0f);
}

TEST(AnimCurveTest, KeysStayInFrameOrderAndFramesAreUnique)
{
    AnimCurve curve;
    // The keys arrive out of order, with x as a tenth of the frame. After sorting, key i must
    // stand at frame 10 * i and hold i, so a sort that moved frames without their values would
    // fail.
    MakeVectorCurve(curve, {{20, {2, 0, 0}}, {0, {0, 0, 0}}, {10, {1, 0, 0}}});
    ASSERT_EQ(curve.GetKeyCount(), 3u);
    for (uint32 i = 0; i < 3; ++i)
    {
        EXPECT_EQ(curve.GetKeyFrame(i), 10 * i);
        EXPECT_EQ(curve.GetKeyValue(i)[0], float(i));
    }
    // A frame already taken is refused, not overwritten. First, middle and last key are tried, and
    // the size stays at 3 * 16 = 48 bytes.
    EXPECT_FALSE(curve.AddKey(10, Vector3(5, 5, 5)));
    EXPECT_FALSE(curve.AddKey(0, Vector3(5, 5, 5)));
    EXPECT_FALSE(curve.AddKey(20, Vector3(5, 5, 5)));
    EXPECT_EQ(curve.GetKeyCount(), 3u);
    EXPECT_EQ(curve.GetDataSize(), 48u);
}

TEST(AnimCurveTest, EachValueGoesOnlyToItsType)
{
    const uint8 types[] = {AnimCurve::kTypeFloat, AnimCurve::kTypeVector2, AnimCurve::kTypeVector3, AnimCurve::kTypeVector4, AnimCurve::kTypeQuaternion};
    for (uint8 type : types)
    {
        AnimCurve curve;
        curve.SetType(type);
        // The calls follow the order of the types array, so overload i belongs to types[i] and
        // exactly one of the five may succeed. Each uses its own frame, so no refusal can come
        // from a duplicate.
        const bool added[] = {curve.AddKey(1, 1.0f), curve.AddKey(2, Vector2(1, 2)), curve.AddKey(3, Vector3(1, 2, 3)),
                              curve.AddKey(4, Vector4(1, 2, 3, 4)), curve.AddKey(5, Quaternion(0, 0, 0, 1))};
        for (uint32 i = 0; i < 5; ++i)
            EXPECT_EQ(added[i], types[i] == type) << int(type) << " overload " << i;
        EXPECT_EQ(curve.GetKeyCount(), 1u);
    }
    AnimCurve untyped;
    EXPECT_FALSE(untyped.AddKey(0, 1.0f));
    EXPECT_EQ(untyped.GetKeyCount(), 0u);
}

TEST(AnimCurveTest, RotationsAreNormalisedWhenTheyHaveLength)
{
    AnimCurve curve;
    // (0, 3, 0, 4) has length 5 and becomes (0, 0.6, 0, 0.8). A length of 0.0005 counts as none
    // and the key is stored as given, since dividing by so small a length would blow rounding
    // noise up into a rotation.
    MakeRotationCurve(curve, {{0, Quaternion(0, 0, 0, 2)}, {1, Quaternion(0, 3, 0, 4)}, {2, Quaternion(0, 0, 0, 0.0005f)}});
    const float expected[3][4] = {{0, 0, 0, 1}, {0, 0.6f, 0, 0.8f}, {0, 0, 0, 0.0005f}};
    for (uint32 i = 0; i < 3; ++i)
        for (uint32 c = 0; c < 4; ++c)
            EXPECT_NEAR(curve.GetKeyValue(i)[c], expected[i][c], 1e-7f) << i << "," << c;
}

TEST(AnimCurveTest, TheConstantFlagFollowsTheKeys)
{
    AnimCurve curve;
    curve.SetType(AnimCurve::kTypeVector3);
    EXPECT_FALSE(curve.IsConstant());
    ASSERT_TRUE(curve.AddKey(4, Vector3(1, 2, 3)));
    EXPECT_TRUE(curve.IsConstant());
    Vector3 value;
    ASSERT_TRUE(curve.Evaluate(-100.0f, value));
    EXPECT_EQ(value, Vector3(1, 2, 3));
    // Values are compared with a tolerance: a difference of about 5e-7 still counts as equal,
    // while the 1e-5 further down does not.
    ASSERT_TRUE(curve.AddKey(8, Vector3(1, 2, 3.0000005f)));
    EXPECT_TRUE(curve.IsConstant());
    // A third key clears the flag even though its value equals the first. A longer run of equal
    // keys gets the flag through Optimize, which cuts it down to two.
    ASSERT_TRUE(curve.AddKey(9, Vector3(1, 2, 3)));
    EXPECT_FALSE(curve.IsConstant());

    AnimCurve apart;
    MakeVectorCurve(apart, {{0, {1, 2, 3}}, {1, {1, 2, 3.00001f}}});
    EXPECT_FALSE(apart.IsConstant());

    // Values of a type without components never compare equal.
    AnimCurve floats;
    floats.SetType(AnimCurve::kTypeFloat);
    ASSERT_TRUE(floats.AddKey(0, 1.0f));
    ASSERT_TRUE(floats.AddKey(1, 1.0f));
    EXPECT_TRUE(floats.IsConstant());
}

TEST(AnimCurveTest, DenseCurvesAnswerByIndex)
{
    AnimCurve curve;
    curve.SetType(AnimCurve::kTypeVector3);
    // Key i holds i in x, so the value read back names the key that was used.
    for (uint32 frame = 2; frame <= 10; ++frame)
        ASSERT_TRUE(curve.AddKey(frame, Vector3(float(frame - 2), 0, 0)));
    // A dense curve has one key for each frame of its range. Frames 2 to 11 would need ten keys
    // where there are nine, and a reversed range is refused as well.
    EXPECT_FALSE(curve.SetDense(2, 11));
    EXPECT_FALSE(curve.SetDense(10, 2));
    ASSERT_TRUE(curve.SetDense(2, 10));
    EXPECT_TRUE(curve.IsDense());
    const struct
    {
        float fFrame;
        float fKey;
    } cases[] = {{1.5f, 0}, {-4.0f, 0}, {std::nanf(""), 0}, {2.0f, 0}, {3.9f, 1}, {9.99f, 7}, {10.0f, 8}, {57.0f, 8}, {1e20f, 8}};
    // The index is the whole part of the frame less the first frame, without interpolation: 3.9
    // gives 3 - 2 = 1. It is held between 0 and 8. Converting NaN or 1e20 to an integer is
    // undefined in C++, so the limits must be applied while the frame is still a float.
    for (const auto& test : cases)
    {
        Vector3 value;
        ASSERT_TRUE(curve.Evaluate(test.fFrame, value));
        EXPECT_EQ(value.x, test.fKey) << test.fFrame;
    }
}

TEST(AnimCurveTest, OptimizeKeepsTheEndsOfEachRun)
{
    const Vector3 a(1, 1, 1);
    const Vector3 b(2, 2, 2);
    const struct
    {
        std::vector<Vector3> aValues;
        // A key goes when both its neighbours hold the same value as it does. The last key of a
        // run must stay because interpolation starts from it: in a, a, a, b, without frame 2 the
        // hold would become a ramp from 0 to 3, and frame 2 would give 1.67 instead of 1.
        std::vector<uint32> aKeptFrames;
        bool bConstant;
    } cases[] = {
        {{a, a, a, b}, {0, 2, 3}, false}, {{a, b, a}, {0, 1, 2}, false}, {{a, a, a, a, a}, {0, 4}, true},
        {{a, a, b, b, b, a}, {0, 1, 2, 4, 5}, false}, {{a, a}, {0, 1}, true},
    };
    for (const auto& test : cases)
    {
        AnimCurve curve;
        curve.SetType(AnimCurve::kTypeVector3);
        for (uint32 i = 0; i < test.aValues.size(); ++i)
            ASSERT_TRUE(curve.AddKey(i, test.aValues[i]));
        EXPECT_TRUE(curve.Optimize());
        std::vector<uint32> frames;
        for (uint32 i = 0; i < curve.GetKeyCount(); ++i)
            frames.push_back(curve.GetKeyFrame(i));
        EXPECT_EQ(frames, test.aKeptFrames);
        EXPECT_EQ(curve.IsConstant(), test.bConstant);
    }
}

TEST(AnimCurveTest, TheCompactFormFollowsTheLastFrame)
{
    const struct
    {
        uint8 iType;
        // Keys are sorted, so the last frame decides the width of all of them: 255 still fits one
        // byte (0x1), 256 takes two (0x2) and 65536 needs the full four (no frame flag).
        uint32 iLastFrame;
        uint8 iKeyFlags;
        // Frame bytes plus value bytes. A Vector3 keeps its 12 bytes of floats, giving 13, 14 or
        // 16. A rotation is packed into 6 bytes, marked by 0x8, giving 7, 8 or 10.
        uint32 iKeySize;
    } cases[] = {
        {AnimCurve::kTypeVector3, 255, 0x1, 13},    {AnimCurve::kTypeVector3, 256, 0x2, 14},  {AnimCurve::kTypeVector3, 65535, 0x2, 14},
        {AnimCurve::kTypeVector3, 65536, 0x0, 16},  {AnimCurve::kTypeQuaternion, 100, 0x9, 7}, {AnimCurve::kTypeQuaternion, 300, 0xA, 8},
        {AnimCurve::kTypeQuaternion, 70000, 0x8, 10}, {AnimCurve::kTypeFloat, 9, 0x1, 5},     {AnimCurve::kTypeVector2, 1000, 0x2, 10},
        {AnimCurve::kTypeVector4, 1u << 20, 0x0, 20},
    };
    for (const auto& test : cases)
    {
        AnimCurve curve;
        curve.SetType(test.iType);
        ASSERT_TRUE(AddKeyOfType(curve, 0, 0.0f));
        // A quaternion of four halves already has length 1, so normalising leaves it as it is.
        ASSERT_TRUE(AddKeyOfType(curve, test.iLastFrame, 0.5f));
        SavedCurve saved;
        Save(curve, true, saved);
        EXPECT_EQ(saved.iType, test.iType);
        EXPECT_EQ(saved.iKeyFlags, test.iKeyFlags) << int(test.iType) << " " << test.iLastFrame;
        EXPECT_EQ(saved.iByteCount, 2 * test.iKeySize) << int(test.iType) << " " << test.iLastFrame;
        // The header takes 10 bytes: section size, type, byte count and key flags. Two Vector3
        // keys with one-byte frames make it 10 + 26 = 36.
        EXPECT_EQ(saved.oBytes.GetDataSize(), 4 + 1 + 4 + 1 + 2 * test.iKeySize);
        EXPECT_EQ(AnimCurve::GetCompressedKeySize(test.iType, test.iKeyFlags), test.iKeySize);

        SavedCurve full;
        Save(curve, false, full);
        EXPECT_EQ(full.iKeyFlags, 0);
        // The full form stores the keys at their size in memory, with key flags of 0.
        EXPECT_EQ(full.iByteCount, curve.GetDataSize());
    }
}

TEST(AnimCurveTest, CompactAndFullFormsAgree)
{
    AnimCurve translation;
    AnimCurve rotation;
    translation.SetType(AnimCurve::kTypeVector3);
    rotation.SetType(AnimCurve::kTypeQuaternion);
    // Keys spread over turns about every axis, signs of w included.
    for (uint32 i = 0; i < 24; ++i)
    {
        // The angles run from -3 to 5.51 radians, so the cosine of the half angle takes both
        // signs.
        const float angle = 0.37f * float(i) - 3.0f;
        Quaternion key;
        key.SetAxisAngle(Vector3(std::sin(0.7f * i), std::cos(1.3f * i), 0.5f).Normalize(), angle);
        // The i % 3 makes the gaps uneven, 8 or 5 frames, while the frames still rise. The last
        // one is 7 * 23 + 2 = 163, so the compact form gets by with one byte a frame.
        ASSERT_TRUE(rotation.AddKey(7 * i + (i % 3), key));
        ASSERT_TRUE(translation.AddKey(7 * i + (i % 3), Vector3(angle, -2.0f * angle, 1000.0f / (1 + i))));
    }
    for (AnimCurve* curve : {&translation, &rotation})
    {
        SavedCurve compact;
        SavedCurve full;
        Save(*curve, true, compact);
        Save(*curve, false, full);
        EXPECT_NE(compact.iKeyFlags, 0);
        EXPECT_LT(compact.iByteCount, full.iByteCount);
        AnimCurve fromCompact;
        AnimCurve fromFull;
        Load(compact.oBytes, 6, fromCompact);
        Load(full.oBytes, 6, fromFull);
        ASSERT_EQ(fromFull.GetDataSize(), curve->GetDataSize());
        // GetKeyValue points just behind the key's frame, so one step back is the start of the
        // block, and the compare covers the frames as well as the values.
        EXPECT_EQ(std::memcmp(fromFull.GetKeyValue(0) - 1, curve->GetKeyValue(0) - 1, curve->GetDataSize()), 0);
        ASSERT_EQ(fromCompact.GetKeyCount(), curve->GetKeyCount());
        // The quarter-frame steps start before the first key and end beyond the last at 163, so
        // held ends and interpolated values are both compared.
        for (float frame = -2.0f; frame < 170.0f; frame += 0.25f)
        {
            if (curve == &translation)
            {
                // Vectors keep their floats: only the frames narrow.
                Vector3 a, b;
                ASSERT_TRUE(fromCompact.Evaluate(frame, a));
                ASSERT_TRUE(fromFull.Evaluate(frame, b));
                EXPECT_EQ(a, b) << frame;
                continue;
            }
            // Rotations lose their low bits: within 2e-4 per component, up to sign.
            Quaternion a, b;
            ASSERT_TRUE(fromCompact.Evaluate(frame, a));
            ASSERT_TRUE(fromFull.Evaluate(frame, b));
            EXPECT_TRUE(NearlyEqual(a, b, 2e-4f)) << frame;
        }
    }
}

TEST(AnimCurveTest, OldVersionsReadNarrowFramesAndRawKeys)
{
    // A version 3 translation curve of 28 bytes: two keys of a u16 frame and three floats.
    File file;
    file.OpenInMemory(true);
    file.BeginWriteSection();
    file << uint8(AnimCurve::kTypeVector3) << uint32(28);
    // Each key takes 2 + 12 = 14 bytes. Frame 300 does not fit one byte, so a reader that took
    // only the low byte would give 44.
    file << uint16(3) << 1.0f << 2.0f << 3.0f << uint16(300) << 4.0f << 5.0f << 6.0f;
    file.EndWriteSection();
    Buffer old;
    old = file.GetBuffer();
    file.Close();

    AnimCurve curve;
    Load(old, 3, curve);
    ASSERT_EQ(curve.GetKeyCount(), 2u);
    // Loading widens the frames to 32 bits, so the 28 stored bytes become 2 * 16 = 32 in memory.
    EXPECT_EQ(curve.GetDataSize(), 32u);
    EXPECT_EQ(curve.GetKeyFrame(0), 3u);
    EXPECT_EQ(curve.GetKeyFrame(1), 300u);
    EXPECT_EQ(curve.GetKeyValue(1)[2], 6.0f);

    // Versions 4 and 5 hold the memory form without a key flags byte.
    File raw;
    raw.OpenInMemory(true);
    raw.BeginWriteSection();
    raw << uint8(AnimCurve::kTypeVector3) << uint32(32);
    // Stores the block of the curve just loaded as it lies in memory, from the first key's frame
    // on.
    raw.WriteBuffer(curve.GetKeyValue(0) - 1, 32, 1);
    raw.EndWriteSection();
    for (uint8 version : {4, 5})
    {
        AnimCurve again;
        Load(raw.GetBuffer(), version, again);
        ASSERT_EQ(again.GetDataSize(), 32u);
        EXPECT_EQ(std::memcmp(again.GetKeyValue(0) - 1, curve.GetKeyValue(0) - 1, 32), 0);
    }
}

TEST(AnimCurveTest, ThePlainRotationEncodingIsRead)
{
    // Key flags 0x4 are read though never written: x, y and z, with w implied.
    Quaternion key;
    // One radian about y gives y = sin 0.5 = 0.48 and w = cos 0.5 = 0.88. This w is positive, so
    // the root of 1 - y * y brings it back with the right sign.
    key.SetAxisAngle(Vector3(0, 1, 0), 1.0f);
    File file;
    file.OpenInMemory(true);
    file.BeginWriteSection();
    const uint8 keyFlags = AnimCurve::kKeyFlagFrame16 | AnimCurve::kKeyFlagRotationPlain16;
    // There is just one key, so the size of a key is also the byte count of the curve.
    file << uint8(AnimCurve::kTypeQuaternion) << AnimCurve::GetCompressedKeySize(AnimCurve::kTypeQuaternion, keyFlags) << keyFlags;
    const float value[4] = {key.x, key.y, key.z, key.w};
    AnimCurve::WriteCompressedKey(file, AnimCurve::kTypeQuaternion, keyFlags, 500, value);
    file.EndWriteSection();
    AnimCurve curve;
    Load(file.GetBuffer(), 6, curve);
    ASSERT_EQ(curve.GetKeyCount(), 1u);
    EXPECT_EQ(curve.GetKeyFrame(0), 500u);
    Quaternion read;
    // Frame 0 lies before the only key, at 500, so the read gives that key's value without
    // interpolating.
    ASSERT_TRUE(curve.Evaluate(0.0f, read));
    EXPECT_TRUE(NearlyEqual(read, key, 1e-4f));
}

TEST(AnimCurveTest, ForgedByteCountsAreRefusedBeforeAnyAllocation)
{
    const struct
    {
        const char* pName;
        uint8 iVersion;
        uint32 iByteCount;
        uint8 iKeyFlags;
        const char* pLog;
    } cases[] = {
        {"raw keys past the data", 6, 0xFFFFFFF0u, 0, "Animation curve of 4294967280 bytes runs past the end of"},
        {"compact keys past the data", 6, 0x7FFFFFF0u, 0x9, "Animation curve of 2147483632 bytes runs past the end of"},
        {"old keys past the data", 2, 0xFFFFFFF0u, 0, "Animation curve of 4294967280 bytes runs past the end of"},
        {"raw bytes that are no whole keys", 5, 17, 0, "Animation curve of 17 bytes holds no whole number of 16-byte keys"},
    };
    for (const auto& test : cases)
    {
        File file;
        file.OpenInMemory(true);
        file.BeginWriteSection();
        file << uint8(AnimCurve::kTypeVector3) << test.iByteCount;
        // The key flags byte belongs to version 6. Writing it for an older version would shift the
        // data by one byte.
        if (test.iVersion >= 6)
            file << test.iKeyFlags;
        // Only 80 bytes of data follow, whatever the byte count above claims.
        for (uint32 i = 0; i < 20; ++i)
            file << uint32(i);
        file.EndWriteSection();
        // Taken before the load, so a block kept for the claimed size would show in the compare
        // below.
        const uint32 memory = Memory::GetTagMemoryUsed(kMemoryTagAnimations);
        Testing::LogRecorder log;
        AnimCurve curve;
        // The helper expects Load to return true: refused keys leave an empty curve and one log
        // line, and the rest of the section is skipped.
        Load(file.GetBuffer(), test.iVersion, curve);
        EXPECT_EQ(curve.GetKeyCount(), 0u) << test.pName;
        EXPECT_EQ(Memory::GetTagMemoryUsed(kMemoryTagAnimations), memory) << test.pName;
        EXPECT_EQ(log.CountBeginningWith(test.pLog), 1u) << test.pName;
    }
}

TEST(AnimCurveTest, UnknownTypesKeepNoKeysAndNeverEvaluate)
{
    File file;
    file.OpenInMemory(true);
    file.BeginWriteSection();
    file << uint8(9) << uint32(8) << uint8(0) << uint32(1) << uint32(2);
    file.EndWriteSection();
    AnimCurve curve;
    Load(file.GetBuffer(), 6, curve);
    // The unknown type number is kept, but with a stride of 0 the eight bytes cannot be split into
    // keys and are dropped.
    EXPECT_EQ(curve.GetType(), 9u);
    EXPECT_EQ(curve.GetStride(), 0u);
    EXPECT_EQ(curve.GetDataSize(), 0u);
    Vector3 value;
    EXPECT_FALSE(curve.Evaluate(0.0f, value));
    // Saved back, it holds nothing, in either form.
    SavedCurve saved;
    Save(curve, true, saved);
    EXPECT_EQ(saved.iByteCount, 0u);
    // Without keys the section stops after the byte count, 4 + 1 + 4 = 9 bytes, with no key flags
    // byte.
    EXPECT_EQ(saved.oBytes.GetDataSize(), 9u);
}

TEST(AnimCurveTest, ACurveLoadsOnlyWhenEmptyAndKeysCountAsAnimationMemory)
{
    // Other holders may use the same memory tag, so the checks compare with the count at the start
    // and not with zero.
    const uint32 blocks = Memory::GetTagAllocationCount(kMemoryTagAnimations);
    {
        AnimCurve curve;
        MakeVectorCurve(curve, {{0, {1, 2, 3}}, {5, {4, 5, 6}}});
        // Both keys share one block, so two calls of AddKey raise the count by one.
        EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAnimations), blocks + 1);
        SavedCurve saved;
        Save(curve, true, saved);
        File file;
        Testing::OpenForReading(file, saved.oBytes);
        // A curve that already has keys refuses to load and keeps them as they are.
        EXPECT_FALSE(curve.Load(file, 6));
        EXPECT_EQ(curve.GetKeyCount(), 2u);

        AnimCurve copy(curve);
        EXPECT_EQ(copy.GetDataSize(), curve.GetDataSize());
        EXPECT_EQ(copy.GetFlags(), curve.GetFlags());
        // The copy holds a block of its own, so either curve can be destroyed without touching the
        // other's keys.
        EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAnimations), blocks + 2);
    }
    // The inner scope has destroyed both curves, so both of their blocks must be gone again.
    EXPECT_EQ(Memory::GetTagAllocationCount(kMemoryTagAnimations), blocks);
}
}
}
