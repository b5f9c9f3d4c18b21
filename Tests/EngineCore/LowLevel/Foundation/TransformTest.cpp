/*
 * Exercises Transform as a node in a tree: setters, conversions between local, parent and global
 * space, inheritance options, reparenting and destruction. Many tests ask the same question twice,
 * on a dirty node and after ComputeGlobalMatrix, because both states must agree. Vectors are rows,
 * so in q * start the left rotation acts first and a parent's rotation stands on the right. A
 * change marks the node and its descendants dirty, and a refresh climbs to the ancestors. Place
 * and SetOptions build the scenes; ToGlobal, ToLocal and Children read the outcome.
 */
#include "EngineCore/LowLevel/Foundation/Transform.h"

#include "Tests/Support/GeometryTestSupport.h"

#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace GeometryTest;

const Vector3 kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);
// Turns x to -y.
const Quaternion kTurnZ = AxisAngle(kZ, kPi / 2);

// Sets translation, rotation and scale in parent space and leaves parent, options and shear as
// they are. It does not refresh, so a test that needs cached matrices must call
// ComputeGlobalMatrix itself.
void Place(Transform& transform, const Vector3& translation, const Quaternion& rotation = Quaternion(), const Vector3& scale = Vector3(1, 1, 1))
{
    transform.SetTranslation(translation, kParentSpace);
    transform.SetRotation(rotation, kParentSpace);
    transform.SetScale(scale);
}

// Moves from all options on to `options`, clearing in the order the rules allow.
void SetOptions(Transform& transform, uint32 options)
{
    for (uint32 option : {2u, 1u, 0u, 3u, 4u})
    {
        // Option n is flag bit 0x10000 << n, so option 2 is tested with 0x40000.
        if (!(options & (0x10000u << option)))
        {
            // A failed ASSERT leaves only this helper; the calling test runs on with whatever
            // options are set by then.
            ASSERT_TRUE(transform.SetOption(option, false)) << "option " << option;
        }
    }
}

// Takes v by value because LocalToGlobal changes its argument in place. With translation false, v
// is treated as a direction instead of a point, while the other steps stay on.
Vector3 ToGlobal(const Transform& transform, Vector3 v, bool translation = true)
{
    transform.LocalToGlobal(v, translation, true, true, true);
    return v;
}

// Undoes ToGlobal, provided both calls get the same translation argument.
Vector3 ToLocal(const Transform& transform, Vector3 v, bool translation = true)
{
    transform.GlobalToLocal(v, translation, true, true, true);
    return v;
}

constexpr uint32 kAll = Transform::kFlagAllOptions;
constexpr uint32 kT = Transform::kFlagInheritsParentTranslation;
constexpr uint32 kR = Transform::kFlagInheritsParentRotation;
constexpr uint32 kS = Transform::kFlagInheritsParentScale;
constexpr uint32 kTR = Transform::kFlagTranslationAffectedByParentRotation;
constexpr uint32 kTS = Transform::kFlagTranslationAffectedByParentScale;

// A new transform has to be refreshed once before its cached matrices are read. The tolerance of 0
// demands exact identities, for the inverse as well.
TEST(TransformTest, StartsDirtyWithEveryOptionAndAnIdentityPlacement)
{
    Transform t;
    EXPECT_EQ(t.GetFlags(), kAll | Transform::kFlagDirty);
    EXPECT_EQ(t.GetScale(), Vector3(1, 1, 1));
    EXPECT_EQ(t.GetRotation(), Quaternion());
    t.ComputeGlobalMatrix();
    EXPECT_FALSE(t.IsDirty());
    EXPECT_TRUE(MatrixNear(t.GetGlobalMatrix(), Matrix44(), 0.0f));
    EXPECT_TRUE(MatrixNear(t.GetInverseGlobalMatrix(), Matrix44(), 0.0f));
}

TEST(TransformTest, RootTranslationCarriesPointsButNotVectors)
{
    Transform root;
    root.SetTranslation(Vector3(1, 2, 3), kParentSpace);
    // The first pass runs on the dirty root and the second on the refreshed one. Nothing in the
    // loop makes it dirty again, so the order false, true is needed to see both states.
    for (bool clean : {false, true})
    {
        if (clean)
            root.ComputeGlobalMatrix();
        EXPECT_EQ(ToGlobal(root, Vector3(), true), Vector3(1, 2, 3));
        EXPECT_EQ(ToGlobal(root, Vector3(), false), Vector3(0, 0, 0));
    }
}

// One row of the option table. The parent sits at (10, 0, 0), turned by kTurnZ and scaled by
// oParentScale, and the child's own translation is (1, 0, 0).
struct InheritanceCase
{
    const char* sName;
    uint32 iOptions;
    Vector3 oParentScale;
    Vector3 oGlobalTranslation;
    // Where the child's local x axis ends up, scale included.
    Vector3 oGlobalXAxis;
};

