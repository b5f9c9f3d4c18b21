#pragma once

#include "EngineCore/LowLevel/Foundation/Array.h"
#include "EngineCore/LowLevel/Foundation/Vector3.h"

namespace Quorin::EngineCore
{
// A 3D curve through control points, evaluated at a parameter from 0 to 1 by one of four
// interpolations, or at nearly constant speed along its length through a table of arc lengths that
// is rebuilt lazily after the points change. The bounding box of the control points is always current.
class Curve3
{
public:
    enum Type : uint8
    {
        kTypeLinear = 0,
        kTypeBSpline = 1,
        kTypeBezier = 2,
        kTypeCatmullRom = 3
    };
    // Chords measured per segment for the length table.
    static constexpr uint32 kSamplesPerSegment = 31;

    struct Point
    {
        Vector3 vPosition;
        // The curve length from the first point to this one.
        float fLength = 0.0f;
        // For the segment that starts here: the length from the first point at each of the segment's
        // sub-parameters 1/31 to 31/31 (empty for linear curves and the last point).
        Array<float, kMemoryTagMeshes> aSamples;
    };

    [[nodiscard]] uint8 GetType() const { return iType; }
    // The length table keeps its state: the type is set before the points come.
    void SetType(uint8 type) { iType = type; }

    [[nodiscard]] uint32 GetPointCount() const { return aPoints.GetCount(); }
    [[nodiscard]] const Point& GetPoint(uint32 index) const { return aPoints[index]; }
    // False, with nothing changed, when the list cannot grow.
    bool AddPoint(const Vector3& position);
    // An index at or past the count changes nothing.
    void SetPoint(uint32 index, const Vector3& position);
    // The box is recomputed whatever the index.
    void RemovePoint(uint32 index);
    void ComputeBoundingBox();
    [[nodiscard]] const Vector3& GetBoundingBoxMin() const { return vMin; }
    [[nodiscard]] const Vector3& GetBoundingBoxMax() const { return vMax; }

    // 0 with fewer than two points.
    [[nodiscard]] float GetLength();
    void ComputeLengths();
    [[nodiscard]] bool IsLengthTableValid() const { return (iFlags & kFlagLengthsValid) != 0; }
    // The position at `t` (clamped to 0..1); with `byLength`, at the fraction `t` of the length.
    void Evaluate(Vector3& out, float t, bool byLength);

private:
    static constexpr uint8 kFlagLengthsValid = 0x1;

    // The position at curve parameter `f` in 0..n-1 (n at least 3).
    [[nodiscard]] Vector3 EvaluateAt(float f) const;
    // The curve parameter that lies at the fraction `t` of the length.
    [[nodiscard]] float FindParameterByLength(float t);

    uint8 iType = kTypeLinear;
    uint8 iFlags = 0;
    Vector3 vMin;
    Vector3 vMax;
    Array<Point, kMemoryTagMeshes> aPoints;
};
}
