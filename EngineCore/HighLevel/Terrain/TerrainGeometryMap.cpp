/*
 * Holds a square grid of terrain heights and byte-sized normals, answers both at fractional
 * positions, and reads and writes the grid. GetHeight and GetNormal blend the four vertices around
 * a point through Bilinear. Load takes heights as bytes, words or floats, can derive the y of a
 * normal from x and z, and lets ComputeNormals fill the inner normals when the file has just those
 * of the border. Save rounds the heights to hundredths first and picks the smallest form that
 * holds their range. An iSize of 0 marks an empty map, so it is set after the elements exist.
 */
#include "EngineCore/HighLevel/Terrain/TerrainGeometryMap.h"

#include "EngineCore/HighLevel/Terrain/TerrainStreamReader.h"
#include "EngineCore/LowLevel/Core/File.h"

#include <cmath>

namespace Quorin::EngineCore
{
namespace
{
constexpr float kNormalScale = 127.0f;
constexpr int32 kUpSquared = 127 * 127;
constexpr uint32 kByteRange = 254;
constexpr uint32 kWordRange = 65534;
constexpr float kWholeFloats = 8388608.0f;

// Positions outside 0..1 (or not numbers at all) answer as the nearest edge.
float Fraction(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

int8 NormalByte(float component)
{
    const float scaled = component * kNormalScale;
    // Written as a negation so that a value that is not a number also lands here and becomes 0.
    // Other values are cut towards zero: 0.5 gives 63.5 and is stored as 63.
    if (!(scaled > -kNormalScale))
        return scaled == scaled ? -127 : 0;
    return int8(scaled < kNormalScale ? scaled : kNormalScale);
}

// The four vertices around (u, v) and their weights.
struct Bilinear
{
    uint32 c0, c1, r0, r1;
    float tu, tv;

    Bilinear(float u, float v, uint32 size)
    {
        Axis(Fraction(u), size, c0, c1, tu);
        Axis(Fraction(v), size, r0, r1, tv);
    }

    static void Axis(float f, uint32 size, uint32& low, uint32& high, float& t)
    {
        // With size 5, f = 0.6 gives 2.4: low 2, high 3, t 0.4. At f = 1 both low and high are 4,
        // so the blend stays inside the grid. The size must not be 0, which the callers check.
        const float scaled = f * float(size - 1);
        low = uint32(scaled) < size - 1 ? uint32(scaled) : size - 1;
        high = low + 1 < size ? low + 1 : size - 1;
        t = low == high ? 1.0f : scaled - float(low);
    }

    template <typename Value, typename Get>
    Value Blend(Get&& get) const
    {
        return (get(c0, r0) * (1.0f - tu) + get(c1, r0) * tu) * (1.0f - tv) + (get(c0, r1) * (1.0f - tu) + get(c1, r1) * tu) * tv;
    }
};
}

bool TerrainGeometryMap::SetSize(uint8 size)
{
    aElements.RemoveAll();
    iSize = 0;
    // The largest size, 255, gives 65025 elements, which still fits the 16-bit count that Save
    // writes.
    const uint32 count = uint32(size) * size;
    if (aElements.AddEmpty(count) == kNotFound)
        return false;
    // A new grid starts with normals pointing straight up.
    for (Element& element : aElements)
        element.aNormal[1] = 127;
    iSize = size;
    return true;
}

void TerrainGeometryMap::SetBorderNormalsOnly(bool on) { iFlags = on ? iFlags | kFlagBorderNormalsOnly : iFlags & ~kFlagBorderNormalsOnly; }

void TerrainGeometryMap::SetHeight(uint32 column, uint32 row, float height)
{
    if (column < iSize && row < iSize)
        aElements[column + uint32(iSize) * row].fHeight = height;
}

void TerrainGeometryMap::SetNormal(uint32 column, uint32 row, const Vector3& normal)
{
    if (column >= iSize || row >= iSize)
        return;
    int8* stored = aElements[column + uint32(iSize) * row].aNormal;
    stored[0] = NormalByte(normal.x);
    stored[1] = NormalByte(normal.y);
    stored[2] = NormalByte(normal.z);
}

Vector3 TerrainGeometryMap::GetStoredNormal(uint32 column, uint32 row) const
{
    const int8* stored = GetElement(column, row).aNormal;
    return Vector3(stored[0] / kNormalScale, stored[1] / kNormalScale, stored[2] / kNormalScale);
}

float TerrainGeometryMap::GetHeight(float u, float v) const
{
    if (!iSize)
        return 0.0f;
    return Bilinear(u, v, iSize).Blend<float>([&](uint32 c, uint32 r) { return GetStoredHeight(c, r); });
}

Vector3 TerrainGeometryMap::GetNormal(float u, float v) const
{
    if (!iSize)
        return Vector3(0.0f, 1.0f, 0.0f);
    // A blend of differing unit vectors is shorter than 1, so the result is normalized again.
    return Bilinear(u, v, iSize).Blend<Vector3>([&](uint32 c, uint32 r) { return GetStoredNormal(c, r); }).Normalize();
}

// Computes normals from the heights, leaving out a border of the given width: 0 covers the whole
// grid, 1 keeps the outermost vertices as they are.
void TerrainGeometryMap::ComputeNormals(uint32 first)
{
    // The eight neighbours, turning from the left one; each pair of consecutive ones spans a triangle.
    static constexpr int32 kAround[8][2] = {{-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}};
    const int32 last = int32(iSize) - 1;
    const float spacing = float(iNormalSpacing);
    for (int32 c = int32(first); c <= last - int32(first); ++c)
        for (int32 r = int32(first); r <= last - int32(first); ++r)
        {
            const float h0 = GetStoredHeight(uint32(c), uint32(r));
            Vector3 edges[8];
            bool inside[8];
            for (uint32 k = 0; k < 8; ++k)
            {
                const int32 nc = c + kAround[k][0], nr = r + kAround[k][1];
                inside[k] = nc >= 0 && nc <= last && nr >= 0 && nr <= last;
                const uint32 cc = uint32(nc < 0 ? 0 : (nc > last ? last : nc)), rr = uint32(nr < 0 ? 0 : (nr > last ? last : nr));
                edges[k] = Vector3(float(kAround[k][0]) * spacing, GetStoredHeight(cc, rr) - h0, float(kAround[k][1]) * spacing).Normalize();
            }
            Vector3 sum;
            // Triangles that reach beyond the grid are left out: an inner vertex sums 8, one on an
            // edge 4 and a corner 2. On flat ground the cross products point up in this turning
            // order, so reversing kAround would turn the normals over.
            for (uint32 k = 0; k < 8; ++k)
                if (inside[k] && inside[(k + 1) % 8])
                    sum = sum + Cross(edges[k], edges[(k + 1) % 8]);
            SetNormal(uint32(c), uint32(r), sum.Normalize());
        }
}

bool TerrainGeometryMap::Load(TerrainStreamReader& reader)
{
    uint8 derived = 0, size = 0, spacing = 0, flags = 0, extra = 0;
    float base = 0.0f;
    uint16 count = 0;
    if (!reader.Read(derived) || !reader.Read(size) || !reader.Read(spacing) || !reader.Read(flags) || !reader.Read(extra) ||
        ((flags & (kFlagHeightsAsBytes | kFlagHeightsAsWords)) && !reader.Read(base)) || !reader.Read(count))
        return false;
    // If both flags are set, bytes win, here as in the reading loop below.
    const uint32 heightSize = flags & kFlagHeightsAsBytes ? 1 : (flags & kFlagHeightsAsWords ? 2 : 4);
    aElements.RemoveAll();
    iSize = 0;
    // A grid of any other count would be read outside its elements.
    if (count != uint32(size) * size || !reader.Holds(count, heightSize) || aElements.AddEmpty(count) == kNotFound)
        return false;
    iSize = size;
    iNormalSpacing = spacing;
    iFlags = flags;
    iExtra = extra;
    bool complete = true;
    for (uint32 i = 0; complete && i < count; ++i)
    {
        Element& element = aElements[i];
        if (flags & kFlagHeightsAsBytes)
        {
            uint8 q = 0;
            complete = reader.Read(q);
            // Heights are stored as hundredths above the base: base 12 and q 250 give 14.5.
            element.fHeight = base + float(q) * 0.01f;
        }
        else if (flags & kFlagHeightsAsWords)
        {
            uint16 q = 0;
            complete = reader.Read(q);
            element.fHeight = base + float(q) * 0.01f;
        }
        else
            complete = reader.Read(element.fHeight);
        if (!CarriesNormal(i))
            continue;
        uint8 n[3] = {0, 0, 0};
        complete = complete && reader.Read(n[0]) && (derived || reader.Read(n[1])) && reader.Read(n[2]);
        element.aNormal[0] = int8(n[0]);
        element.aNormal[2] = int8(n[2]);
        // The missing y follows from the fixed length of 127: x 60 and z 40 leave 16129 - 3600 -
        // 1600 = 10929, whose root is cut to 104. Rounded bytes can make the rest negative, which
        // gives 0, and a derived y does not point down.
        const int32 rest = kUpSquared - int32(element.aNormal[0]) * element.aNormal[0] - int32(element.aNormal[2]) * element.aNormal[2];
        element.aNormal[1] = derived ? int8(rest > 0 ? int32(std::sqrt(float(rest))) : 0) : int8(n[1]);
    }
    if (!complete)
    {
        // A stream that ends early leaves an empty map rather than a partly filled one.
        aElements.RemoveAll();
        iSize = 0;
        return false;
    }
    // The inner normals depend on neighbouring heights, so they are computed after the whole grid
    // has been read.
    if (flags & kFlagBorderNormalsOnly)
        ComputeNormals(1);
    return true;
}

// Rounds the heights of the map itself, so what stays in memory matches what is saved, and returns
// their range. 1.237 becomes 1.24, while an exact half goes down: 0.125 becomes 0.12. An empty map
// gives 0 for both ends.
void TerrainGeometryMap::RoundHeights(float& minimum, float& maximum)
{
    minimum = maximum = 0.0f;
    for (uint32 i = 0; i < aElements.GetCount(); ++i)
    {
        float& h = aElements[i].fHeight;
        const float t = h * 100.0f, f = std::floor(t);
        // From 2^23 on a float is whole: dividing it back would only move a height by its last bit at
        // every save, or make it infinite where the hundredfold overflows.
        if (std::fabs(t) < kWholeFloats)
            h = (t - f > 0.5f ? f + 1.0f : f) / 100.0f;
        minimum = i == 0 || h < minimum ? h : minimum;
        maximum = i == 0 || h > maximum ? h : maximum;
    }
}

bool TerrainGeometryMap::Save(File& file)
{
    float minimum = 0.0f, maximum = 0.0f;
    RoundHeights(minimum, maximum);
    bool finite = true;
    for (const Element& element : aElements)
        finite = finite && std::isfinite(element.fHeight);
    // The range is counted in hundredths: heights from 10 to 12.5 take 250 steps and fit bytes, 10
    // to 15 take 500 and need words. More than 65534 steps, or a height that is not finite, leaves
    // both flags off and stores floats.
    const float range = (maximum - minimum) * 100.0f;
    // Only a range that words could hold is rounded: past what a long holds (or infinite) lround answers anything.
    const long steps = finite && range < float(kWordRange + 1) ? std::lround(range) : long(kWordRange) + 1;
    iFlags &= ~(kFlagHeightsAsBytes | kFlagHeightsAsWords);
    if (steps <= long(kByteRange))
        iFlags |= kFlagHeightsAsBytes;
    else if (steps <= long(kWordRange))
        iFlags |= kFlagHeightsAsWords;
    // Load reads the leading 1 as its derived setting, which tells it that normals come as x and z
    // without y. The order of these fields must match the order of the reads there.
    file << uint8(1) << iSize << iNormalSpacing << iFlags << iExtra;
    if (iFlags & (kFlagHeightsAsBytes | kFlagHeightsAsWords))
        file << minimum;
    file << uint16(aElements.GetCount());
    for (uint32 i = 0; i < aElements.GetCount(); ++i)
    {
        const Element& element = aElements[i];
        // Steps to the nearest hundredth: truncating would lose one at every save.
        const long q = std::lround((element.fHeight - minimum) * 100.0f);
        if (iFlags & kFlagHeightsAsBytes)
            file << uint8(q);
        else if (iFlags & kFlagHeightsAsWords)
            file << uint16(q);
        else
            file << element.fHeight;
        if (CarriesNormal(i))
            file << uint8(element.aNormal[0]) << uint8(element.aNormal[2]);
    }
    return true;
}
}
