/*
 * Holds one animation curve as a packed block of keys, each a 32-bit frame followed by one to four
 * floats, and samples it at fractional frames. SetType fixes the stride and has to come before any
 * key. InsertKey places keys by ascending frame, one per frame, the order the binary search relies
 * on. Both Evaluate functions go through Locate, which yields one key, or two keys and a factor to
 * blend them. Load chooses a reader by version and key flags, and Save writes either the layout
 * used in memory or a compressed one.
 */
#include "EngineCore/HighLevel/Animation/AnimCurve.h"

#include "EngineCore/HighLevel/Animation/AnimFileBounds.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Quaternion.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Foundation/Vector4.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
// One tolerance for three tests: a quaternion's squared length, the span between two frames and
// the equality of key values.
constexpr float kEpsilon = 1e-6f;
constexpr uint32 kFrameSize = 4;
// Below version 4 keys carry 16-bit frames, versions 4 and 5 store the layout used in memory, and
// from 6 on a flags byte precedes the keys.
constexpr uint8 kVersionRawKeys = 4;
constexpr uint8 kVersionKeyFlags = 6;
constexpr const char* kWhat = "Animation curve";
constexpr uint32 kOldFrameSize = 2;
constexpr uint32 kRotation16Size = 6;

// Value components of types 1 to 5.
constexpr uint32 kComponents[] = {0, 3, 4, 1, 2, 4};

// Drops the fraction, so 59.9 gives 59. Negative and NaN frames give 0 and huge ones the largest
// frame, because converting such floats directly is undefined.
uint32 ToWholeFrame(float frame)
{
    if (!(frame > 0.0f))
        return 0;
    return frame >= 4294967296.0f ? 0xFFFFFFFFu : uint32(frame);
}
}

bool AnimCurve::KeyDataBuffer::Allocate(void*& block, uint32 size)
{
    return AllocateBlock(block, size, kMemoryTagAnimations, __FILE__, __LINE__);
}

AnimCurve& AnimCurve::operator=(const AnimCurve& other)
{
    iFlags = other.iFlags;
    iType = other.iType;
    iStride = other.iStride;
    oKeys = other.oKeys;
    iFirstFrame = other.iFirstFrame;
    iLastFrame = other.iLastFrame;
    return *this;
}

// A type outside the table has no components and therefore stride 0, which makes InsertKey refuse
// it and Load skip its keys.
uint32 AnimCurve::GetValueComponentCount(uint8 type) { return type < sizeof kComponents / sizeof kComponents[0] ? kComponents[type] : 0; }

uint32 AnimCurve::GetStrideOfType(uint8 type)
{
    const uint32 components = GetValueComponentCount(type);
    return components ? kFrameSize + 4 * components : 0;
}

// A quaternion key with an 8-bit frame and a 16-bit rotation takes 1 + 6 = 7 bytes instead of 20.
// If both frame flags are set the 8-bit one wins, as it does in the key reader and writer.
uint32 AnimCurve::GetCompressedKeySize(uint8 type, uint8 keyFlags)
{
    const uint32 frame = (keyFlags & kKeyFlagFrame8) ? 1 : ((keyFlags & kKeyFlagFrame16) ? 2 : 4);
    uint32 value = 4 * GetValueComponentCount(type);
    if (type == kTypeQuaternion && (keyFlags & (kKeyFlagRotationPlain16 | kKeyFlagRotation16)))
        value = kRotation16Size;
    return frame + value;
}

uint32 AnimCurve::GetKeyFrame(uint32 index) const
{
    uint32 frame;
    std::memcpy(&frame, oKeys.GetData() + index * iStride, sizeof frame);
    return frame;
}

// Strides are multiples of 4 and the block is 16-byte aligned, so the floats are aligned.
const float* AnimCurve::GetKeyValue(uint32 index) const { return reinterpret_cast<const float*>(oKeys.GetData() + index * iStride + kFrameSize); }

// Keys already held are not converted, so the type belongs to an empty curve.
void AnimCurve::SetType(uint8 type)
{
    iType = type;
    iStride = uint8(GetStrideOfType(type));
}