// Position and x axis are checked separately because different options govern them: kTR and kTS
// shape the child's offset, kR and kS its axes. That is why the offset is still turned in the row
// where rotation is not inherited.
TEST(TransformTest, InheritanceOptionsShapeTheGlobalPlacement)
{
    const Vector3 one(1, 1, 1), two(2, 2, 2);
    // With a parent scale of 2 and all options, the offset (1, 0, 0) grows to (2, 0, 0), turns to
    // (0, -2, 0) and lands at (10, -2, 0). Clearing kTS leaves (0, -1, 0), hence (10, -1, 0).
    // Without kT the parent has no say in the position: the last two rows keep kTR and kTS, yet
    // the child stays at (1, 0, 0).
    const InheritanceCase cases[] = {
        {"default", kAll, one, Vector3(10, -1, 0), Vector3(0, -1, 0)},
        {"offset not turned", kAll & ~kTR, one, Vector3(11, 0, 0), Vector3(0, -1, 0)},
        {"scaled parent", kAll, two, Vector3(10, -2, 0), Vector3(0, -2, 0)},
        {"offset not scaled", kAll & ~kTS, two, Vector3(10, -1, 0), Vector3(0, -2, 0)},
        {"offset neither turned nor scaled", kAll & ~(kTR | kTS), two, Vector3(11, 0, 0), Vector3(0, -2, 0)},
        {"scale not inherited", kAll & ~kS, two, Vector3(10, -2, 0), Vector3(0, -1, 0)},
        {"rotation not inherited", kT | kTR | kTS, two, Vector3(10, -2, 0), Vector3(1, 0, 0)},
        {"nothing inherited", kTR | kTS, two, Vector3(1, 0, 0), Vector3(1, 0, 0)},
        {"rotation without translation", kR | kTR | kTS, two, Vector3(1, 0, 0), Vector3(0, -1, 0)},
    };
    for (const InheritanceCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        Transform parent, child;
        Place(parent, Vector3(10, 0, 0), kTurnZ, c.oParentScale);
        child.SetParent(&parent, false);
        SetOptions(child, c.iOptions);
        child.SetTranslation(Vector3(1, 0, 0), kParentSpace);

        EXPECT_TRUE(VectorNear(child.QueryGlobalTranslation(), c.oGlobalTranslation));
        EXPECT_TRUE(VectorNear(ToGlobal(child, Vector3()), c.oGlobalTranslation));
        EXPECT_TRUE(VectorNear(ToGlobal(child, kX, false), c.oGlobalXAxis));

        child.ComputeGlobalMatrix();
        // The child's matrix builds on the parent's, so refreshing the child must leave the parent
        // clean too.
        EXPECT_FALSE(parent.IsDirty());
        EXPECT_TRUE(VectorNear(child.QueryGlobalTranslation(), c.oGlobalTranslation));
        // Row 3 of the matrix holds the translation, in keeping with row vectors.
        EXPECT_TRUE(VectorNear(child.GetGlobalMatrix().GetRow(3), c.oGlobalTranslation));
        EXPECT_TRUE(VectorNear(ToGlobal(child, kX, false), c.oGlobalXAxis));
        // The inverse must follow the same options as the matrix. If one of them took in the
        // parent's scale and the other did not, the product would miss the identity.
        Matrix44 product;
        product.Multiply(child.GetGlobalMatrix(), child.GetInverseGlobalMatrix());
        EXPECT_TRUE(MatrixNear(product, Matrix44(), 1e-5f));
    }
}

// Going back has to undo the steps in reverse order under the same options. Parent and child have
// unequal scales on purpose: an equal scale commutes with rotation and would hide a wrong order of
// the two. Seventeen option sets run, each with five points on a dirty child and five on a clean
// one.
TEST(TransformTest, GlobalToLocalUndoesLocalToGlobal)
{
    // The loop below uses the low four bits as switches, so bits = 6 gives kR | kTR. Sets with kR
    // but not kT are reachable because translation may be cleared under rotation once scale is
    // off.
    std::vector<uint32> optionSets = {kAll};
    // Every legal set without the scale option: rotation and translation freely, the two "affected by" freely.
    for (uint32 bits = 0; bits < 16; ++bits)
        optionSets.push_back((bits & 1 ? kT : 0) | (bits & 2 ? kR : 0) | (bits & 4 ? kTR : 0) | (bits & 8 ? kTS : 0));
    Random random(7);
    for (uint32 options : optionSets)
    {
        SCOPED_TRACE(testing::Message() << "options 0x" << std::hex << options);
        Transform grandparent, parent, child;
        Place(grandparent, random.InBox(5), random.UnitQuaternion(), Vector3(1.5f, 1.5f, 1.5f));
        Place(parent, random.InBox(5), random.UnitQuaternion(), Vector3(0.5f, 2.0f, 1.0f));
        Place(child, random.InBox(5), random.UnitQuaternion(), Vector3(3.0f, 1.0f, 0.5f));
        parent.SetParent(&grandparent, false);
        child.SetParent(&parent, false);
        SetOptions(child, options);
        for (bool clean : {false, true})
        {
            if (clean)
                child.ComputeGlobalMatrix();
            for (int i = 0; i < 5; ++i)
            {
                const Vector3 v = random.InBox(4);
                EXPECT_TRUE(VectorNear(ToLocal(child, ToGlobal(child, v)), v, 1e-3f)) << v;
                // Translation is left out both ways; leaving it out only once would shift the
                // result by the child's offset.
                EXPECT_TRUE(VectorNear(ToLocal(child, ToGlobal(child, v, false), false), v, 1e-3f)) << v;
            }
        }
    }
}

// Adds shear to the chain, with and without the parent's scale being inherited. Whatever the dirty
// child answers must match what it answers after a refresh.
TEST(TransformTest, CachedAndComputedConversionsAgreeWithShear)
{
    for (uint32 options : {kAll, kAll & ~kS})
    {
        Transform parent, child;
        Place(parent, Vector3(1, 2, 3), AxisAngle(Vector3(1, 1, 0), 0.6f), Vector3(2, 2, 2));
        Place(child, Vector3(-1, 0.5f, 2), AxisAngle(Vector3(0, 1, 2), -1.1f), Vector3(1.5f, 0.5f, 2));
        child.SetShear(Vector3(0.3f, -0.2f, 0.5f));
        child.SetParent(&parent, false);
        SetOptions(child, options);
        const Vector3 points[] = {Vector3(1, 1, 1), Vector3(0.2f, -3, 0.7f), Vector3(0, 0, 1)};
        for (const Vector3& p : points)
        {
            // The previous point left the child refreshed. Without this call, the second and third
            // points would compare the refreshed answer with itself.
            child.Invalidate();
            const Vector3 computed = ToGlobal(child, p);
            child.ComputeGlobalMatrix();
            EXPECT_TRUE(VectorNear(ToGlobal(child, p), computed, 1e-4f)) << p;
        }
    }
}

// A local rotation goes to the left of the stored one, a parent-space rotation to the right. In
// the first part q and its conjugate therefore meet side by side and cancel: conj(q) * q * start =
// start.
TEST(TransformTest, RotatingInLocalAndParentSpace)
{
    Transform t;
    const Quaternion start = AxisAngle(Vector3(1, 2, 0), 0.8f);
    const Quaternion q = AxisAngle(Vector3(0, 1, 1), 1.3f);
    t.SetRotation(start, kParentSpace);
    t.Rotate(q, kLocalSpace);
    t.Rotate(q.GetConjugate(), kLocalSpace);
    EXPECT_TRUE(RotationNear(t.GetRotation(), start));

    Transform local, parent;
    local.SetRotation(start, kParentSpace);
    parent.SetRotation(start, kParentSpace);
    local.Rotate(q, kLocalSpace);
    parent.Rotate(q, kParentSpace);
    EXPECT_TRUE(RotationNear(local.GetRotation(), q * start));
    EXPECT_TRUE(RotationNear(parent.GetRotation(), start * q));
    // The axes of start and q are not parallel, so the two orders must give different rotations.
    // With parallel axes the checks above would pass even if the sides were swapped.
    EXPECT_FALSE(RotationNear(local.GetRotation(), parent.GetRotation(), 1e-3f));
}

