#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileBounds.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Vector2.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cmath>
#include <cstring>

namespace Quorin::EngineCore
{
namespace
{
constexpr uint32 kBlockMarker = 0xFFFFFFFF;
// From this version a block says whether its data is quantised; version 2 also packs positions.
constexpr uint8 kVersionQuantised = 2;
constexpr uint8 kVersionPackedPositions = 2;
constexpr float kMaxRelativeError = 0.00001f;
constexpr float kMinRange = 0.000001f;

// Rounds to the nearest step, a fraction of exactly one half going down.
float RoundHalfDown(float value)
{
    const float whole = std::floor(value);
    return value - whole > 0.5f ? whole + 1.0f : whole;
}

// The reader's decoding, which the writer's precision test also uses so that its verdict holds.
float Dequantize(float minimum, float range, uint16 q) { return minimum + float(q) * range * (1.0f / 65535.0f); }

// Decoded normals of a run of vertices, coordinate by coordinate, made unit together with the very
// operations of `Vector3::Normalize` (a zero vector stays zero), so that the result is the same to
// the bit.
class NormalRun
{
public:
    static constexpr uint32 kLength = 256;

    void Set(uint32 v, float x, float y, float z)
    {
        aX[v] = x;
        aY[v] = y;
        aZ[v] = z;
    }
    void Get(uint32 v, uint8* destination) const
    {
        const float value[3] = {aX[v], aY[v], aZ[v]};
        std::memcpy(destination, value, sizeof value);
    }
    void Normalize(uint32 length)
    {
#if QUORIN_MATH_SSE
        // Lanes past the run are cleared so that they compute nothing undefined.
        for (uint32 v = length; v % 4; ++v)
            Set(v, 0.0f, 0.0f, 0.0f);
        const __m128 one = _mm_set1_ps(1.0f);
        for (uint32 v = 0; v < length; v += 4)
        {
            const __m128 x = _mm_load_ps(aX + v), y = _mm_load_ps(aY + v), z = _mm_load_ps(aZ + v);
            const __m128 root = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
            // Multiplying by 1 leaves a zero vector as it is.
            const __m128 positive = _mm_cmpgt_ps(root, _mm_setzero_ps());
            const __m128 inverse = _mm_div_ps(one, _mm_or_ps(_mm_and_ps(positive, root), _mm_andnot_ps(positive, one)));
            _mm_store_ps(aX + v, _mm_mul_ps(x, inverse));
            _mm_store_ps(aY + v, _mm_mul_ps(y, inverse));
            _mm_store_ps(aZ + v, _mm_mul_ps(z, inverse));
        }
#else
        for (uint32 v = 0; v < length; ++v)
        {
            const Vector3 unit = Vector3(aX[v], aY[v], aZ[v]).Normalize();
            Set(v, unit.x, unit.y, unit.z);
        }
#endif
    }

private:
    alignas(16) float aX[kLength];
    alignas(16) float aY[kLength];
    alignas(16) float aZ[kLength];
};

uint16 Quantize(float value, float minimum, float inverse)
{
    return uint16(std::fmin(std::fmax(RoundHalfDown((value - minimum) * inverse * 65535.0f), 0.0f), 65535.0f));
}

int16 QuantizeNormal(float value) { return int16(std::fmin(std::fmax(RoundHalfDown(value * 32767.0f), -32767.0f), 32767.0f)); }

// Minimum and range of one texture-coordinate set of a locked buffer, and whether 16-bit steps keep it
// within the relative error the files allow.
struct QuantizedSet
{
    float aMin[2] = {3.4028235e38f, 3.4028235e38f};
    float aRange[2] = {};
    float aInverse[2] = {};

