/*
 * Evaluates a curve through or near its control points and measures its length. Edits to the
 * points keep the bounding box current and clear the flag of the length table, which the next
 * length query rebuilds. Evaluate turns its argument into a curve parameter whose whole part picks
 * a segment, either by plain scaling or by searching the table, and EvaluateAt blends the points
 * around it. The table is itself filled through Evaluate by parameter, so that path must never ask
 * for lengths.
 */
#include "EngineCore/LowLevel/Graphics/Curve3.h"

#include <algorithm>

namespace Quorin::EngineCore
{
namespace
{
// Stretches of length below this are not divided by.
constexpr float kTiny = 1e-6f;

float Clamp01(float value) { return value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value); }

// The cubic a + u b + u^2 c + u^3 d of the four control points, by its coefficients' weights.
Vector3 Cubic(float u, const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) { return a + u * b + (u * u) * c + (u * u * u) * d; }

// The index of the last of `count` increasing values that is not above `value` (0 when none is).
template <typename Get>
uint32 FindLastNotAbove(uint32 count, float value, Get&& get)
{
    // The answer stays in [low, high). For values 0, 2, 5, 9 and a search for 5, low goes to 2,
    // high to 3, and 2 is returned; among equal values the last one wins.
    uint32 low = 0, high = count;
    while (high - low > 1)
    {
        const uint32 middle = (low + high) / 2;
        if (get(middle) <= value)
            low = middle;
        else
            high = middle;
    }
    return low;
}
}

bool Curve3::AddPoint(const Vector3& position)
{
    Point point;
    point.vPosition = position;
    if (aPoints.Add(point) == kNotFound)
        return false;
    // The first point replaces the box, since merging with the initial zero box would pull the
    // origin in.
    if (aPoints.GetCount() == 1)
        vMin = vMax = position;
    else
    {
        vMin = Vector3(std::min(vMin.x, position.x), std::min(vMin.y, position.y), std::min(vMin.z, position.z));
        vMax = Vector3(std::max(vMax.x, position.x), std::max(vMax.y, position.y), std::max(vMax.z, position.z));
    }
    // One more point changes the scaling from `t` to segments as well as the total length.
    iFlags &= uint8(~kFlagLengthsValid);
    return true;
}

void Curve3::SetPoint(uint32 index, const Vector3& position)
{
    if (index >= aPoints.GetCount())
        return;
    aPoints[index].vPosition = position;
    // The old position may have held a side of the box, which can then shrink, so merging the new
    // one is not enough.
    ComputeBoundingBox();
    iFlags &= uint8(~kFlagLengthsValid);
}

void Curve3::RemovePoint(uint32 index)
{
    aPoints.RemoveAt(index);
    ComputeBoundingBox();
    iFlags &= uint8(~kFlagLengthsValid);
}

void Curve3::ComputeBoundingBox()
{
    vMin = vMax = aPoints.GetCount() ? aPoints[0].vPosition : Vector3();
    for (const Point& point : aPoints)
    {
        const Vector3& p = point.vPosition;
        vMin = Vector3(std::min(vMin.x, p.x), std::min(vMin.y, p.y), std::min(vMin.z, p.z));
        vMax = Vector3(std::max(vMax.x, p.x), std::max(vMax.y, p.y), std::max(vMax.z, p.z));
    }
}

float Curve3::GetLength()
{
    if (aPoints.GetCount() < 2)
        return 0.0f;
    if (!IsLengthTableValid())
        ComputeLengths();
    return aPoints.GetLast().fLength;
}

void Curve3::ComputeLengths()
{
    const uint32 n = aPoints.GetCount();
    iFlags |= kFlagLengthsValid;
    if (n < 2)
        return;
    aPoints[0].fLength = 0.0f;
    // Leftover samples would push the count past 31, and FindParameterByLength would then ignore
    // them.
    for (Point& point : aPoints)
        point.aSamples.RemoveAll(false);
    for (uint32 k = 1; k < n; ++k)
    {
        Point& start = aPoints[k - 1];
        if (iType == kTypeLinear)
        {
            aPoints[k].fLength = start.fLength + (aPoints[k].vPosition - start.vPosition).GetLength();
            continue;
        }
        // Without room for the samples the segment is walked by its parameter alone.
        const bool sampled = start.aSamples.Reserve(kSamplesPerSegment);
        Vector3 previous, current;
        Evaluate(previous, float(k - 1) / float(n - 1), false);
        float sum = 0.0f;
        for (uint32 s = 1; s <= kSamplesPerSegment; ++s)
        {
            // With 4 points, k 2 and s 31 this asks for (1 + 1) / 3, which Evaluate scales by 3 to
            // parameter 2, the end of the segment.
            Evaluate(current, (float(k - 1) + float(s) / float(kSamplesPerSegment)) / float(n - 1), false);
            sum += (current - previous).GetLength();
            previous = current;
            if (sampled)
                start.aSamples.Add(start.fLength + sum);
        }
        // Equals the segment's last sample and is the base that the next segment adds to.
        aPoints[k].fLength = start.fLength + sum;
    }
}