// The global rotation is stored * parent * grandparent. Writing P for the last two, turning it by
// q on the right means the stored rotation must become stored * P * q * conj(P), so that the
// trailing P cancels. The grandparent is there so that P is more than the direct parent's
// rotation.
TEST(TransformTest, RotatingInGlobalSpaceTurnsAboutTheGlobalAxes)
{
    Transform grandparent, parent, child;
    grandparent.SetRotation(AxisAngle(kX, 0.4f), kParentSpace);
    parent.SetRotation(kTurnZ, kParentSpace);
    parent.SetParent(&grandparent, false);
    child.SetParent(&parent, false);
    child.SetRotation(AxisAngle(kY, 0.3f), kParentSpace);

    const Quaternion before = child.QueryGlobalRotation();
    // A turn by the identity must leave the child in place: whatever part the parents' rotations
    // play in the call has to cancel out.
    child.Rotate(Quaternion(), kGlobalSpace);
    EXPECT_TRUE(RotationNear(child.QueryGlobalRotation(), before));

    const Quaternion q = AxisAngle(Vector3(1, 0, 1), 0.9f);
    child.Rotate(q, kGlobalSpace);
    EXPECT_TRUE(RotationNear(child.QueryGlobalRotation(), before * q));
    child.ComputeGlobalMatrix();
    EXPECT_TRUE(RotationNear(child.GetCachedGlobalRotation(), before * q));

    Transform root;
    root.SetRotation(AxisAngle(kY, 0.3f), kParentSpace);
    // Without a parent there is nothing to convert, so q simply goes to the right of the stored
    // rotation.
    root.Rotate(q, kGlobalSpace);
    EXPECT_TRUE(RotationNear(root.GetRotation(), AxisAngle(kY, 0.3f) * q));
}

TEST(TransformTest, SetRotationInEachSpace)
{
    Transform parent, child;
    parent.SetRotation(kTurnZ, kParentSpace);
    child.SetParent(&parent, false);
    const Quaternion start = AxisAngle(kX, 0.5f), q = AxisAngle(kY, 1.0f);

    child.SetRotation(start, kParentSpace);
    EXPECT_EQ(child.GetRotation(), start);
    // In local space the call is relative: it puts q in front of the present rotation, as Rotate
    // does, instead of replacing it.
    child.SetRotation(q, kLocalSpace);
    EXPECT_TRUE(RotationNear(child.GetRotation(), q * start));
    child.SetRotation(q, kGlobalSpace);
    EXPECT_TRUE(RotationNear(child.QueryGlobalRotation(), q));
    child.ComputeGlobalMatrix();
    EXPECT_TRUE(RotationNear(child.GetCachedGlobalRotation(), q));
    // The global rotation is stored * kTurnZ, so reaching q takes a stored value of q *
    // conj(kTurnZ). The conjugate serves as the inverse because kTurnZ has unit length.
    EXPECT_TRUE(RotationNear(child.GetRotation(), q * kTurnZ.GetConjugate()));
}

// A set of flag bits, in the form SetOptions takes, under which a global position is written and
// read back.
struct GlobalTranslationCase
{
    const char* sName;
    uint32 iOptions;
};

// The setter has to solve for the stored translation under the current options. By default, (3, 4,
// 5) minus the parent's (10, 0, 0) is (-7, 4, 5); turned back it is (-4, -7, 5), and halved it is
// (-2, -3.5, 2.5). When translation is not inherited, the global position is the stored one.
// Options must therefore be set before the translation, since changing them later gives the stored
// value another meaning.
TEST(TransformTest, SetTranslationInGlobalSpaceReadsBack)
{
    const GlobalTranslationCase cases[] = {
        {"default", kAll},
        {"offset not turned", kAll & ~kTR},
        {"offset not scaled", kAll & ~kTS},
        {"offset plain", kAll & ~(kTR | kTS)},
        {"scale not inherited", kAll & ~kS},
        {"translation not inherited", kR | kTR | kTS},
    };
    for (const GlobalTranslationCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        Transform parent, child;
        Place(parent, Vector3(10, 0, 0), kTurnZ, Vector3(2, 2, 2));
        child.SetParent(&parent, false);
        SetOptions(child, c.iOptions);
        child.SetTranslation(Vector3(3, 4, 5), kGlobalSpace);
        EXPECT_TRUE(VectorNear(child.QueryGlobalTranslation(), Vector3(3, 4, 5)));
        child.ComputeGlobalMatrix();
        EXPECT_TRUE(VectorNear(child.QueryGlobalTranslation(), Vector3(3, 4, 5), 1e-4f));
    }
}

// Parent-space steps are added as they are, local steps are first turned by the child's own
// rotation, and global steps have the parent's turn and scale taken out.
TEST(TransformTest, TranslatingInEachSpace)
{
    Transform parent, child;
    Place(parent, Vector3(10, 0, 0), kTurnZ, Vector3(2, 2, 2));
    child.SetParent(&parent, false);
    child.SetRotation(kTurnZ, kParentSpace);
    child.SetTranslation(Vector3(1, 0, 0), kParentSpace);

    child.Translate(Vector3(0, 1, 0), kParentSpace);
    EXPECT_TRUE(VectorNear(child.GetTranslation(), Vector3(1, 1, 0)));
    // Along the child's own x axis, which points along -y of the parent.
    child.Translate(Vector3(1, 0, 0), kLocalSpace);
    EXPECT_TRUE(VectorNear(child.GetTranslation(), Vector3(1, 0, 0)));
    // Setting in local space is relative as well: (0, 0, 2) is unchanged by a turn about z and is
    // added to the present (1, 0, 0).
    child.SetTranslation(Vector3(0, 0, 2), kLocalSpace);
    EXPECT_TRUE(VectorNear(child.GetTranslation(), Vector3(1, 0, 2)));

    const Vector3 before = child.QueryGlobalTranslation();
    // The parent's scale of 2 is divided out, so 3 global units raise the stored z by 1.5.
    child.Translate(Vector3(0, 0, 3), kGlobalSpace);
    EXPECT_TRUE(VectorNear(child.QueryGlobalTranslation(), before + Vector3(0, 0, 3)));
    // The stored step is (0, 2, 0): the parent doubles it to (0, 4, 0) and turns that to (4, 0,
    // 0).
    child.Translate(Vector3(4, 0, 0), kGlobalSpace);
    EXPECT_TRUE(VectorNear(child.QueryGlobalTranslation(), before + Vector3(4, 0, 3)));

    Transform root;
    root.Translate(Vector3(1, 2, 3), kGlobalSpace);
    EXPECT_EQ(root.GetTranslation(), Vector3(1, 2, 3));
    // The presence bit for translation is already on here, before any refresh.
    EXPECT_TRUE(root.GetFlags() & Transform::kFlagTranslation);
}