// Accepts the range only if it has one key per frame: frames 10 to 49 need 40 keys. Only the
// number is tested; that key i stands at firstFrame + i is up to the caller. The 64-bit sum keeps
// the full range from wrapping to 0.
bool AnimCurve::SetDense(uint32 firstFrame, uint32 lastFrame)
{
    if (lastFrame < firstFrame || uint64(lastFrame) - firstFrame + 1 != GetKeyCount())
        return false;
    iFirstFrame = firstFrame;
    iLastFrame = lastFrame;
    iFlags |= kFlagDense;
    return true;
}

// The type is tested before InsertKey, which copies as many floats as the stride says and would
// otherwise read past the value.
bool AnimCurve::AddKey(uint32 frame, float value) { return iType == kTypeFloat && InsertKey(frame, &value); }

bool AnimCurve::AddKey(uint32 frame, const Vector2& value)
{
    const float v[] = {value.x, value.y};
    return iType == kTypeVector2 && InsertKey(frame, v);
}

bool AnimCurve::AddKey(uint32 frame, const Vector3& value)
{
    const float v[] = {value.x, value.y, value.z};
    return iType == kTypeVector3 && InsertKey(frame, v);
}

bool AnimCurve::AddKey(uint32 frame, const Vector4& value)
{
    const float v[] = {value.x, value.y, value.z, value.w};
    return iType == kTypeVector4 && InsertKey(frame, v);
}

bool AnimCurve::AddKey(uint32 frame, const Quaternion& value)
{
    const float v[] = {value.x, value.y, value.z, value.w};
    return iType == kTypeQuaternion && InsertKey(frame, v);
}

// Keeps the keys sorted. A frame that already has a key is refused, not overwritten.
bool AnimCurve::InsertKey(uint32 frame, const float* value)
{
    if (!iStride)
        return false;
    uint8 key[kFrameSize + 4 * kMaxValueComponents];
    std::memcpy(key, &frame, kFrameSize);
    std::memcpy(key + kFrameSize, value, iStride - kFrameSize);
    if (iType == kTypeQuaternion)
    {
        float q[4];
        std::memcpy(q, value, sizeof q);
        const float squared = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
        // Rotations are stored at unit length: (0, 0, 0, 2) has squared length 4 and becomes (0,
        // 0, 0, 1). One close to zero is kept as given, since it has no direction to scale.
        if (squared > kEpsilon)
        {
            const float inverse = 1.0f / std::sqrt(squared);
            for (float& component : q)
                component *= inverse;
        }
        std::memcpy(key + kFrameSize, q, sizeof q);
    }

    uint32 offset = 0;
    uint32 before, after;
    if (SearchKeyRange(float(frame), before, after))
    {
        // A match usually shows up as `before`, but the first of several keys is reported as
        // `after`.
        if ((before != kNoKey && GetKeyFrame(before) == frame) || (after != kNoKey && GetKeyFrame(after) == frame))
            return false;
        // With keys at 0, 10 and 20, frame 15 goes in at index 2, frame 25 is appended at 3, and a
        // frame below the first key goes in at 0.
        offset = iStride * (after == kNoKey ? before + 1 : after);
    }
    if (!oKeys.InsertData(iStride, key, offset))
        return false;
    UpdateConstantFlag();
    return true;
}

// Finds the neighbours of a frame. At or past the last key only `before` is set, at or ahead of
// the first only `after`; in between both are, with before <= frame < after. False means there are
// no keys.
bool AnimCurve::SearchKeyRange(float frame, uint32& before, uint32& after) const
{
    before = kNoKey;
    after = kNoKey;
    const uint32 count = GetKeyCount();
    if (count == 0)
        return false;
    // Written so that a NaN frame lands on the last key instead of past it.
    if (!(frame < float(GetKeyFrame(count - 1))))
    {
        before = count - 1;
        return true;
    }
    if (frame <= float(GetKeyFrame(0)))
    {
        after = 0;
        return true;
    }
    uint32 lo = 0;
    uint32 hi = count;
    // Key lo is never above the frame. `hi` starts one past the last key, but as the frame lies
    // ahead of the last key it always ends on a real one.
    while (hi != lo + 1)
    {
        const uint32 mid = (lo + hi) / 2;
        if (float(GetKeyFrame(mid)) > frame)
            hi = mid;
        else
            lo = mid;
    }
    before = lo;
    after = hi;
    return true;
}

