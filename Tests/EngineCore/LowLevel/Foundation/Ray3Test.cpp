/*
 * Checks a ray, given by its start and end points, against a plane, a sphere and a box. The
 * distances are squared and measured from the start, so a hit 5 units away reads 25. Tables of
 * cases run through one helper, which checks the distance on misses too, because what a miss
 * leaves there differs by shape and by reason. A ray that points at the shape but ends too early
 * reports a miss and still writes the distance.
 */
#include "EngineCore/LowLevel/Foundation/Ray3.h"

#include "EngineCore/LowLevel/Foundation/Box.h"
#include "EngineCore/LowLevel/Foundation/Plane.h"
#include "EngineCore/LowLevel/Foundation/Sphere.h"

#include "Tests/Support/GeometryTestSupport.h"

#include <cfloat>

namespace Quorin::EngineCore
{
namespace
{
// Left in `distance` when a test does not write it.
constexpr float kUntouched = -123.0f;

// On a miss, fDistance is what the call must leave behind: the untouched marker, FLT_MAX, or the
// squared distance to a hit beyond the end.
struct RayCase
{
    const char* sName;
    Ray3 oRay;
    bool bHit;
    float fDistance;
};

// The callable takes a ray and a distance reference and returns whether it hit, so one loop serves
// the three shapes.
template <typename Intersect>
void CheckCases(const RayCase* cases, size_t count, Intersect intersect)
{
    for (size_t i = 0; i < count; ++i)
    {
        const RayCase& c = cases[i];
        SCOPED_TRACE(c.sName);
        // Set again for each case, so a value written by an earlier one cannot pass for a result.
        float distance = kUntouched;
        EXPECT_EQ(intersect(c.oRay, distance), c.bHit);
        // The tolerance is absolute for small values and relative above 1; the same formula copes
        // with FLT_MAX.
        EXPECT_NEAR(distance, c.fDistance, 1e-4f * std::fmax(1.0f, std::fabs(c.fDistance)));
    }
}

TEST(Ray3Test, IntersectPlane)
{
    const Plane ground(0, 0, 1, 0);
    // The slanted ray meets z = 0 halfway, at (3, 0, 0), which is 5 from its start. The ray from z
    // = 5 to z = 3 stops short but still yields 25, the squared distance to the plane.
    const RayCase cases[] = {
        {"down onto the front face", {Vector3(0, 0, 5), Vector3(0, 0, -5)}, true, 25},
        {"start on the plane", {Vector3(1, 2, 0), Vector3(1, 2, -1)}, true, 0},
        {"end on the plane", {Vector3(0, 0, 3), Vector3(4, 0, 0)}, true, 25},
        {"slanted", {Vector3(0, 0, 4), Vector3(6, 0, -4)}, true, 25},
        {"parallel", {Vector3(0, 0, 1), Vector3(5, 0, 1)}, false, kUntouched},
        {"plane behind the start", {Vector3(0, 0, -1), Vector3(0, 0, -5)}, false, kUntouched},
        {"ends before the plane", {Vector3(0, 0, 5), Vector3(0, 0, 3)}, false, 25},
        {"zero length", {Vector3(0, 0, 5), Vector3(0, 0, 5)}, false, kUntouched},
    };
    CheckCases(cases, std::size(cases), [&](const Ray3& ray, float& distance) { return ray.IntersectPlane(ground, distance, true); });

    // Moving the way the normal points meets the back face: refused only when asked for the front.
    const Ray3 up(Vector3(0, 0, -5), Vector3(0, 0, 5));
    float distance = kUntouched;
    EXPECT_FALSE(up.IntersectPlane(ground, distance, true));
    EXPECT_EQ(distance, kUntouched);
    EXPECT_TRUE(up.IntersectPlane(ground, distance, false));
    EXPECT_FLOAT_EQ(distance, 25);

    // A normal of length 2 still gives the true distance: z = 2 lies 3 below the start.
    EXPECT_TRUE(Ray3(Vector3(0, 0, 5), Vector3(0, 0, 0)).IntersectPlane(Plane(0, 0, 2, -4), distance, true));
    EXPECT_FLOAT_EQ(distance, 9);
}

TEST(Ray3Test, IntersectSphere)
{
    const Sphere unit(Vector3(0, 0, 0), 1);
    // Unlike the plane and the box, the sphere writes FLT_MAX when the ray does not meet it at
    // all. Touching it at a single point, as "grazes" does, counts as a miss. Off centre at y =
    // 0.6 the surface lies at x = -0.8, so the distance from -5 is 4.2. A start inside gives 0.
    const RayCase cases[] = {
        {"start inside", {Vector3(0.5f, 0, 0), Vector3(5, 0, 0)}, true, 0},
        {"through the middle", {Vector3(-5, 0, 0), Vector3(5, 0, 0)}, true, 16},
        {"off centre", {Vector3(-5, 0.6f, 0), Vector3(5, 0.6f, 0)}, true, 4.2f * 4.2f},
        {"start on the surface going in", {Vector3(1, 0, 0), Vector3(-5, 0, 0)}, true, 0},
        {"end on the surface", {Vector3(-5, 0, 0), Vector3(-1, 0, 0)}, true, 16},
        {"sphere behind the start", {Vector3(5, 0, 0), Vector3(10, 0, 0)}, false, FLT_MAX},
        {"too short", {Vector3(-5, 0, 0), Vector3(-3, 0, 0)}, false, 16},
        {"passes beside", {Vector3(-5, 2, 0), Vector3(5, 2, 0)}, false, FLT_MAX},
        {"grazes", {Vector3(-5, 1, 0), Vector3(5, 1, 0)}, false, FLT_MAX},
        {"zero length outside", {Vector3(3, 0, 0), Vector3(3, 0, 0)}, false, FLT_MAX},
    };
    CheckCases(cases, std::size(cases), [&](const Ray3& ray, float& distance) { return ray.IntersectSphere(unit, distance); });

    const Sphere moved(Vector3(10, 10, 0), 2);
    float distance = kUntouched;
    EXPECT_TRUE(Ray3(Vector3(0, 10, 0), Vector3(20, 10, 0)).IntersectSphere(moved, distance));
    // The ray enters at x = 8, two short of the centre, and 8 squared is 64.
    EXPECT_FLOAT_EQ(distance, 64);
}

TEST(Ray3Test, IntersectBox)
{
    const Box cube(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    // The diagonal ray reaches the corner after one unit along each axis, hence 3. A ray of zero
    // length misses even from inside the cube, while a longer one from inside hits at 0. "Misses
    // past an edge" overlaps the cube's range on every axis, yet at x = 1 it is still at y = 1.25,
    // so comparing ranges alone would wrongly report a hit.
    const RayCase cases[] = {
        {"along x", {Vector3(-5, 0, 0), Vector3(5, 0, 0)}, true, 16},
        {"against x", {Vector3(5, 0.5f, 0.5f), Vector3(-5, 0.5f, 0.5f)}, true, 16},
        {"diagonal to the corner", {Vector3(-2, -2, -2), Vector3(2, 2, 2)}, true, 3},
        {"start inside", {Vector3(0, 0, 0), Vector3(5, 0, 0)}, true, 0},
        {"end on the face", {Vector3(0, 0, -4), Vector3(0, 0, -1)}, true, 9},
        {"zero length inside", {Vector3(0.5f, 0, 0), Vector3(0.5f, 0, 0)}, false, kUntouched},
        {"zero length outside", {Vector3(3, 0, 0), Vector3(3, 0, 0)}, false, kUntouched},
        {"pointing away", {Vector3(5, 0, 0), Vector3(10, 0, 0)}, false, kUntouched},
        {"too short", {Vector3(-5, 0, 0), Vector3(-3, 0, 0)}, false, 16},
        {"passes beside", {Vector3(-5, 2, 0), Vector3(5, 2, 0)}, false, kUntouched},
        {"misses past an edge", {Vector3(-1, 3, 0), Vector3(3, -0.5f, 0)}, false, kUntouched},
    };
    CheckCases(cases, std::size(cases), [&](const Ray3& ray, float& distance) { return ray.IntersectBox(cube, distance); });

    // Each box needs its own call, so the table pairs it with a single case; the name sits outside
    // and the inner one stays empty. Both boxes from x = 2 to x = 4 must give 4, whichever corner
    // comes first.
    const struct
    {
        const char* sName;
        Box oBox;
        RayCase oCase;
    } boxes[] = {
        {"away from the origin", Box(Vector3(2, -1, -1), Vector3(4, 1, 1)), {"", {Vector3(0, 0, 0), Vector3(10, 0, 0)}, true, 4}},
        {"ends given in reverse", Box(Vector3(4, 1, 1), Vector3(2, -1, -1)), {"", {Vector3(0, 0, 0), Vector3(10, 0, 0)}, true, 4}},
        // A flat box keeps a half extent of 1e-6, so it can still be hit.
        {"flat", Box(Vector3(-1, -1, 0), Vector3(1, 1, 0)), {"", {Vector3(0, 0, -1), Vector3(0, 0, 1)}, true, 1}},
    };
    for (const auto& b : boxes)
    {
        SCOPED_TRACE(b.sName);
        CheckCases(&b.oCase, 1, [&](const Ray3& ray, float& distance) { return ray.IntersectBox(b.oBox, distance); });
    }
}
}
}