// An unknown space must make each call return without touching the fields or the dirty bit. The
// refresh at the start is needed because a new transform is dirty, which would hide a stray
// invalidation.
TEST(TransformTest, UnknownSpacesChangeNothing)
{
    Transform t;
    t.ComputeGlobalMatrix();
    const Space bad = Space(7);
    t.SetTranslation(Vector3(1, 1, 1), bad);
    t.Translate(Vector3(1, 1, 1), bad);
    t.SetRotation(kTurnZ, bad);
    t.Rotate(kTurnZ, bad);
    t.RotateAround(Vector3(), kTurnZ, bad);
    t.LookAt(Vector3(5, 0, 0), kY, bad, 1.0f);
    EXPECT_FALSE(t.IsDirty());
    EXPECT_EQ(t.GetTranslation(), Vector3());
    EXPECT_EQ(t.GetRotation(), Quaternion());
    EXPECT_EQ(t.GetXAxis(bad), kX);
}

TEST(TransformTest, RotateAroundMovesOnlyTheTranslation)
{
    // turn(q, v) = q·v·q⁻¹ is the opposite sense to v·R(q): about z, x goes to +y.
    Transform t;
    t.SetTranslation(Vector3(2, 0, 0), kParentSpace);
    t.SetRotation(AxisAngle(kX, 0.2f), kParentSpace);
    const Quaternion rotation = t.GetRotation();
    // The offset from the pivot is (1, 0, 0). It turns to (0, 1, 0), which puts the position at
    // (1, 1, 0).
    t.RotateAround(Vector3(1, 0, 0), kTurnZ, kParentSpace);
    EXPECT_TRUE(VectorNear(t.GetTranslation(), Vector3(1, 1, 0)));
    EXPECT_EQ(t.GetRotation(), rotation);
    // Without a parent, global space is parent space.
    t.RotateAround(Vector3(1, 0, 0), kTurnZ, kGlobalSpace);
    // The offset (0, 1, 0) turns on to (-1, 0, 0), and with the pivot at (1, 0, 0) the position
    // reaches the origin.
    EXPECT_TRUE(VectorNear(t.GetTranslation(), Vector3(0, 0, 0)));

    // Local space: q's axis is the object's own; turned 90° about x, the local z axis is the parent's y.
    Transform local, expected;
    local.SetRotation(AxisAngle(kX, kPi / 2), kParentSpace);
    local.SetTranslation(Vector3(3, 1, 0), kParentSpace);
    expected.SetTranslation(Vector3(3, 1, 0), kParentSpace);
    // Both calls pass the same pivot because it is read in parent space whichever space is named;
    // the space only decides how the rotation's axis is read.
    local.RotateAround(Vector3(1, 1, 1), AxisAngle(kZ, 0.7f), kLocalSpace);
    expected.RotateAround(Vector3(1, 1, 1), AxisAngle(kY, 0.7f), kParentSpace);
    EXPECT_TRUE(VectorNear(local.GetTranslation(), expected.GetTranslation()));
}

// The expected position is worked out wholly in global space, where the offset turns directly by
// q. The parent is turned about a slanted axis, so reading q in parent space by mistake would give
// another result.
TEST(TransformTest, RotateAroundInGlobalSpaceTurnsAboutAGlobalAxis)
{
    Transform parent, child;
    Place(parent, Vector3(5, 0, 0), AxisAngle(Vector3(1, 1, 1), 1.2f));
    child.SetParent(&parent, false);
    child.SetTranslation(Vector3(2, -1, 3), kParentSpace);
    const Vector3 pivot(1, 0, 1); // parent space, like the translation
    // The pivot goes through the parent and not the child, because it is given in the same space
    // as the child's translation.
    const Vector3 pivotGlobal = ToGlobal(parent, pivot);
    const Vector3 before = child.QueryGlobalTranslation();

    const Quaternion q = AxisAngle(kX, 0.8f);
    child.RotateAround(pivot, q, kGlobalSpace);
    // The global offset from the pivot turns by q in the q·v·q⁻¹ sense.
    const Vector3 expected = pivotGlobal + (before - pivotGlobal) * q.GetInverse();
    EXPECT_TRUE(VectorNear(child.QueryGlobalTranslation(), expected, 1e-4f));
}

// The direction a transform looks in is its -z axis. The call refreshes t, hence the non-const
// reference, so axes read after it come from a clean transform.
Vector3 GlobalForward(Transform& t)
{
    t.ComputeGlobalMatrix();
    return -t.GetZAxis(kGlobalSpace);
}

// From (1, 0, 0) the target lies along +x, so the z axis must become -x. With y kept as up, the x
// axis is y × z = y × (-x) = +z.
TEST(TransformTest, LookAtTurnsMinusZTowardsTheTarget)
{
    Transform t;
    t.SetTranslation(Vector3(1, 0, 0), kParentSpace);
    t.LookAt(Vector3(6, 0, 0), kY, kGlobalSpace, 1.0f);
    EXPECT_TRUE(VectorNear(GlobalForward(t), kX));
    EXPECT_TRUE(VectorNear(t.GetYAxis(kGlobalSpace), kY));
    EXPECT_TRUE(VectorNear(t.GetXAxis(kGlobalSpace), kZ));
}