// A null `b` means that `a` alone is the value; on false `a` is not set.
bool AnimCurve::Locate(float frame, const float*& a, const float*& b, float& factor) const
{
    b = nullptr;
    factor = 0.0f;
    const uint32 count = GetKeyCount();
    if (count == 0)
        return false;
    if (IsDense())
    {
        // Dense curves need neither search nor blending: with frames 10 to 49, cursor 12.7 becomes
        // 12 and reads key 2, while 60 is held at key 39.
        uint32 whole = ToWholeFrame(frame);
        whole = whole < iFirstFrame ? iFirstFrame : (whole > iLastFrame ? iLastFrame : whole);
        const uint32 index = whole - iFirstFrame;
        a = GetKeyValue(index < count ? index : count - 1);
        return true;
    }
    if (IsConstant())
    {
        a = GetKeyValue(0);
        return true;
    }
    uint32 before, after;
    // Without keys both stay kNoKey, which the cases below read.
    (void)SearchKeyRange(frame, before, after);
    // Outside the keys the nearest end key holds; nothing is extrapolated.
    if (before == kNoKey || after == kNoKey)
    {
        a = GetKeyValue(before == kNoKey ? after : before);
        return true;
    }
    const float t0 = float(GetKeyFrame(before));
    const float t1 = float(GetKeyFrame(after));
    const float span = t1 - t0;
    // Between keys at 10 and 20, frame 12.5 gives 0.25. Large neighbouring frames can round to the
    // same float; the span is then 0 and the factor stays 0 instead of dividing by it.
    factor = (frame - t0) * (std::fabs(span) >= kEpsilon ? 1.0f / span : 0.0f);
    a = GetKeyValue(before);
    b = GetKeyValue(after);
    return true;
}

// False for another type or an empty curve, with `value` left as it was.
bool AnimCurve::Evaluate(float frame, Vector3& value) const
{
    const float* a;
    const float* b;
    float u;
    if (iType != kTypeVector3 || !Locate(frame, a, b, u))
        return false;
    if (!b)
    {
        value = Vector3(a[0], a[1], a[2]);
        return true;
    }
    value = Vector3(a[0] + u * (b[0] - a[0]), a[1] + u * (b[1] - a[1]), a[2] + u * (b[2] - a[2]));
    return true;
}

bool AnimCurve::Evaluate(float frame, Quaternion& value) const
{
    const float* a;
    const float* b;
    float u;
    if (iType != kTypeQuaternion || !Locate(frame, a, b, u))
        return false;
    if (!b)
    {
        value = Quaternion(a[0], a[1], a[2], a[3]);
        return true;
    }
    // Blending the components as for vectors would shorten the quaternion between two keys.
    value = Slerp(Quaternion(a[0], a[1], a[2], a[3]), Quaternion(b[0], b[1], b[2], b[3]), u);
    return true;
}

bool AnimCurve::ReserveKeys(uint32 count)
{
    // Multiplied in 64 bits, so a count read from a file is refused when too large rather than
    // wrapped to a small size.
    const uint64 size = uint64(count) * iStride;
    return size <= 0xFFFFFFFFu && oKeys.Reserve(uint32(size));
}

// Compares the values only, not the frames. The negated test makes NaN components unequal.
bool AnimCurve::KeysEqual(uint32 a, uint32 b) const
{
    const uint32 components = GetValueComponentCount(iType);
    if (!components)
        return false;
    const float* va = GetKeyValue(a);
    const float* vb = GetKeyValue(b);
    for (uint32 i = 0; i < components; ++i)
        if (!(std::fabs(va[i] - vb[i]) < kEpsilon))
            return false;
    return true;
}

