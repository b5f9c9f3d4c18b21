/*
 * Pins the four corners that GFXParticleQuads computes for a particle. Each case builds a quads
 * object from the camera axes and its mode settings, hands it one particle at the origin with size
 * 1, and compares the result with corners written out by hand. As the position is zero, the
 * expected corners are just sums of the two quad axes, in the order -X-Y, +X-Y, +X+Y, -X+Y.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXParticleQuads.h"

#include <gtest/gtest.h>

namespace Quorin::EngineCore
{
namespace
{
const Vector3 kCamera[3] = {Vector3(1.0f, 0.0f, 0.0f), Vector3(0.0f, 1.0f, 0.0f), Vector3(0.0f, 0.0f, 1.0f)};

GFXParticle At(const Vector3& position, float size)
{
    GFXParticle p{};
    p.vPosition = position;
    p.fSize = size;
    return p;
}

void ExpectCorners(const GFXParticleQuads& quads, const GFXParticle& p, const Vector3 (&expected)[4])
{
    Vector3 corners[4];
    quads.GetCorners(p, corners);
    for (uint32 c = 0; c < 4; ++c)
    {
        SCOPED_TRACE(testing::Message() << "corner " << c);
        EXPECT_NEAR(corners[c].x, expected[c].x, 1e-5f);
        EXPECT_NEAR(corners[c].y, expected[c].y, 1e-5f);
        EXPECT_NEAR(corners[c].z, expected[c].z, 1e-5f);
    }
}

TEST(GFXParticleQuadsTest, CornersFollowTheModeAxesAndAspect)
{
    const Matrix44 identity;
    const Vector3 up(0.0f, 1.0f, 0.0f);
    struct Case
    {
        const char* pName;
        float fAspect;
        bool bRotating;
        bool bVelocity;
        // A full turn is 65536, so 16384 is 90 degrees: the corner (-1, -1) goes to (1, -1).
        uint16 iRotation;
        Vector3 vVelocity;
        Vector3 aCorners[4];
    };
    // With the velocity (0, 2, 0) the quad's X becomes (0, 2, 0) and its Y (-1, 0, 0), so the
    // first corner, -X-Y, is (1, -2, 0). At speed 20 the length is held at 8, the last constructor
    // argument.
    const Case cases[] = {
        {"camera-facing", 1.0f, false, false, 0, Vector3(), {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}}},
        {"aspect 2 halves the height", 2.0f, false, false, 0, Vector3(), {{-1, -0.5f, 0}, {1, -0.5f, 0}, {1, 0.5f, 0}, {-1, 0.5f, 0}}},
        {"aspect 0.5 halves the width", 0.5f, false, false, 0, Vector3(), {{-0.5f, -1, 0}, {0.5f, -1, 0}, {0.5f, 1, 0}, {-0.5f, 1, 0}}},
        {"a quarter turn", 1.0f, true, false, 16384, Vector3(), {{1, -1, 0}, {1, 1, 0}, {-1, 1, 0}, {-1, -1, 0}}},
        {"along the velocity, stretched by the speed", 1.0f, false, true, 0, Vector3(0, 2, 0), {{1, -2, 0}, {1, 2, 0}, {-1, 2, 0}, {-1, -2, 0}}},
        {"the stretch stops at its maximum", 1.0f, false, true, 0, Vector3(0, 20, 0), {{1, -8, 0}, {1, 8, 0}, {-1, 8, 0}, {-1, -8, 0}}},
        {"no velocity, no quad", 1.0f, false, true, 0, Vector3(), {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        const GFXParticleQuads quads(kCamera, false, up, false, identity, c.fAspect, c.bRotating, c.bVelocity, true, 8.0f);
        GFXParticle p = At(Vector3(), 1.0f);
        p.iRotation = c.iRotation;
        p.vVelocity = c.vVelocity;
        ExpectCorners(quads, p, c.aCorners);
    }
}

TEST(GFXParticleQuadsTest, AFixedAxisChoosesThePlaneOfTheQuads)
{
    const Matrix44 identity;
    const GFXParticle p = At(Vector3(), 1.0f);
    // Vertical (and nearly so): flat in the horizontal plane, X = (0, 0, 1), Y = (1, 0, 0).
    for (const Vector3& axis : {Vector3(0.0f, 1.0f, 0.0f), Vector3(0.1f, 0.995f, 0.0f)})
    {
        // The nearly vertical axis must give the same flat quad: tilting by it would move corners
        // by about 0.1, far outside the tolerance of 1e-5.
        const GFXParticleQuads quads(kCamera, true, axis, false, identity, 1.0f, false, false, false, 8.0f);
        ExpectCorners(quads, p, {{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
    }
    // Along x: X = (0, 0, -1), Y = (0, 1, 0).
    const GFXParticleQuads quads(kCamera, true, Vector3(1.0f, 0.0f, 0.0f), false, identity, 1.0f, false, false, false, 8.0f);
    ExpectCorners(quads, p, {{0, -1, 1}, {0, -1, -1}, {0, 1, -1}, {0, 1, 1}});
    // Local systems turn the axes into the emitter's space: a model scaled by 2 has an inverse of 0.5.
    Matrix44 inverse;
    inverse.m[0] = inverse.m[5] = inverse.m[10] = 0.5f;
    const GFXParticleQuads local(kCamera, false, Vector3(), true, inverse, 1.0f, false, false, false, 8.0f);
    // Corners at 0.5 in the emitter's space come back to 1 in the world through the model's scale
    // of 2.
    ExpectCorners(local, p, {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}});
}
}
}