TEST(TransformTest, LookAtWithNothingToDoChangesNothing)
{
    struct NoOpCase
    {
        const char* sName;
        Vector3 oTarget;
        Vector3 oUp;
        float fFactor;
    };
    // The zero up vector has a -0.0f in it, which must count as zero too. A factor that is not a
    // number needs its own row because every ordered comparison with it is false, so a plain test
    // for factor < 0 would let it through.
    const NoOpCase cases[] = {
        {"target on the position", Vector3(1, 2, 3), kY, 1.0f},
        {"zero up", Vector3(5, 5, 5), Vector3(0, -0.0f, 0), 1.0f},
        {"negative factor", Vector3(5, 5, 5), kY, -1.0f},
        {"factor not a number", Vector3(5, 5, 5), kY, std::nanf("")},
    };
    for (const NoOpCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        Transform t;
        t.SetTranslation(Vector3(1, 2, 3), kParentSpace);
        t.SetRotation(AxisAngle(kY, 0.5f), kParentSpace);
        t.ComputeGlobalMatrix();
        // Read after the refresh, because a refresh normalises the rotation and could change its
        // last digits; the exact comparison below would then fail for the wrong reason.
        const Quaternion rotation = t.GetRotation();
        t.LookAt(c.oTarget, c.oUp, kGlobalSpace, c.fFactor);
        EXPECT_EQ(t.GetRotation(), rotation);
        EXPECT_FALSE(t.IsDirty());
    }
}

// When the view direction is parallel to up, their cross product is zero and gives no side axis,
// so up has to come from elsewhere. Looking along +y makes the z axis -y; keeping x as the side
// axis gives up = z × x = (-y) × x = +z.
TEST(TransformTest, LookAtAlongTheUpVectorBuildsUpFromTheXAxis)
{
    Transform t;
    t.LookAt(Vector3(0, 5, 0), kY, kGlobalSpace, 1.0f);
    EXPECT_TRUE(VectorNear(GlobalForward(t), kY));
    EXPECT_TRUE(VectorNear(t.GetXAxis(kGlobalSpace), kX));
    EXPECT_TRUE(VectorNear(t.GetYAxis(kGlobalSpace), kZ));

    // Looking straight down the x axis with x as the up vector: the z axis gives the up vector instead.
    Transform along;
    along.LookAt(Vector3(5, 0, 0), kX, kGlobalSpace, 1.0f);
    EXPECT_TRUE(VectorNear(GlobalForward(along), kX));
    EXPECT_TRUE(VectorNear(along.GetYAxis(kGlobalSpace), kY));
    // A basis built from a zero cross product would give a rotation that is not of unit length, or
    // not a number, and either one fails here.
    EXPECT_NEAR(along.GetRotation().GetSquaredLength(), 1.0f, 1e-5f);
}

// The full turn from -z to +x is 90°, so a factor of 0.5 stops at 45°, looking along (0.707, 0,
// -0.707). A factor of 0 then leaves the view where it is.
TEST(TransformTest, LookAtWithAFactorTurnsPartOfTheWay)
{
    Transform t;
    t.LookAt(Vector3(5, 0, 0), kY, kGlobalSpace, 0.5f);
    EXPECT_TRUE(VectorNear(GlobalForward(t), Vector3(1, 0, -1) * std::sqrt(0.5f)));
    t.LookAt(Vector3(5, 0, 0), kY, kGlobalSpace, 0.0f);
    EXPECT_TRUE(VectorNear(GlobalForward(t), Vector3(1, 0, -1) * std::sqrt(0.5f)));
}

TEST(TransformTest, LookAtTakesTargetsInParentAndLocalSpace)
{
    Transform parent, child;
    Place(parent, Vector3(0, 0, 10), kTurnZ, Vector3(2, 2, 2));
    child.SetParent(&parent, false);
    child.SetTranslation(Vector3(1, 0, 0), kParentSpace);

    // In global space the target is (6, -6, 10) and the child (0, -2, 10), so the view direction
    // is (6, -4, 0) made unit length. The up vector kZ is perpendicular to that and is not changed
    // by the parent's turn about z.
    const Vector3 target(3, 3, 0);
    child.LookAt(target, kZ, kParentSpace, 1.0f);
    const Vector3 direction = (ToGlobal(parent, target) - child.QueryGlobalTranslation()).GetNormalized();
    EXPECT_TRUE(VectorNear(GlobalForward(child), direction));

    // A target on the own local x axis: afterwards -z points where x pointed.
    const Vector3 xAxis = child.GetXAxis(kGlobalSpace);
    child.LookAt(Vector3(4, 0, 0), kZ, kLocalSpace, 1.0f);
    EXPECT_TRUE(VectorNear(GlobalForward(child), xAxis, 1e-4f));
}

// A quarter turn about x takes y to -z and z to y. The parent's kTurnZ then takes y to x and x to
// -y, so the child's global z axis is +x and its global x axis is -y.
TEST(TransformTest, AxesInEachSpace)
{
    Transform parent, child;
    parent.SetRotation(kTurnZ, kParentSpace);
    child.SetParent(&parent, false);
    child.SetRotation(AxisAngle(kX, kPi / 2), kParentSpace);

    // In local space an axis is the plain unit vector whatever the rotation, so the comparison is
    // exact.
    for (Transform* t : {&parent, &child})
        EXPECT_EQ(t->GetXAxis(kLocalSpace), kX);
    // A dirty root answers in parent space.
    EXPECT_TRUE(parent.IsDirty());
    EXPECT_TRUE(VectorNear(parent.GetXAxis(kGlobalSpace), parent.GetXAxis(kParentSpace)));
    EXPECT_TRUE(VectorNear(parent.GetXAxis(kParentSpace), Vector3(0, -1, 0)));
    // The child's y axis turns to -z under its own rotation, then stays under the parent's.
    EXPECT_TRUE(VectorNear(child.GetYAxis(kParentSpace), Vector3(0, 0, -1)));
    // Both axes are taken while the child is still dirty and compared with the refreshed ones
    // below; refreshing earlier would leave only one state tested.
    const Vector3 dirtyZ = child.GetZAxis(kGlobalSpace);
    const Vector3 dirtyX = child.GetGlobalXAxis();
    child.ComputeGlobalMatrix();
    EXPECT_TRUE(VectorNear(child.GetZAxis(kGlobalSpace), dirtyZ));
    EXPECT_TRUE(VectorNear(child.GetXAxis(kGlobalSpace), dirtyX));
    EXPECT_TRUE(VectorNear(dirtyX, Vector3(0, -1, 0)));
    EXPECT_TRUE(VectorNear(dirtyZ, Vector3(1, 0, 0)));
}