// Must follow a change to the keys, because Locate answers a constant curve with key 0 alone.
// Three or more equal keys do not count until Optimize has cut them to two.
void AnimCurve::UpdateConstantFlag()
{
    const uint32 count = GetKeyCount();
    if (count == 1 || (count == 2 && KeysEqual(0, 1)))
        iFlags |= kFlagConstant;
    else
        iFlags &= ~kFlagConstant;
}

bool AnimCurve::Optimize()
{
    uint32 i = 1;
    while (GetKeyCount() > 2 && i < GetKeyCount() - 1)
    {
        // A key equal to both neighbours adds nothing. Values 1, 1, 1, 1, 2 shrink to 1, 1, 2: the
        // last 1 stays to mark where the rise begins, and the end keys stay to keep the curve's
        // range.
        if (KeysEqual(i - 1, i) && KeysEqual(i + 1, i))
        {
            // The index stays put, as the next key has moved into this place.
            oKeys.RemoveRange(i * iStride, (i + 1) * iStride);
            UpdateConstantFlag();
        }
        else
            ++i;
    }
    UpdateConstantFlag();
    return true;
}

// Works only on an empty curve. An unknown type or refused key data leaves it without keys but
// still returns true, with the section closed for whatever is read next.
bool AnimCurve::Load(File& file, uint8 version)
{
    if (GetDataSize() || !file.BeginReadSection())
        return false;
    uint8 type = 0;
    uint32 byteCount = 0;
    file >> type >> byteCount;
    SetType(type);
    if (byteCount && iStride)
    {
        if (version < kVersionRawKeys)
            LoadOldKeys(file, byteCount);
        else if (version < kVersionKeyFlags)
            LoadRawKeys(file, byteCount);
        else
        {
            // Present only when there is key data, just as Save writes it; 0 stands for the layout
            // used in memory.
            uint8 keyFlags = 0;
            file >> keyFlags;
            if (keyFlags)
                LoadCompressedKeys(file, byteCount, keyFlags);
            else
                LoadRawKeys(file, byteCount);
        }
    }
    file.EndReadSection();
    UpdateConstantFlag();
    return true;
}

void AnimCurve::LoadOldKeys(File& file, uint32 byteCount)
{
    // An old key is 2 bytes shorter because of its 16-bit frame: 14 bytes instead of 16 for a
    // Vector3.
    const uint32 oldStride = iStride - kOldFrameSize;
    const uint32 count = byteCount / oldStride;
    if (!AnimFileBounds::Holds(file, byteCount, kWhat) || !ReserveKeys(count))
        return;
    const uint32 components = GetValueComponentCount(iType);
    for (uint32 i = 0; i < count; ++i)
    {
        uint16 frame = 0;
        file >> frame;
        uint8 key[kFrameSize + 4 * kMaxValueComponents];
        const uint32 wide = frame;
        std::memcpy(key, &wide, kFrameSize);
        for (uint32 c = 0; c < components; ++c)
        {
            float component = 0.0f;
            file >> component;
            std::memcpy(key + kFrameSize + 4 * c, &component, 4);
        }
        oKeys.AddData(iStride, key);
    }
}

void AnimCurve::LoadRawKeys(File& file, uint32 byteCount)
{
    // A remainder would leave a partial key at the end of the block.
    if (byteCount % iStride)
    {
        Log::WarningF(LogCategory::kLoadSave, "Animation curve of %u bytes holds no whole number of %u-byte keys in '%s'", byteCount, iStride,
                      file.GetPath().GetBuffer());
        return;
    }
    if (!AnimFileBounds::Holds(file, byteCount, kWhat) || !oKeys.Reserve(byteCount))
        return;
    // Without source data this only makes room, which ReadBuffer then fills in one go.
    oKeys.AddData(byteCount, nullptr);
    file.ReadBuffer(oKeys.GetData(), 1, byteCount);
}

void AnimCurve::LoadCompressedKeys(File& file, uint32 byteCount, uint8 keyFlags)
{
    const uint32 keySize = GetCompressedKeySize(iType, keyFlags);
    const uint32 count = byteCount / keySize;
    if (!AnimFileBounds::Holds(file, byteCount, kWhat) || !ReserveKeys(count))
        return;
    for (uint32 i = 0; i < count; ++i)
    {
        uint32 frame = 0;
        float value[kMaxValueComponents] = {};
        ReadCompressedKey(file, iType, keyFlags, frame, value);
        // Going through InsertKey sorts the keys, drops repeated frames and brings unpacked
        // rotations back to unit length.
        InsertKey(frame, value);
    }
}

