#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/FileBounds.h"
#include "EngineCore/LowLevel/Foundation/Log.h"
#include "EngineCore/LowLevel/Foundation/Memory.h"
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

// Four values decoded at once with the very operations of `Dequantize`, in its order, so that each
// lane is the same to the bit.
class Dequantizer
{
public:
    Dequantizer(const float (&minimum)[4], const float (&range)[4])
    {
        std::memcpy(aMin, minimum, sizeof aMin);
        std::memcpy(aRange, range, sizeof aRange);
    }
    void Apply(const uint16 (&q)[4], float (&value)[4]) const
    {
#if QUORIN_MATH_SSE
        _mm_storeu_ps(value, Apply(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q))));
#else
        for (uint32 i = 0; i < 4; ++i)
            value[i] = Dequantize(aMin[i], aRange[i], q[i]);
#endif
    }

#if QUORIN_MATH_SSE
    // The steps in the low four 16-bit lanes of `q`.
    __m128 Apply(__m128i q) const
    {
        const __m128i steps = _mm_unpacklo_epi16(q, _mm_setzero_si128());
        const __m128 scaled = _mm_mul_ps(_mm_mul_ps(_mm_cvtepi32_ps(steps), _mm_load_ps(aRange)), _mm_set1_ps(1.0f / 65535.0f));
        return _mm_add_ps(_mm_load_ps(aMin), scaled);
    }
#endif

private:
    alignas(16) float aMin[4];
    alignas(16) float aRange[4];
};

#if QUORIN_MATH_SSE
// Four normals made unit with the very operations of `Vector3::Normalize`, in its order (a zero
// vector stays zero).
inline void NormalizeLanes(__m128& x, __m128& y, __m128& z)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 root = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    // Multiplying by 1 leaves a zero vector as it is.
    const __m128 positive = _mm_cmpgt_ps(root, _mm_setzero_ps());
    const __m128 inverse = _mm_div_ps(one, _mm_or_ps(_mm_and_ps(positive, root), _mm_andnot_ps(positive, one)));
    x = _mm_mul_ps(x, inverse);
    y = _mm_mul_ps(y, inverse);
    z = _mm_mul_ps(z, inverse);
}
#endif

// A run of quantised records and the vertices they become. Each component is decoded by its own
// pass over the run, a plain loop with no test of the layout inside it; the run stays in the cache
// between passes.
struct RecordRun
{
    const uint8* pRecords;
    uint32 iRecordSize;
    uint8* pVertices;
    uint32 iStride;
    uint32 iLength;

    void CopyPositions(uint32 from, uint32 to) const
    {
        for (uint32 v = 0; v < iLength; ++v)
            std::memcpy(pVertices + uint64(v) * iStride + to, pRecords + uint64(v) * iRecordSize + from, sizeof(Vector3));
    }
    void DecodePositions(uint32 from, uint32 to, const Dequantizer& axes) const
    {
        uint16 q[4] = {};
        float value[4];
        for (uint32 v = 0; v < iLength; ++v)
        {
            std::memcpy(q, pRecords + uint64(v) * iRecordSize + from, 3 * sizeof(uint16));
            axes.Apply(q, value);
            std::memcpy(pVertices + uint64(v) * iStride + to, value, sizeof(Vector3));
        }
    }
    // Two vertices at a time: `pairs` holds the set's minimum and range twice.
    void DecodeCoordinates(uint32 from, uint32 to, const Dequantizer& pairs) const
    {
        uint16 q[4] = {};
        float value[4];
        uint32 v = 0;
        for (; v + 1 < iLength; v += 2)
        {
            std::memcpy(q, pRecords + uint64(v) * iRecordSize + from, sizeof(Vector2) / 2);
            std::memcpy(q + 2, pRecords + uint64(v + 1) * iRecordSize + from, sizeof(Vector2) / 2);
            pairs.Apply(q, value);
            std::memcpy(pVertices + uint64(v) * iStride + to, value, sizeof(Vector2));
            std::memcpy(pVertices + uint64(v + 1) * iStride + to, value + 2, sizeof(Vector2));
        }
        if (v < iLength)
        {
            std::memcpy(q, pRecords + uint64(v) * iRecordSize + from, sizeof(Vector2) / 2);
            pairs.Apply(q, value);
            std::memcpy(pVertices + uint64(v) * iStride + to, value, sizeof(Vector2));
        }
    }
};

// Decoded normals of a run of vertices, coordinate by coordinate, made unit together with the very
// operations of `Vector3::Normalize` (a zero vector stays zero), so that the result is the same to
// the bit.
class NormalRun
{
public:
    static constexpr uint32 kLength = 256;