// The scale bit stays off while the scale is this close to 1: 1.0005 is off by 0.0005, under a
// thousandth. The step-by-step conversions go by the bit, while the matrix takes the stored scale
// as it is, so the two may differ by that much.
TEST(TransformTest, ScaleWithinAThousandthIsIgnoredByTheStepsButNotByTheMatrix)
{
    Transform t;
    t.SetScale(Vector3(1.0005f, 1, 1));
    t.ComputeGlobalMatrix();
    EXPECT_FALSE(t.GetFlags() & Transform::kFlagScale);
    EXPECT_EQ(t.GetGlobalMatrix().m[0], 1.0005f);
    Vector3 v(1, 0, 0);
    // The scale step is skipped altogether, so the vector comes back exactly, not just nearly.
    t.LocalToParent(v, true, true, true, true);
    EXPECT_EQ(v, Vector3(1, 0, 0));
}

TEST(TransformTest, RefreshNormalisesTheRotationAndSetsThePresenceBits)
{
    Transform t;
    // Length squared is 8, so normalising gives (0, 0, 0.707, 0.707), a quarter turn about z.
    t.SetRotation(Quaternion(0, 0, 2, 2), kParentSpace);
    t.SetShear(Vector3(0, 0, 0.5f));
    t.ComputeGlobalMatrix();
    EXPECT_TRUE(RotationNear(t.GetRotation(), kTurnZ));
    const uint32 flags = t.GetFlags();
    EXPECT_TRUE(flags & Transform::kFlagRotation);
    EXPECT_TRUE(flags & Transform::kFlagShear);
    EXPECT_FALSE(flags & Transform::kFlagTranslation);
    // A quaternion and its negative stand for the same rotation, so (0, 0, 0, -1) must count as
    // the identity as well, minus zero included.
    t.SetRotation(Quaternion(-0.0f, 0, 0, -1), kParentSpace);
    t.ComputeGlobalMatrix();
    EXPECT_FALSE(t.GetFlags() & Transform::kFlagRotation);
    // A rotation a rounding away from the identity becomes the identity, and its bit goes with it.
    t.SetRotation(Quaternion(1e-45f, 0, 0, 2), kParentSpace);
    // The length is 2, and half of the smallest float rounds to 0. Only after normalising is the
    // value exactly the identity, so the presence bit must be worked out after that step.
    t.ComputeGlobalMatrix();
    EXPECT_TRUE(t.GetRotation().IsIdentity());
    EXPECT_FALSE(t.GetFlags() & Transform::kFlagRotation);
}

// The tree is root with children a and c, b under a, and other standing alone. Dirtiness spreads
// down and a refresh works up, and neither may touch a branch it does not need.
TEST(TransformTest, InvalidationReachesEveryDescendantAndRefreshClimbs)
{
    Transform root, other, a, b, c;
    a.SetParent(&root, false);
    b.SetParent(&a, false);
    c.SetParent(&root, false);
    // New transforms start dirty, so all are cleaned first; otherwise the checks below could not
    // tell an invalidation from the initial state.
    for (Transform* t : {&root, &other, &a, &b, &c})
        t->ComputeGlobalMatrix();

    a.SetTranslation(Vector3(0, 1, 0), kParentSpace);
    EXPECT_TRUE(a.IsDirty());
    EXPECT_TRUE(b.IsDirty());
    EXPECT_FALSE(root.IsDirty());
    EXPECT_FALSE(c.IsDirty());

    root.SetTranslation(Vector3(1, 0, 0), kParentSpace);
    for (Transform* t : {&root, &a, &b, &c})
        EXPECT_TRUE(t->IsDirty());
    EXPECT_FALSE(other.IsDirty());

    // Refreshing b climbs through a to root and cleans all three. The sibling branch c is not on
    // that path and stays dirty until it is asked for itself.
    b.ComputeGlobalMatrix();
    EXPECT_FALSE(root.IsDirty());
    EXPECT_FALSE(a.IsDirty());
    EXPECT_FALSE(b.IsDirty());
    EXPECT_TRUE(c.IsDirty());
    // The root's new (1, 0, 0) and a's earlier (0, 1, 0) add up, which proves b was built on
    // refreshed ancestors.
    EXPECT_EQ(b.GetGlobalMatrix().GetRow(3), Vector3(1, 1, 0));
}

// The placements of the old and the new parent. Each scale is a single number, applied to all
// three axes, because unequal parent scales would shear the turned child.
struct ReparentCase
{
    const char* sName;
    Vector3 oOldTranslation;
    Quaternion oOldRotation;
    float fOldScale;
    Vector3 oNewTranslation;
    Quaternion oNewRotation;
    float fNewScale;
};