    bool Fit(const GFXVertexBuffer& buffer, GFXVertexBuffer::Component set)
    {
        // The maximum starts at the smallest normal float, as the files always had it.
        float maximum[2] = {1.1754944e-38f, 1.1754944e-38f};
        const uint32 count = buffer.GetVertexCount();
        for (uint32 v = 0; v < count; ++v)
        {
            const float* uv = buffer.GetLockedComponent<float>(v, set);
            for (uint32 a = 0; a < 2; ++a)
            {
                aMin[a] = uv[a] < aMin[a] ? uv[a] : aMin[a];
                maximum[a] = uv[a] > maximum[a] ? uv[a] : maximum[a];
            }
        }
        float largest[2] = {};
        for (uint32 a = 0; a < 2; ++a)
        {
            aRange[a] = maximum[a] - aMin[a];
            aInverse[a] = std::fabs(aRange[a]) >= kMinRange ? 1.0f / aRange[a] : 0.0f;
        }
        for (uint32 v = 0; v < count; ++v)
        {
            const float* uv = buffer.GetLockedComponent<float>(v, set);
            for (uint32 a = 0; a < 2; ++a)
            {
                const float error = std::fabs(Dequantize(aMin[a], aRange[a], Quantize(uv[a], aMin[a], aInverse[a])) - uv[a]);
                largest[a] = error > largest[a] || std::isnan(error) ? error : largest[a];
            }
        }
        return largest[0] * aInverse[0] <= kMaxRelativeError && largest[1] * aInverse[1] <= kMaxRelativeError;
    }
};

bool Has(const GFXVertexBuffer& buffer, GFXVertexBuffer::Component component) { return buffer.GetComponentOffset(component) >= 0; }
}

bool GFXVertexBuffer::Load(File& file, const GFXBufferObjectHost* host)
{
    DestroyData();
    iDrawCount = 0;
    uint32 count = 0;
    uint8 version = 0;
    file >> count;
    if (count == kBlockMarker)
        file >> version >> count;
    uint8 stride = 0;
    uint8 format = 0;
    uint8 quantised = 0;
    file >> stride >> format;
    if (version == 0 && stride == 4)
        format = 3;
    if (version >= kVersionQuantised)
        file >> quantised;
    if (file.HasReadPastEnd())
        return false;
    if (version > kBlockVersion || !GetFormatStride(format) || stride != GetFormatStride(format))
    {
        Log::WarningF(3, "Refused vertex buffer block of version %u, format %u and stride %u in '%s'", version, format, stride, file.GetPath().GetBuffer());
        return false;
    }
    SetFormat(format);
    if (!count)
        return true;
    quantised = version >= kVersionQuantised ? quantised & 1 : 0;
    uint64 size = uint64(count) * stride;
    if (quantised)
    {
        const bool packed = version == kVersionPackedPositions && Has(*this, kPosition);
        const uint64 header = (packed ? 24 : 0) + (Has(*this, kTexCoord0) ? 16 : 0) + (Has(*this, kTexCoord1) ? 16 : 0);
        const uint64 perVertex = (Has(*this, kPosition) ? (packed ? 6 : 12) : 0) + (Has(*this, kNormal) ? 6 : 0) + (Has(*this, kTexCoord0) ? 4 : 0) +
                                 (Has(*this, kTexCoord1) ? 4 : 0);
        size = header + count * perVertex;
    }
    if (!FileBounds::Holds(file, size, "Vertex buffer block"))
        return false;
    // Every byte is read in, unless quantised records leave components of the layout out.
    const bool whole = !quantised || (Has(*this, kPosition) ? 12 : 0) + (Has(*this, kNormal) ? 12 : 0) + (Has(*this, kTexCoord0) ? 8 : 0) +
                                             (Has(*this, kTexCoord1) ? 8 : 0) == stride;
    if (!AllocateData(count, stride, kDynamicStatic, 0, host, !whole))
    {
        Log::Error(2, "Not enough memory to allocate vertex buffer data");
        return false;
    }
    if (!Lock(kLockReadWrite, 0, 0, 0))
    {
        Log::Warning(3, "Could not lock vertex buffer data while attempting to load it");
        DestroyData();
        return false;
    }
    if (quantised)
        LoadQuantized(file, version);
    else
        file.ReadBuffer(GetLockedPointer(), stride, count);
    Unlock();
    iDrawCount = count;
    ComputeSkinningInfluenceCount();
    if (GetMaxSkinningInfluences() < iInfluenceCount)
        LimitSkinningInfluences(GetMaxSkinningInfluences());
    if (UsesReversedVertexLayouts() && iFormat != 3)
    {
        if (iFormat == 1 || iFormat == 6)
            ConvertFormat(iFormat == 1 ? 17 : 16);
        else
            Log::Warning(3, "Could not find suitable reversed vertex format");
    }
    return true;
}

void GFXVertexBuffer::LoadQuantized(File& file, uint8 version)
{
    const bool packed = version == kVersionPackedPositions && Has(*this, kPosition);
    Vector3 positionMin, positionRange;
    Vector2 uvMin[2], uvRange[2];
    if (packed)
        file >> positionMin >> positionRange;
    for (uint32 set = 0; set < 2; ++set)
        if (Has(*this, Component(kTexCoord0 + set)))
            file >> uvMin[set] >> uvRange[set];
    // The per-vertex records decoded where they stand in the file (little-endian, as the host is),
    // with the layout's offsets held in locals for the whole loop.
    const int32 position = GetComponentOffset(kPosition), normal = GetComponentOffset(kNormal);
    const int32 uvOffsets[2] = {GetComponentOffset(kTexCoord0), GetComponentOffset(kTexCoord1)};
    const uint32 record = (position >= 0 ? (packed ? 6 : 12) : 0) + (normal >= 0 ? 6 : 0) + (uvOffsets[0] >= 0 ? 4 : 0) + (uvOffsets[1] >= 0 ? 4 : 0);
    const uint32 count = GetVertexCount();
    const uint8* at = file.ReadInPlace(record, count);
    if (!at)
        return;
    auto take = [&at](auto& value) {
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
    };
    uint8* vertex = static_cast<uint8*>(GetLockedPointer());
    const uint32 stride = GetStride();
    // Normals are made unit a run of vertices at a time, side by side, rather than one after the
    // other each waiting on its own square root.
    NormalRun normals;
    for (uint32 first = 0; first < count; first += NormalRun::kLength)
    {
        const uint32 length = count - first < NormalRun::kLength ? count - first : NormalRun::kLength;
        uint8* const runStart = vertex;
        for (uint32 v = 0; v < length; ++v, vertex += stride)
        {
            if (position >= 0)
            {
                Vector3 value;
                if (packed)
                {
                    uint16 q[3];
                    take(q);
                    value = Vector3(Dequantize(positionMin.x, positionRange.x, q[0]), Dequantize(positionMin.y, positionRange.y, q[1]),
                                    Dequantize(positionMin.z, positionRange.z, q[2]));
                }
                else
                    take(value);
                std::memcpy(vertex + position, &value, sizeof value);
            }
            if (normal >= 0)
            {
                int16 q[3];
                take(q);
                const float scale = 1.0f / 32767.0f;
                normals.Set(v, q[0] * scale, q[1] * scale, q[2] * scale);
            }
            for (uint32 set = 0; set < 2; ++set)
                if (uvOffsets[set] >= 0)
                {
                    uint16 q[2];
                    take(q);
                    const Vector2 value(Dequantize(uvMin[set].x, uvRange[set].x, q[0]), Dequantize(uvMin[set].y, uvRange[set].y, q[1]));
                    std::memcpy(vertex + uvOffsets[set], &value, sizeof value);
                }
        }
        if (normal >= 0)
        {
            normals.Normalize(length);
            for (uint32 v = 0; v < length; ++v)
                normals.Get(v, runStart + uint64(v) * stride + normal);
        }
    }
}

bool GFXVertexBuffer::Save(File& file)
{
    const uint32 count = GetVertexCount();
    if (count && !Lock(kLockRead, 0, 0, 0))
    {
        Log::Warning(2, "Could not lock vertex buffer data while attempting to save it");
        return false;
    }
    // An empty buffer never held data of its stride: the format tells it.
    file << kBlockMarker << kBlockVersion << count << GetFormatStride(iFormat) << iFormat;
    if (!count || !SaveQuantized(file))
    {
        file << uint8(0);
        file.WriteBuffer(GetLockedPointer(), GetStride(), count);
    }
    Unlock();
    return true;
}

bool GFXVertexBuffer::SaveQuantized(File& file)
{
    if (iFormat != 1 && iFormat != 9)
        return false;
    QuantizedSet sets[2];
    const uint32 setCount = iFormat == 9 ? 2 : 1;
    for (uint32 set = 0; set < setCount; ++set)
        if (!sets[set].Fit(*this, Component(kTexCoord0 + set)))
            return false;
    file << uint8(1);
    for (uint32 set = 0; set < setCount; ++set)
        file << Vector2(sets[set].aMin[0], sets[set].aMin[1]) << Vector2(sets[set].aRange[0], sets[set].aRange[1]);
    for (uint32 v = 0; v < GetVertexCount(); ++v)
    {
        const Vector3& normal = *GetLockedComponent<Vector3>(v, kNormal);
        file << *GetLockedComponent<Vector3>(v, kPosition) << QuantizeNormal(normal.x) << QuantizeNormal(normal.y) << QuantizeNormal(normal.z);
        for (uint32 set = 0; set < setCount; ++set)
        {
            const float* uv = GetLockedComponent<float>(v, Component(kTexCoord0 + set));
            file << Quantize(uv[0], sets[set].aMin[0], sets[set].aInverse[0]) << Quantize(uv[1], sets[set].aMin[1], sets[set].aInverse[1]);
        }
    }
    return true;
}
}