void Curve3::Evaluate(Vector3& out, float t, bool byLength)
{
    const uint32 n = aPoints.GetCount();
    if (n < 2)
    {
        out = n ? aPoints[0].vPosition : Vector3();
        return;
    }
    t = Clamp01(t);
    // Two points make a straight line for every type, where equal steps of `t` are already equal
    // lengths, so no table is needed.
    if (n == 2)
    {
        out = aPoints[0].vPosition + t * (aPoints[1].vPosition - aPoints[0].vPosition);
        return;
    }
    out = EvaluateAt(byLength ? FindParameterByLength(t) : t * float(n - 1));
}

Vector3 Curve3::EvaluateAt(float f) const
{
    const uint32 last = aPoints.GetCount() - 1;
    const uint32 i = std::min(uint32(f), last);
    const float u = Clamp01(f - float(i));
    const uint32 j = std::min(i + 1, last);
    const auto P = [this](uint32 index) -> const Vector3& { return aPoints[index].vPosition; };
    // The end of the last segment is the last point whatever the type: the segment that would start
    // there has no second point to blend towards.
    if (i == j)
        return P(i);
    switch (iType)
    {
    case kTypeLinear: return P(i) + u * (P(j) - P(i));
    case kTypeBSpline:
    {
        const Vector3 &r1 = P(i), &r2 = P(j);
        // A missing neighbour is mirrored through the end point. At u 0 the sum is then (2·r1 -
        // r2) + 4·r1 + r2 = 6·r1, so the curve starts exactly on the first point; the far end
        // works alike.
        const Vector3 r0 = i == 0 ? 2.0f * r1 - r2 : P(i - 1);
        const Vector3 r3 = j + 1 <= last ? P(j + 1) : 2.0f * r2 - r1;
        const Vector3 sum = Cubic(u, r0 + 4.0f * r1 + r2, 3.0f * r2 - 3.0f * r0, 3.0f * r0 - 6.0f * r1 + 3.0f * r2, r3 + 3.0f * r1 - r0 - 3.0f * r2);
        return sum * (1.0f / 6.0f);
    }
    case kTypeBezier:
    {
        // Pieces of three intervals; the last may be shorter.
        const uint32 e = i / 3 * 3;
        // With 6 points and f 4.5 the piece starts at 3, spans 2 intervals, and v is 1.5 / 2 =
        // 0.75.
        const uint32 span = std::min(3u, last - e);
        const float v = span ? Clamp01((f - float(e)) / float(span)) : 0.0f;
        const Vector3& q0 = P(e);
        // A short last piece repeats its final point, so it still ends there at v 1.
        const Vector3& q1 = e + 1 <= last ? P(e + 1) : q0;
        const Vector3& q2 = e + 2 <= last ? P(e + 2) : q1;
        const Vector3& q3 = e + 3 <= last ? P(e + 3) : q2;
        return Cubic(v, q0, 3.0f * q1 - 3.0f * q0, 3.0f * q0 - 6.0f * q1 + 3.0f * q2, q3 + 3.0f * q1 - q0 - 3.0f * q2);
    }
    case kTypeCatmullRom:
    {
        const Vector3 &r1 = P(i), &r2 = P(j);
        // End points stand in for their missing neighbours. The curve passes through r1 at u 0 and
        // r2 at u 1.
        const Vector3& r0 = i == 0 ? r1 : P(i - 1);
        const Vector3& r3 = j == last ? r2 : P(j + 1);
        return 0.5f * Cubic(u, 2.0f * r1, r2 - r0, 2.0f * r0 - 5.0f * r1 + 4.0f * r2 - r3, 3.0f * r1 - r0 - 3.0f * r2 + r3);
    }
    default: return P(i);
    }
}

float Curve3::FindParameterByLength(float t)
{
    if (!IsLengthTableValid())
        ComputeLengths();
    const uint32 n = aPoints.GetCount();
    const float d = t * aPoints[n - 1].fLength;
    const uint32 k = FindLastNotAbove(n, d, [this](uint32 index) { return aPoints[index].fLength; });
    // Reached at the full length; it also keeps the read of point k + 1 inside the list.
    if (k == n - 1)
        return float(n - 1);
    const float from = aPoints[k].fLength, to = aPoints[k + 1].fLength;
    const Array<float, kMemoryTagMeshes>& samples = aPoints[k].aSamples;
    // Without a full set of samples the distance is spread evenly over the parameter: from 2, to 6
    // and d 3 give k + 0.25.
    if (iType == kTypeLinear || samples.GetCount() != kSamplesPerSegment)
    {
        const float span = to - from;
        return float(k) + (span < kTiny && span > -kTiny ? 0.0f : (d - from) / span);
    }
    // The segment's 32 distances: its start, then its samples.
    const auto distance = [&](uint32 s) { return s == 0 ? from : samples[s - 1]; };
    const uint32 s = FindLastNotAbove(kSamplesPerSegment + 1, d, distance);
    if (s == kSamplesPerSegment)
        return float(k + 1);
    const float gap = distance(s + 1) - distance(s);
    const float fraction = gap < kTiny && gap > -kTiny ? 0.0f : (d - distance(s)) / gap;
    // For k 2, s 10 and fraction 0.5 this is 2 + 10.5 / 31, about 2.34.
    return float(k) + (float(s) + fraction) / float(kSamplesPerSegment);
}
}