// Keeping the placement means recomputing the child's local fields against the new parent so that
// its global matrix stays the same. The grandchild's own fields are not set again, so it stays in
// place only if the child does.
TEST(TransformTest, SetParentKeepingTheGlobalPlacement)
{
    const ReparentCase cases[] = {
        {"turned and moved", Vector3(1, 2, 3), kTurnZ, 1.0f, Vector3(-4, 0, 2), AxisAngle(Vector3(1, 1, 0), 0.7f), 1.0f},
        {"uniformly scaled parents", Vector3(0, 5, 0), AxisAngle(kX, 1.0f), 2.0f, Vector3(3, 3, 3), AxisAngle(kY, -2.0f), 0.5f},
        {"same placement", Vector3(1, 1, 1), Quaternion(), 1.0f, Vector3(1, 1, 1), Quaternion(), 1.0f},
    };
    for (const ReparentCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        Transform oldParent, newParent, child, grandchild;
        Place(oldParent, c.oOldTranslation, c.oOldRotation, Vector3(c.fOldScale, c.fOldScale, c.fOldScale));
        Place(newParent, c.oNewTranslation, c.oNewRotation, Vector3(c.fNewScale, c.fNewScale, c.fNewScale));
        Place(child, Vector3(1, -1, 2), AxisAngle(Vector3(0, 1, 1), 0.4f), Vector3(1.5f, 0.5f, 1));
        Place(grandchild, Vector3(0, 2, 0), AxisAngle(kZ, -0.3f));
        child.SetParent(&oldParent, false);
        grandchild.SetParent(&child, false);
        grandchild.ComputeGlobalMatrix();
        // Both matrices are copied here, as later refreshes write new values into the transforms.
        const Matrix44 childBefore = child.GetGlobalMatrix();
        const Matrix44 grandchildBefore = grandchild.GetGlobalMatrix();

        ASSERT_TRUE(child.SetParent(&newParent, true));
        EXPECT_EQ(child.GetParent(), &newParent);
        // Refreshing the grandchild climbs through the child, so the child's matrix read next is
        // up to date as well.
        grandchild.ComputeGlobalMatrix();
        EXPECT_TRUE(MatrixNear(child.GetGlobalMatrix(), childBefore, 1e-4f));
        EXPECT_TRUE(MatrixNear(grandchild.GetGlobalMatrix(), grandchildBefore, 1e-4f));

        // To the root and back, still in place.
        ASSERT_TRUE(child.SetParent(nullptr, true));
        grandchild.ComputeGlobalMatrix();
        EXPECT_TRUE(MatrixNear(child.GetGlobalMatrix(), childBefore, 1e-4f));
        ASSERT_TRUE(child.SetParent(&oldParent, true));
        grandchild.ComputeGlobalMatrix();
        EXPECT_TRUE(MatrixNear(grandchild.GetGlobalMatrix(), grandchildBefore, 1e-4f));
    }
}

TEST(TransformTest, LeavingAFlattenedParentKeepsTheGlobalPosition)
{
    // A zero scale leaves no rotation or scale to recover from the global matrix, but the position is there.
    Transform parent, child;
    Place(parent, Vector3(3, 0, 0), Quaternion(), Vector3(0, 1, 1));
    Place(child, Vector3(1, 2, 0), AxisAngle(kX, 0.3f));
    child.SetParent(&parent, false);
    child.ComputeGlobalMatrix();
    const Vector3 globalBefore = child.QueryGlobalTranslation();
    // Confirms the set-up before it is relied on: the parent flattens the child's x from 1 to 0
    // and adds 3, while y stays 2.
    ASSERT_TRUE(VectorNear(globalBefore, Vector3(3, 2, 0)));

    ASSERT_TRUE(child.SetParent(nullptr, true));
    EXPECT_TRUE(VectorNear(child.GetTranslation(), globalBefore));
    EXPECT_TRUE(VectorNear(child.QueryGlobalTranslation(), globalBefore));
}

// With false, the stored fields are left alone and the global placement changes instead: under the
// parent at (-5, 0, 0), the child's (1, 0, 0) becomes (-4, 0, 0).
TEST(TransformTest, SetParentWithoutKeepingKeepsTheLocalFields)
{
    Transform oldParent, newParent, child;
    Place(oldParent, Vector3(1, 2, 3), kTurnZ);
    Place(newParent, Vector3(-5, 0, 0));
    Place(child, Vector3(1, 0, 0), AxisAngle(kX, 0.3f));
    child.SetParent(&oldParent, false);
    child.ComputeGlobalMatrix();
    const Vector3 globalBefore = child.QueryGlobalTranslation();
    const Quaternion rotation = child.GetRotation();

    child.SetParent(&newParent, false);
    EXPECT_EQ(child.GetTranslation(), Vector3(1, 0, 0));
    EXPECT_EQ(child.GetRotation(), rotation);
    EXPECT_TRUE(child.IsDirty());
    EXPECT_TRUE(VectorNear(child.QueryGlobalTranslation(), Vector3(-4, 0, 0)));
    EXPECT_FALSE(VectorNear(child.QueryGlobalTranslation(), globalBefore));
}

TEST(TransformTest, KeptPlacementIsVisibleBeforeTheNextRefresh)
{
    // The child had no rotation of its own; leaving its turned parent gives it one at once.
    Transform parent, child;
    parent.SetRotation(kTurnZ, kParentSpace);
    child.SetParent(&parent, false);
    child.SetParent(nullptr, true);
    // Still dirty, so both answers below come before a refresh has worked out the presence bits. A
    // rotation written without its bit could be skipped here as if the child had none.
    EXPECT_TRUE(child.IsDirty());
    EXPECT_TRUE(VectorNear(child.GetGlobalXAxis(), Vector3(0, -1, 0)));
    EXPECT_TRUE(VectorNear(ToGlobal(child, kX), Vector3(0, -1, 0)));
}

// Walks the sibling chain from the first child, so the result keeps the list's order, with the
// latest arrival in front. A transform without children gives an empty vector.
std::vector<const Transform*> Children(const Transform& parent)
{
    std::vector<const Transform*> children;
    for (const Transform* child = parent.GetFirstChild(); child; child = child->GetNextSibling())
        children.push_back(child);
    return children;
}

// Children are added at the front of the list, so a, b, c are read back as c, b, a. Taking one out
// must relink its neighbours, and each position is tried: the middle, the first and the only one.
TEST(TransformTest, ChildListsFollowReparenting)
{
    Transform p, q, a, b, c;
    for (Transform* t : {&a, &b, &c})
        t->SetParent(&p, false);
    EXPECT_EQ(Children(p), (std::vector<const Transform*>{&c, &b, &a}));

    b.SetParent(&q, false); // from the middle
    EXPECT_EQ(Children(p), (std::vector<const Transform*>{&c, &a}));
    EXPECT_EQ(Children(q), (std::vector<const Transform*>{&b}));
    c.SetParent(&q, false); // the first child
    EXPECT_EQ(Children(p), (std::vector<const Transform*>{&a}));
    EXPECT_EQ(Children(q), (std::vector<const Transform*>{&c, &b}));
    a.SetParent(nullptr, false);
    EXPECT_TRUE(Children(p).empty());
    EXPECT_EQ(a.GetParent(), nullptr);
    // The flag must change together with the pointer.
    EXPECT_FALSE(a.GetFlags() & Transform::kFlagHasParent);
    EXPECT_TRUE(c.GetFlags() & Transform::kFlagHasParent);
    EXPECT_TRUE(c.SetParent(&q, true)); // already there: nothing moves
    EXPECT_EQ(Children(q), (std::vector<const Transform*>{&c, &b}));
}