bool AnimCurve::GetCompressedKeyFlags(uint8& keyFlags) const
{
    const uint32 count = GetKeyCount();
    if (!count)
        return false;
    // The last key has the highest frame, so its width fits them all: 255 takes one byte, 256 two
    // and 65536 four.
    const uint32 last = GetKeyFrame(count - 1);
    keyFlags = last < 256 ? kKeyFlagFrame8 : (last < 65536 ? kKeyFlagFrame16 : 0);
    if (iType == kTypeQuaternion)
    {
        keyFlags |= kKeyFlagRotation16;
        return true;
    }
    // With 32-bit frames and full floats nothing would get smaller, so Save falls back to the raw
    // layout.
    return keyFlags != 0;
}

bool AnimCurve::Save(File& file, bool compress) const
{
    if (!file.BeginWriteSection())
        return false;
    file << iType;
    uint8 keyFlags = 0;
    if (compress && GetCompressedKeyFlags(keyFlags))
    {
        const uint32 count = GetKeyCount();
        // The size counts the keys alone, without the flags byte. For 100 quaternion keys up to
        // frame 99 it is 700, against 2000 raw.
        file << uint32(count * GetCompressedKeySize(iType, keyFlags)) << keyFlags;
        for (uint32 i = 0; i < count; ++i)
            WriteCompressedKey(file, iType, keyFlags, GetKeyFrame(i), GetKeyValue(i));
    }
    else
    {
        file << GetDataSize();
        if (GetDataSize())
        {
            file << uint8(0);
            file.WriteBuffer(oKeys.GetData(), GetDataSize(), 1);
        }
    }
    return file.EndWriteSection();
}

// Field order and widths must match ReadCompressedKey and add up to GetCompressedKeySize, from
// which the loader derives the number of keys.
void AnimCurve::WriteCompressedKey(File& file, uint8 type, uint8 keyFlags, uint32 frame, const float* value)
{
    if (keyFlags & kKeyFlagFrame8)
        file << uint8(frame);
    else if (keyFlags & kKeyFlagFrame16)
        file << uint16(frame);
    else
        file << frame;
    if (type == kTypeQuaternion && (keyFlags & (kKeyFlagRotationPlain16 | kKeyFlagRotation16)))
    {
        int16 c[3];
        Quaternion(value[0], value[1], value[2], value[3]).Compress16(c[0], c[1], c[2], (keyFlags & kKeyFlagRotationPlain16) ? 0 : 1);
        file << c[0] << c[1] << c[2];
        return;
    }
    for (uint32 i = 0; i < GetValueComponentCount(type); ++i)
        file << value[i];
}

void AnimCurve::ReadCompressedKey(File& file, uint8 type, uint8 keyFlags, uint32& frame, float* value)
{
    if (keyFlags & kKeyFlagFrame8)
    {
        uint8 narrow = 0;
        file >> narrow;
        frame = narrow;
    }
    else if (keyFlags & kKeyFlagFrame16)
    {
        uint16 narrow = 0;
        file >> narrow;
        frame = narrow;
    }
    else
        file >> frame;
    if (type == kTypeQuaternion && (keyFlags & (kKeyFlagRotationPlain16 | kKeyFlagRotation16)))
    {
        int16 c[3] = {};
        file >> c[0] >> c[1] >> c[2];
        Quaternion q;
        // The last argument must be chosen by the same flag as in Compress16, or the three numbers
        // unpack to another rotation.
        q.Decompress16(c[0], c[1], c[2], (keyFlags & kKeyFlagRotationPlain16) ? 0 : 1);
        value[0] = q.x;
        value[1] = q.y;
        value[2] = q.z;
        value[3] = q.w;
        return;
    }
    for (uint32 i = 0; i < GetValueComponentCount(type); ++i)
        file >> value[i];
}
}
