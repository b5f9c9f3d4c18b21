/*
 * Gives scripts the curves of a shape: adding and removing them, editing their points, colouring
 * both ends and sampling along them. A curve or point is named by its index and looked up again in
 * each call, and an index with no curve makes an edit do nothing and a reading answer zeros. Point
 * edits also invalidate the owner's bounding volumes, while colour edits rewrite part of a packed
 * word and leave the volumes alone. AddCurve takes an object instead of a shape, because it may
 * have to create the shape attributes first.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Shape_Functions.h"

#include "EngineCore/LowLevel/Graphics/GFXCurve.h"

namespace Quorin::EngineCore::ShapePackage
{
namespace
{
// The curve at an index of the shape's list; none past its end.
GFXCurve* Curve(const Shape& shape, uint32 index) { return shape->GetCurve(index); }

// Functions that remove or evaluate need a shape that ever had a curve.
GFXCurve* EverCurve(const Shape& shape, uint32 index)
{
    return (shape->GetFlags() & ObjectShapeAttributes::kFlagCurves) ? Curve(shape, index) : nullptr;
}

// The box of the points changed: the object's follows.
void PointsChanged(const Shape& shape)
{
    // A shape can be without an owner, and then there are no volumes to refresh.
    if (Object* owner = shape->GetOwner())
        owner->InvalidateBoundingVolumesInternal(true, false);
}

// Packing with opacity 0 leaves the low byte clear for the old one: a word ending in 0x80 still
// ends in 0x80 after its colour changes.
uint32 WithColor(uint32 word, float red, float green, float blue) { return Conventions::PackColor(red, green, blue, 0.0f) | (word & 0xFF); }
// The counterpart of WithColor: 0x11223380 with an opacity byte of 0xFF becomes 0x112233FF, its
// colour bytes untouched.
uint32 WithOpacity(uint32 word, float opacity) { return (word & ~0xFFu) | Conventions::ColorByte(opacity); }

Vector ColorOf(uint32 word)
{
    const auto [red, green, blue, opacity] = Conventions::UnpackColor(word);
    return {red, green, blue};
}
}

bool AddCurve(ObjectHandle object, uint32 type)
{
    // An object without shape attributes gets them here. They are fetched afterwards rather than
    // assumed, so a failed creation ends in false below.
    if (!object->GetShapeAttributes())
        object->CreateAttributes(Object::kTypeShape, true);
    ObjectShapeAttributes* shape = object->GetShapeAttributes();
    GFXCurve* curve = shape ? shape->AddCurve() : nullptr;
    if (!curve)
        return false;
    curve->SetType(uint8(type));
    return true;
}

void RemoveCurve(Shape shape, uint32 curve)
{
    if (EverCurve(shape, curve))
        shape->RemoveCurve(curve);
}

uint32 GetCurveCount(Shape shape) { return shape->GetCurveCount(); }

void AddCurvePoint(Shape shape, uint32 curve, float x, float y, float z)
{
    if (GFXCurve* found = Curve(shape, curve))
    {
        found->AddPoint(Vector3(x, y, z));
        PointsChanged(shape);
    }
}

void RemoveCurvePoint(Shape shape, uint32 curve, uint32 point)
{
    if (GFXCurve* found = EverCurve(shape, curve))
    {
        found->RemovePoint(point);
        PointsChanged(shape);
    }
}

uint32 GetCurvePointCount(Shape shape, uint32 curve)
{
    const GFXCurve* found = Curve(shape, curve);
    return found ? found->GetPointCount() : 0;
}

Vector GetCurvePoint(Shape shape, uint32 curve, uint32 point)
{
    const GFXCurve* found = Curve(shape, curve);
    // A missing curve or point answers 0, 0, 0, the same as a point at the origin;
    // GetCurvePointCount tells the two apart.
    if (!found || point >= found->GetPointCount())
        return {};
    const Vector3& position = found->GetPoint(point).vPosition;
    return {position.x, position.y, position.z};
}

void SetCurvePoint(Shape shape, uint32 curve, uint32 point, float x, float y, float z)
{
    GFXCurve* found = Curve(shape, curve);
    // Leaving here also skips PointsChanged, so a bad index does not invalidate the owner's
    // volumes for nothing.
    if (!found || point >= found->GetPointCount())
        return;
    found->SetPoint(point, Vector3(x, y, z));
    PointsChanged(shape);
}

void SetCurveStartColor(Shape shape, uint32 curve, float red, float green, float blue)
{
    if (GFXCurve* found = Curve(shape, curve))
        found->SetStartColor(WithColor(found->GetStartColor(), red, green, blue));
}

void SetCurveEndColor(Shape shape, uint32 curve, float red, float green, float blue)
{
    if (GFXCurve* found = Curve(shape, curve))
        found->SetEndColor(WithColor(found->GetEndColor(), red, green, blue));
}

void SetCurveStartOpacity(Shape shape, uint32 curve, float opacity)
{
    if (GFXCurve* found = Curve(shape, curve))
        found->SetStartColor(WithOpacity(found->GetStartColor(), opacity));
}

void SetCurveEndOpacity(Shape shape, uint32 curve, float opacity)
{
    if (GFXCurve* found = Curve(shape, curve))
        found->SetEndColor(WithOpacity(found->GetEndColor(), opacity));
}

// Opacity is dropped by ColorOf. A script can still read it as the last value of EvaluateCurve, at
// factor 0 for the start and 1 for the end.
Vector GetCurveStartColor(Shape shape, uint32 curve)
{
    const GFXCurve* found = Curve(shape, curve);
    return found ? ColorOf(found->GetStartColor()) : Vector{};
}

Vector GetCurveEndColor(Shape shape, uint32 curve)
{
    const GFXCurve* found = Curve(shape, curve);
    return found ? ColorOf(found->GetEndColor()) : Vector{};
}

// The position spaced by length, the colour blended by the factor itself.
std::tuple<float, float, float, float, float, float, float> EvaluateCurve(Shape shape, uint32 curve, float factor)
{
    GFXCurve* found = EverCurve(shape, curve);
    if (!found)
        return {};
    // Written as a negated comparison so that NaN also lands on 0: -0.5 gives 0, 2 gives 1, NaN
    // gives 0.
    const float t = !(factor > 0.0f) ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    Vector3 position;
    found->Evaluate(position, t, true);
    const auto [r0, g0, b0, a0] = Conventions::UnpackColor(found->GetStartColor());
    const auto [r1, g1, b1, a1] = Conventions::UnpackColor(found->GetEndColor());
    // Each channel runs linearly between the end colours: red from 0.2 to 1.0 at t 0.25 is 0.2 +
    // 0.8 * 0.25 = 0.4.
    return {position.x, position.y, position.z, r0 + (r1 - r0) * t, g0 + (g1 - g0) * t, b0 + (b1 - b0) * t, a0 + (a1 - a0) * t};
}

float GetCurveLength(Shape shape, uint32 curve)
{
    GFXCurve* found = Curve(shape, curve);
    return found ? found->GetLength() : 0.0f;
}
}