// A parent that is the node itself or one of its descendants would close a loop, and neither
// climbing to the ancestors nor walking down the children would come to an end. Refused calls
// return false and leave the links untouched.
TEST(TransformTest, SetParentRefusesCycles)
{
    Transform a, b, c;
    b.SetParent(&a, false);
    c.SetParent(&b, false);
    EXPECT_FALSE(a.SetParent(&c, true));
    EXPECT_FALSE(a.SetParent(&a, false));
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(Children(c).size(), 0u);
}

TEST(TransformTest, DestroyingATransformDetachesItFromTheTree)
{
    Transform parent, sibling, grandchild;
    {
        // Lives in an inner block so that it is destroyed while its parent, sibling and child
        // still exist. Both sides must let go of it, or they would keep pointers to a dead object.
        Transform child;
        child.SetParent(&parent, false);
        sibling.SetParent(&parent, false);
        grandchild.SetParent(&child, false);
        grandchild.SetTranslation(Vector3(1, 0, 0), kParentSpace);
    }
    EXPECT_EQ(Children(parent), (std::vector<const Transform*>{&sibling}));
    EXPECT_EQ(grandchild.GetParent(), nullptr);
    // The grandchild is now a root, so this refresh must not climb to the destroyed child, and the
    // global position is just its own translation.
    grandchild.ComputeGlobalMatrix();
    EXPECT_EQ(grandchild.GetGlobalMatrix().GetRow(3), Vector3(1, 0, 0));
}

TEST(TransformTest, GlobalUniformScaleFollowsTheScaleOption)
{
    Transform parent, child;
    parent.SetScale(Vector3(1, 2, 3));
    child.SetScale(Vector3(3, 3, 3));
    child.SetParent(&parent, false);
    // The parent's (1, 2, 3) counts as 2 and the child's scale as 3, giving 6. With scale
    // inheritance off only the child's 3 is left.
    EXPECT_FLOAT_EQ(child.GetGlobalUniformScale(), 6.0f);
    ASSERT_TRUE(child.SetOption(kTransformOptionInheritsParentScale, false));
    EXPECT_FLOAT_EQ(child.GetGlobalUniformScale(), 3.0f);
    EXPECT_FLOAT_EQ(parent.GetGlobalUniformScale(), 2.0f);
}

// iStart is a set of flag bits for SetOptions, while iOption is an option's index as SetOption
// takes it.
struct OptionCase
{
    const char* sName;
    uint32 iStart;
    uint32 iOption;
    bool bEnabled;
    bool bAllowed;
};

// Scale can be switched on only while translation and rotation are both on, and it locks them in
// place. Rotation needs translation to be switched on, but translation may be switched off under
// it later. The two options about the offset depend on nothing.
TEST(TransformTest, SetOptionKeepsTheInheritanceRules)
{
    const OptionCase cases[] = {
        {"scale needs translation and rotation", kT, kTransformOptionInheritsParentScale, true, false},
        {"scale with both", kT | kR, kTransformOptionInheritsParentScale, true, true},
        {"rotation needs translation", 0, kTransformOptionInheritsParentRotation, true, false},
        {"rotation with translation", kT, kTransformOptionInheritsParentRotation, true, true},
        {"rotation stays while scale is on", kAll, kTransformOptionInheritsParentRotation, false, false},
        {"translation stays while rotation and scale are on", kAll, kTransformOptionInheritsParentTranslation, false, false},
        {"translation may go when scale is off", kT | kR, kTransformOptionInheritsParentTranslation, false, true},
        {"affected by rotation is free", 0, kTransformOptionTranslationAffectedByParentRotation, true, true},
        {"affected by scale is free", kAll, kTransformOptionTranslationAffectedByParentScale, false, true},
        {"unknown option", kAll, 5, true, false},
    };
    for (const OptionCase& c : cases)
    {
        SCOPED_TRACE(c.sName);
        Transform t;
        SetOptions(t, c.iStart);
        // Cleans the transform so that an allowed change shows in the dirty bit. It must come
        // before the flags are read, since a refresh changes them itself.
        t.ComputeGlobalMatrix();
        const uint32 before = t.GetFlags();
        EXPECT_EQ(t.SetOption(c.iOption, c.bEnabled), c.bAllowed);
        if (c.bAllowed)
        {
            EXPECT_EQ(t.HasOption(c.iOption), c.bEnabled);
            EXPECT_TRUE(t.IsDirty());
        }
        else
        {
            // A refusal leaves all the flags alone, so it does not make the transform dirty
            // either.
            EXPECT_EQ(t.GetFlags(), before);
        }
    }
}

// Going to global space appends the rotations from the inside out: the child's own, then the
// parent's, then the grandparent's. Going back must take them off in the opposite order to arrive
// at q again.
TEST(TransformTest, QuaternionConversionsRoundTrip)
{
    Transform grandparent, parent, child;
    grandparent.SetRotation(AxisAngle(kX, 0.5f), kParentSpace);
    parent.SetRotation(AxisAngle(kY, -1.2f), kParentSpace);
    child.SetRotation(AxisAngle(kZ, 2.0f), kParentSpace);
    parent.SetParent(&grandparent, false);
    child.SetParent(&parent, false);
    const Quaternion q = AxisAngle(Vector3(1, 2, 3), 0.8f);
    for (bool clean : {false, true})
    {
        if (clean)
            child.ComputeGlobalMatrix();
        Quaternion r = q;
        child.LocalToGlobal(r);
        EXPECT_TRUE(RotationNear(r, q * child.GetRotation() * parent.GetRotation() * grandparent.GetRotation()));
        child.GlobalToLocal(r);
        EXPECT_TRUE(RotationNear(r, q));
    }
    Vector3 v(1, 2, 3);
    // Called on the child, this ends in the space of the child's parent, which is the parent's own
    // local space; the child's rotation plays no part.
    child.GlobalToParent(v, true, true, true, true);
    EXPECT_TRUE(VectorNear(v, ToLocal(parent, Vector3(1, 2, 3))));
    Vector3 unchanged(1, 2, 3);
    // The grandparent has no parent, so its parent space is global space and the vector must come
    // back exactly as it was.
    grandparent.GlobalToParent(unchanged, true, true, true, true);
    EXPECT_EQ(unchanged, Vector3(1, 2, 3));
}
}
}