    void Decode(const RecordRun& run, uint32 from)
    {
        const float scale = 1.0f / 32767.0f;
        for (uint32 v = 0; v < run.iLength; ++v)
        {
            int16 q[3];
            std::memcpy(q, run.pRecords + uint64(v) * run.iRecordSize + from, sizeof q);
            aX[v] = q[0] * scale;
            aY[v] = q[1] * scale;
            aZ[v] = q[2] * scale;
        }
    }
    void Store(const RecordRun& run, uint32 to) const
    {
        for (uint32 v = 0; v < run.iLength; ++v)
        {
            const float value[3] = {aX[v], aY[v], aZ[v]};
            std::memcpy(run.pVertices + uint64(v) * run.iStride + to, value, sizeof value);
        }
    }
    void Normalize(uint32 length)
    {
#if QUORIN_MATH_SSE
        // Lanes past the run are cleared so that they compute nothing undefined.
        for (uint32 v = length; v % 4; ++v)
            aX[v] = aY[v] = aZ[v] = 0.0f;
        for (uint32 v = 0; v < length; v += 4)
        {
            __m128 x = _mm_load_ps(aX + v), y = _mm_load_ps(aY + v), z = _mm_load_ps(aZ + v);
            NormalizeLanes(x, y, z);
            _mm_store_ps(aX + v, x);
            _mm_store_ps(aY + v, y);
            _mm_store_ps(aZ + v, z);
        }
#else
        for (uint32 v = 0; v < length; ++v)
        {
            const Vector3 unit = Vector3(aX[v], aY[v], aZ[v]).Normalize();
            aX[v] = unit.x;
            aY[v] = unit.y;
            aZ[v] = unit.z;
        }
#endif
    }

private:
    alignas(16) float aX[kLength];
    alignas(16) float aY[kLength];
    alignas(16) float aZ[kLength];
};

#if QUORIN_MATH_SSE
int32 LoadWord(const uint8* at)
{
    int32 word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

// The layout the engine's writer quantises: position, normal, then `Sets` coordinate sets, back to
// back from byte 0 (formats 1 and 9). Four vertices a step, every component in registers, each
// vertex written front to back with 16-byte stores whose spare lane the next component overwrites.
// Answers the vertices decoded: the rest of the run (fewer than four) is left to the passes.
template <bool Packed, uint32 Sets>
uint32 DecodeStandardLayout(const RecordRun& run, const Dequantizer& axes, const Dequantizer (&pairs)[2])
{
    constexpr uint32 kNormalFrom = Packed ? 6 : 12;
    constexpr uint32 kRecord = kNormalFrom + 6 + 4 * Sets;
    constexpr uint32 kStride = 24 + 8 * Sets;
    const __m128 scale = _mm_set1_ps(1.0f / 32767.0f);
    uint32 v = 0;
    for (; v + 4 <= run.iLength; v += 4)
    {
        const uint8* records = run.pRecords + uint64(v) * kRecord;
        uint8* vertices = run.pVertices + uint64(v) * kStride;
        __m128 normals[4];
        for (uint32 i = 0; i < 4; ++i)
        {
            const uint8* record = records + i * kRecord;
            __m128i* position = reinterpret_cast<__m128i*>(vertices + i * kStride);
            // A packed position's spare lane decodes to 0 over a range of 0.
            if constexpr (Packed)
                _mm_storeu_ps(reinterpret_cast<float*>(position), axes.Apply(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(record))));
            else
                _mm_storeu_si128(position, _mm_loadu_si128(reinterpret_cast<const __m128i*>(record)));
            // Three signed steps (and the first step of set 0) widened to 32 bits with their sign.
            const __m128i q = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(record + kNormalFrom));
            normals[i] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(q, q), 16)), scale);
        }
        _MM_TRANSPOSE4_PS(normals[0], normals[1], normals[2], normals[3]);
        NormalizeLanes(normals[0], normals[1], normals[2]);
        _MM_TRANSPOSE4_PS(normals[0], normals[1], normals[2], normals[3]);
        for (uint32 i = 0; i < 4; ++i)
            _mm_storeu_ps(reinterpret_cast<float*>(vertices + i * kStride + 12), normals[i]);
        for (uint32 set = 0; set < Sets; ++set)
            for (uint32 i = 0; i < 4; i += 2)
            {
                const uint8* record = records + i * kRecord + kNormalFrom + 6 + 4 * set;
                const __m128i q = _mm_unpacklo_epi32(_mm_cvtsi32_si128(LoadWord(record)), _mm_cvtsi32_si128(LoadWord(record + kRecord)));
                const __m128 value = pairs[set].Apply(q);
                _mm_storel_pi(reinterpret_cast<__m64*>(vertices + i * kStride + 24 + 8 * set), value);
                _mm_storeh_pi(reinterpret_cast<__m64*>(vertices + (i + 1) * kStride + 24 + 8 * set), value);
            }
    }
    return v;
}

using StandardDecode = uint32 (*)(const RecordRun&, const Dequantizer&, const Dequantizer (&)[2]);
// By packing, then by set count less one.
constexpr StandardDecode kStandardDecodes[2][2] = {{&DecodeStandardLayout<false, 1>, &DecodeStandardLayout<false, 2>},
                                                   {&DecodeStandardLayout<true, 1>, &DecodeStandardLayout<true, 2>}};
#endif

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
        Log::WarningF(LogCategory::kLoadSave, "Refused vertex buffer block of version %u, format %u and stride %u in '%s'", version, format, stride, file.GetPath().GetBuffer());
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
        Log::Error(LogCategory::kRendering, "Not enough memory to allocate vertex buffer data");
        return false;
    }
    if (!Lock(kLockReadWrite, 0, 0, 0))
    {
        Log::Warning(LogCategory::kLoadSave, "Could not lock vertex buffer data while attempting to load it");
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
            Log::Warning(LogCategory::kLoadSave, "Could not find suitable reversed vertex format");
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
    // The records are decoded where they stand in the file (little-endian, as the host is): each
    // component's offset in a record and in a vertex, the layout's absent ones at -1.
    const int32 position = GetComponentOffset(kPosition), normal = GetComponentOffset(kNormal);
    const int32 uvOffsets[2] = {GetComponentOffset(kTexCoord0), GetComponentOffset(kTexCoord1)};
    const uint32 normalFrom = position < 0 ? 0 : (packed ? 6 : 12);
    const uint32 uvFrom[2] = {normalFrom + (normal >= 0 ? 6 : 0), normalFrom + (normal >= 0 ? 6 : 0) + (uvOffsets[0] >= 0 ? 4 : 0)};
    const uint32 record = uvFrom[1] + (uvOffsets[1] >= 0 ? 4 : 0);
    const uint32 count = GetVertexCount();
    const uint8* at = file.ReadInPlace(record, count);
    if (!at)
        return;
    const Dequantizer axes({positionMin.x, positionMin.y, positionMin.z, 0.0f}, {positionRange.x, positionRange.y, positionRange.z, 0.0f});
    const Dequantizer pairs[2] = {{{uvMin[0].x, uvMin[0].y, uvMin[0].x, uvMin[0].y}, {uvRange[0].x, uvRange[0].y, uvRange[0].x, uvRange[0].y}},
                                  {{uvMin[1].x, uvMin[1].y, uvMin[1].x, uvMin[1].y}, {uvRange[1].x, uvRange[1].y, uvRange[1].x, uvRange[1].y}}};
    uint8* const vertices = static_cast<uint8*>(GetLockedPointer());
    const uint32 stride = GetStride();
    uint32 first = 0;
#if QUORIN_MATH_SSE
    const uint32 sets = (uvOffsets[0] >= 0 ? 1 : 0) + (uvOffsets[1] >= 0 ? 1 : 0);
    if (position == 0 && normal == 12 && uvOffsets[0] == 24 && (sets == 1 || uvOffsets[1] == 32) && stride == 24 + 8 * sets)
        first = kStandardDecodes[packed][sets - 1](RecordRun{at, record, vertices, stride, count}, axes, pairs);
#endif
    // Other layouts, and what the specialised decode leaves, a component at a time.
    NormalRun normals;
    for (; first < count; first += NormalRun::kLength)
    {
        const uint32 length = count - first < NormalRun::kLength ? count - first : NormalRun::kLength;
        const RecordRun run{at + uint64(first) * record, record, vertices + uint64(first) * stride, stride, length};
        if (position >= 0 && packed)
            run.DecodePositions(0, uint32(position), axes);
        else if (position >= 0)
            run.CopyPositions(0, uint32(position));
        if (normal >= 0)
        {
            // Normals are made unit a run at a time, side by side, rather than one after the other
            // each waiting on its own square root.
            normals.Decode(run, normalFrom);
            normals.Normalize(length);
            normals.Store(run, uint32(normal));
        }
        for (uint32 set = 0; set < 2; ++set)
            if (uvOffsets[set] >= 0)
                run.DecodeCoordinates(uvFrom[set], uint32(uvOffsets[set]), pairs[set]);
    }
}

bool GFXVertexBuffer::Save(File& file)
{
    const uint32 count = GetVertexCount();
    if (count && !Lock(kLockRead, 0, 0, 0))
    {
        Log::Warning(LogCategory::kRendering, "Could not lock vertex buffer data while attempting to save it");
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
    // Room for every record at once: the raw size, which they never pass.
    const uint64 room = uint64(file.GetCursor()) + uint64(GetVertexCount()) * GetStride();
    if (room > file.GetCapacity() && room <= Memory::kMaxBlockSize)
        file.Reserve(uint32(room));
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
