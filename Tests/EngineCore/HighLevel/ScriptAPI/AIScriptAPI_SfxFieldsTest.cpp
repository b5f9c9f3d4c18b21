/*
 * Checks the script calls that add, tune, place and remove particle fields and that drive polygon
 * trails on an sfx object. Most tests are tables whose rows hold a call, its arguments, the values
 * it should return and sometimes a closure that inspects the engine objects. Rows build on each
 * other's state, so moving or dropping one can break those after it. A set-up lambda passed beside
 * a table prepares what its first row expects. Indexes count from zero, and spaces are picked by
 * number: 0 global, 1 parent, 2 the object's own.
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sfx.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleTurbulenceField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"

#include "Tests/Support/SfxPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;
using Trail = GFXPolygonTrailInstance;

// The closure made here serves as a row's check, so the emitters are counted after that row's call
// and not while the table is being built.
class AIScriptAPI_SfxFieldsTest : public SfxPackageTest
{
protected:
    // Every emitter holds `count` fields.
    std::function<void()> FieldsOnEmitters(uint32 count)
    {
        // Captures count by value, as the closure runs after FieldsOnEmitters has returned.
        return [this, count]
        {
            // The field count covers all three kinds together: two attractors, one vortex and two
            // turbulence fields make 5 on each emitter. With no emitters the loop would compare
            // nothing.
            for (uint32 i = 0; i < Sfx()->GetParticleSystemCount(); ++i)
                EXPECT_EQ(EmitterAt(i)->GetFieldCount(), count) << i;
        };
    }
};

// Fields added, read, tuned and removed through both faces, on new attributes for each face.
TEST_F(AIScriptAPI_SfxFieldsTest, FieldsAreAddedTunedAndRemovedThroughBothFaces)
{
    // The rows form one chain. Shape type 1.9 is cut to 1, and -1 wraps to 255. Index -1 acts as
    // 0, so removing it drops the first attractor and the 255 one, with strength -4, takes its
    // place; index 2 of two is past the end and changes nothing. Strengths and axial drop keep
    // negative values, but dampings are held to 0..1, so -1 reads 0 and 3 reads 1. A turbulence
    // frequency of 0 is raised to 0.000001.
    const QelX::AIVariable first = Number(0), second = Number(1);
    ExpectStates({
        {"getParticleAttractorFieldCount", {oFx}, {"0"}, FieldsOnEmitters(0)},
        {"addParticleAttractorField", {oFx, Number(1.9f)}, {"true"}, FieldsOnEmitters(1)},
        {"addParticleAttractorField", {oFx, Number(-1)}, {"true"}, nullptr},
        {"addParticleAttractorField", {oFx, Number(0)}, {"true"}, FieldsOnEmitters(3)},
        {"getParticleAttractorFieldCount", {oFx}, {"3"}, nullptr},
        {"getParticleAttractorFieldShapeType", {oFx, first}, {"1"}, nullptr},
        {"getParticleAttractorFieldShapeType", {oFx, second}, {"255"}, nullptr},
        {"getParticleAttractorFieldStrength", {oFx, second}, {"1"}, nullptr},
        {"setParticleAttractorFieldStrength", {oFx, second, Number(-4)}, {}, nullptr},
        {"getParticleAttractorFieldStrength", {oFx, second}, {"-4"}, nullptr},
        // The first goes; the others move down one place.
        {"removeParticleAttractorField", {oFx, Number(-1)}, {}, FieldsOnEmitters(2)},
        {"getParticleAttractorFieldCount", {oFx}, {"2"}, nullptr},
        {"getParticleAttractorFieldShapeType", {oFx, first}, {"255"}, nullptr},
        {"getParticleAttractorFieldStrength", {oFx, first}, {"-4"}, nullptr},
        {"getParticleAttractorFieldShapeType", {oFx, Number(2)}, {"nil"}, nullptr},
        {"removeParticleAttractorField", {oFx, Number(2)}, {}, FieldsOnEmitters(2)},
        {"addParticleVortexField", {oFx}, {"true"}, FieldsOnEmitters(3)},
        {"getParticleVortexFieldStrength", {oFx, first}, {"1"}, nullptr},
        {"getParticleVortexFieldOrbitalSpeed", {oFx, first}, {"1"}, nullptr},
        {"getParticleVortexFieldOrbitalSpeedDamping", {oFx, first}, {"0.05"}, nullptr},
        {"getParticleVortexFieldRadialPull", {oFx, first}, {"1"}, nullptr},
        {"getParticleVortexFieldRadialPullDamping", {oFx, first}, {"0.05"}, nullptr},
        {"getParticleVortexFieldAxialDrop", {oFx, first}, {"1"}, nullptr},
        {"getParticleVortexFieldAxialDropDamping", {oFx, first}, {"0.05"}, nullptr},
        {"setParticleVortexFieldStrength", {oFx, first, Number(-2)}, {}, nullptr},
        {"getParticleVortexFieldStrength", {oFx, first}, {"-2"}, nullptr},
        {"setParticleVortexFieldOrbitalSpeed", {oFx, first, Number(6)}, {}, nullptr},
        {"getParticleVortexFieldOrbitalSpeed", {oFx, first}, {"6"}, nullptr},
        {"setParticleVortexFieldOrbitalSpeedDamping", {oFx, first, Number(-1)}, {}, nullptr},
        {"getParticleVortexFieldOrbitalSpeedDamping", {oFx, first}, {"0"}, nullptr},
        {"setParticleVortexFieldRadialPull", {oFx, first, Number(3)}, {}, nullptr},
        {"getParticleVortexFieldRadialPull", {oFx, first}, {"3"}, nullptr},
        {"setParticleVortexFieldRadialPullDamping", {oFx, first, Number(3)}, {}, nullptr},
        {"getParticleVortexFieldRadialPullDamping", {oFx, first}, {"1"}, nullptr},
        {"setParticleVortexFieldAxialDrop", {oFx, first, Number(-7)}, {}, nullptr},
        {"getParticleVortexFieldAxialDrop", {oFx, first}, {"-7"}, nullptr},
        {"setParticleVortexFieldAxialDropDamping", {oFx, first, Number(0.5f)}, {}, nullptr},
        {"getParticleVortexFieldAxialDropDamping", {oFx, first}, {"0.5"}, nullptr},
        {"setParticleVortexFieldPosition", {oFx, first, Number(1), Number(2), Number(3), Number(2)}, {},
         [this] { EXPECT_EQ(Sfx()->GetParticleVortexFieldAt(0)->vLocalPosition, Vector3(1.0f, 2.0f, 3.0f)); }},
        {"getParticleVortexFieldStrength", {oFx, second}, {"nil"}, nullptr},
        {"addParticleTurbulenceField", {oFx}, {"true"}, nullptr},
        {"addParticleTurbulenceField", {oFx}, {"true"}, FieldsOnEmitters(5)},
        {"getParticleTurbulenceFieldStrength", {oFx, second}, {"1"}, nullptr},
        {"getParticleTurbulenceFieldFrequency", {oFx, second}, {"1"}, nullptr},
        {"setParticleTurbulenceFieldStrength", {oFx, second, Number(-3)}, {}, nullptr},
        {"getParticleTurbulenceFieldStrength", {oFx, second}, {"-3"}, nullptr},
        {"setParticleTurbulenceFieldFrequency", {oFx, second, Number(0)}, {},
         [this] { EXPECT_EQ(Sfx()->GetParticleTurbulenceFieldAt(1)->fFrequency, 0.000001f); }},
        {"setParticleTurbulenceFieldFrequency", {oFx, first, Number(4)}, {}, nullptr},
        {"getParticleTurbulenceFieldFrequency", {oFx, first}, {"4"}, nullptr},
        // Removing turbulence leaves the vortex and the attractors.
        {"removeParticleTurbulenceField", {oFx, first}, {}, FieldsOnEmitters(4)},
        {"getParticleTurbulenceFieldStrength", {oFx, first}, {"-3"}, nullptr},
        {"removeAllParticleTurbulenceFields", {oFx}, {}, FieldsOnEmitters(3)},
        {"getParticleTurbulenceFieldStrength", {oFx, first}, {"nil"}, nullptr},
        {"getParticleVortexFieldStrength", {oFx, first}, {"-2"}, nullptr},
        {"removeParticleVortexField", {oFx, first}, {}, FieldsOnEmitters(2)},
        {"getParticleVortexFieldStrength", {oFx, first}, {"nil"}, nullptr},
        {"removeAllParticleAttractorFields", {oFx}, {}, FieldsOnEmitters(0)},
        {"getParticleAttractorFieldCount", {oFx}, {"0"}, nullptr},
        {"removeAllParticleVortexFields", {oFx}, {}, FieldsOnEmitters(0)},
    });
}

// Attractor points and vortex positions given in each space, kept in the object's; an attractor
// point read back in the space it was given in.
TEST_F(AIScriptAPI_SfxFieldsTest, FieldPlacesAreCarriedThroughTheObjectsSpace)
{
    // A parent lifted to y 100 makes global, parent and own coordinates all differ, so a mixed-up
    // space shows in the numbers.
    Object* parent = New();
    Attach(parent, pFx);
    // The set-up below puts the child at (10, 0, 0) relative to this parent, which makes its
    // global place (10, 100, 0).
    Place(parent, Vector3(0.0f, 100.0f, 0.0f));
    // Builds a check on the stored point itself, so the setter's conversion is tested apart from
    // the getter's inverse one.
    const auto point = [this](Vector3 expected)
    {
        return [this, expected]
        {
            // Looked up on each call, because the field belongs to the attributes of the moment
            // and a reference kept from an earlier set-up could dangle.
            const Vector3& p = Sfx()->GetParticleAttractorFieldAt(0)->aLocalPoints[0];
            // A tolerance is used because the conversion takes off 100 and divides by 2 in floats,
            // where small rounding errors may remain.
            EXPECT_NEAR(p.x, expected.x, 1e-4f);
            EXPECT_NEAR(p.y, expected.y, 1e-4f);
            EXPECT_NEAR(p.z, expected.z, 1e-4f);
        };
    };
    // Arguments for a setter on field 0; the last number picks the space that the coordinates are
    // given in.
    const auto at = [this](float x, float y, float z, float space) {
        return std::vector<QelX::AIVariable>{oFx, Number(0), Number(x), Number(y), Number(z), Number(space)};
    };
    const QelX::AIVariable first = Number(0);
    // Going inwards takes off the parent's place, then the object's own, then divides by its
    // scale: global (10, 101, 0) is (10, 1, 0) to the parent and (0, 0.5, 0) to the object.
    // Likewise (12, 3, 0) from the parent gives (2, 3, 0) and then (1, 1.5, 0), and the vortex's
    // (10, 100, 2) ends as (0, 0, 1). Space 9 acts as 2 and keeps (4, 5, 6) as given, and -1 acts
    // as 0. A missing field gives three nils, one for each coordinate.
    ExpectStates(
        {
            {"setParticleAttractorFieldPointPosition", at(10, 101, 0, 0), {}, point(Vector3(0, 0.5f, 0))},
            {"getParticleAttractorFieldPointPosition", {oFx, first, Number(0)}, {"10", "101", "0"}, nullptr},
            {"getParticleAttractorFieldPointPosition", {oFx, first, Number(1)}, {"10", "1", "0"}, nullptr},
            {"getParticleAttractorFieldPointPosition", {oFx, first, Number(2)}, {"0", "0.5", "0"}, nullptr},
            {"getParticleAttractorFieldPointPosition", {oFx, first, Number(-1)}, {"10", "101", "0"}, nullptr},
            {"setParticleAttractorFieldPointPosition", at(12, 3, 0, 1), {}, point(Vector3(1, 1.5f, 0))},
            {"setParticleAttractorFieldPointPosition", at(4, 5, 6, 9), {}, point(Vector3(4, 5, 6))},
            {"getParticleAttractorFieldPointPosition", {oFx, first, Number(9)}, {"4", "5", "6"}, nullptr},
            {"getParticleAttractorFieldPointPosition", {oFx, Number(1), Number(0)}, {"nil", "nil", "nil"}, nullptr},
            {"setParticleVortexFieldPosition", at(10, 100, 2, 0), {}, [this] { EXPECT_EQ(Sfx()->GetParticleVortexFieldAt(0)->vLocalPosition, Vector3(0, 0, 1)); }},
        },
        [this] {
            Place(pFx, Vector3(10.0f, 0.0f, 0.0f));
            // The scale of 2 halves offsets on the way in, so a conversion that only moved the
            // point would fail.
            pFx->GetTransform().SetScale(Vector3(2.0f, 2.0f, 2.0f));
            // Comes after both transform changes, so the rows start from the object's new place
            // and scale.
            pFx->Update(false);
            // Each add must return 0, the index that the rows use. A failed ASSERT leaves only
            // this lambda, not the whole test.
            ASSERT_EQ(Sfx()->AddParticleAttractorField(0), 0);
            ASSERT_EQ(Sfx()->AddParticleVortexField(), 0);
        });
}

// Without sfx attributes, or past the end of a list: adds fail, getters give nil (counts 0, trail
// opacity 1), setters and removers change nothing.
TEST_F(AIScriptAPI_SfxFieldsTest, WithoutAFieldOrTrailNothingChangesAndGettersGiveTheirDefaults)
{
    const QelX::AIVariable none{};
    // Four targets that give no sfx attributes: an object without them, a default-built variable,
    // a plain number and a handle expected to name no object.
    const std::vector<QelX::AIVariable> targets{oPlain, none, Number(1), Testing::Handle(999)};
    // On each target the adds answer false, the two counts are 0, and the remove, start, pause and
    // stop calls return no values.
    for (const QelX::AIVariable& h : targets)
        ExpectSequence({
            {"addParticleAttractorField", {h, Number(0)}, {"false"}},
            {"addParticleVortexField", {h}, {"false"}},
            {"addParticleTurbulenceField", {h}, {"false"}},
            {"getParticleAttractorFieldCount", {h}, {"0"}},
            {"getTrailCount", {h}, {"0"}},
            {"removeAllParticleAttractorFields", {h}, {}},
            {"removeAllParticleVortexFields", {h}, {}},
            {"removeAllParticleTurbulenceFields", {h}, {}},
            {"removeParticleAttractorField", {h, Number(0)}, {}},
            {"startAllTrails", {h}, {}},
            {"pauseAllTrails", {h}, {}},
            {"stopAllTrails", {h}, {}},
        });
    // One field of each kind and two trails: index 1 is past every field list, index 2 past the trails.
    for (const QelX::AIVariable& h : {oPlain, oFx})
    {
        // For the sfx object 2 is the first index past its two trails; the plain object has no
        // trails, so even 0 is past the end there.
        const QelX::AIVariable f = Number(1), t = Number(h.iHandle == oFx.iHandle ? 2 : 0);
        ExpectSequence(
            {
                {"getParticleAttractorFieldShapeType", {h, f}, {"nil"}},
                {"setParticleAttractorFieldStrength", {h, f, Number(5)}, {}},
                {"getParticleAttractorFieldStrength", {h, f}, {"nil"}},
                {"setParticleAttractorFieldPointPosition", {h, f, Number(1), Number(1), Number(1), Number(2)}, {}},
                {"getParticleAttractorFieldPointPosition", {h, f, Number(2)}, {"nil", "nil", "nil"}},
                {"removeParticleVortexField", {h, f}, {}},
                {"setParticleVortexFieldStrength", {h, f, Number(5)}, {}},
                {"getParticleVortexFieldStrength", {h, f}, {"nil"}},
                {"setParticleVortexFieldOrbitalSpeed", {h, f, Number(5)}, {}},
                {"getParticleVortexFieldOrbitalSpeed", {h, f}, {"nil"}},
                {"setParticleVortexFieldOrbitalSpeedDamping", {h, f, Number(0.5f)}, {}},
                {"getParticleVortexFieldOrbitalSpeedDamping", {h, f}, {"nil"}},
                {"setParticleVortexFieldRadialPull", {h, f, Number(5)}, {}},
                {"getParticleVortexFieldRadialPull", {h, f}, {"nil"}},
                {"setParticleVortexFieldRadialPullDamping", {h, f, Number(0.5f)}, {}},
                {"getParticleVortexFieldRadialPullDamping", {h, f}, {"nil"}},
                {"setParticleVortexFieldAxialDrop", {h, f, Number(5)}, {}},
                {"getParticleVortexFieldAxialDrop", {h, f}, {"nil"}},
                {"setParticleVortexFieldAxialDropDamping", {h, f, Number(0.5f)}, {}},
                {"getParticleVortexFieldAxialDropDamping", {h, f}, {"nil"}},
                {"setParticleVortexFieldPosition", {h, f, Number(1), Number(1), Number(1), Number(2)}, {}},
                {"removeParticleTurbulenceField", {h, f}, {}},
                {"setParticleTurbulenceFieldStrength", {h, f, Number(5)}, {}},
                {"getParticleTurbulenceFieldStrength", {h, f}, {"nil"}},
                {"setParticleTurbulenceFieldFrequency", {h, f, Number(5)}, {}},
                {"getParticleTurbulenceFieldFrequency", {h, f}, {"nil"}},
                {"setTrailAnchor0At", {h, t, Number(1), Number(1), Number(1), Number(2)}, {}},
                {"setTrailAnchor1At", {h, t, Number(1), Number(1), Number(1), Number(2)}, {}},
                {"setTrailOpacityAt", {h, t, Number(0.5f)}, {}},
                {"getTrailOpacityAt", {h, t}, {"1"}},
                {"pauseTrailAt", {h, t}, {}},
                {"stopTrailAt", {h, t}, {}},
            },
            [this] {
                // Rebuilt first because this set-up is passed once for each target: fields left
                // from before would make index 1 a valid one and spoil the counts checked below.
                Rebuild();
                Sfx()->AddParticleAttractorField(0);
                Sfx()->AddParticleVortexField();
                Sfx()->AddParticleTurbulenceField();
            });
    }
    // The rows sent a strength of 5 to index 1. Had an index past the end been pulled back to the
    // last field, this would read 5 and not the initial 1.
    EXPECT_EQ(Sfx()->GetParticleAttractorFieldAt(0)->fStrength, 1.0f);
    // Still one, so the call to remove index 1 did not take the field at 0.
    EXPECT_EQ(Sfx()->GetParticleVortexFieldCount(), 1u);
    EXPECT_EQ(Sfx()->GetParticleVortexFieldAt(0)->fOrbitalSpeed, 1.0f);
    EXPECT_EQ(Sfx()->GetParticleTurbulenceFieldCount(), 1u);
    // The trails get the same check: the rows sent index 2 an opacity of 0.5, anchors of (1, 1,
    // 1), a pause and a stop, none of which may land on trail 0 or 1.
    for (uint32 i = 0; i < 2; ++i)
    {
        EXPECT_EQ(TrailAt(i)->GetOpacity(), 1.0f);
        // State 0 has neither the paused nor the stopped bit set.
        EXPECT_EQ(TrailAt(i)->GetState(), 0u);
        EXPECT_EQ(TrailAt(i)->vAnchor0, Vector3());
    }

    // Attributes without emitters still take fields.
    pPlain->CreateAttributes(Object::kTypeSfx, true);
    // The script call and the native call add to the same object, so their vortex fields get
    // indexes 0 and 1, and reading index 1 afterwards shows that both adds took effect.
    EXPECT_EQ(RunLua("sfx.addParticleVortexField ( hPlain )"), Values{"true"});
    EXPECT_EQ(RunNative("addParticleVortexField", {oPlain}), Values{"true"});
    EXPECT_EQ(RunLua("sfx.getParticleVortexFieldStrength ( hPlain, 1 )"), Values{"1"});
}

// Trails: anchors in each space, opacity clamped, and the ribbon started, paused and stopped.
TEST_F(AIScriptAPI_SfxFieldsTest, TrailsAreAnchoredAndDrivenThroughBothFaces)
{
    // Each 0.1 frame is longer than this interval, so a running trail has time to lay points in
    // the two frames that a run check takes.
    pTrail->SetEmissionInterval(0.05f);
    // Long enough for points to outlast the table's short frames, so a trail found empty was
    // emptied by a stop and not by age.
    pTrail->SetLifetime(10.0f);
    const QelX::AIVariable first = Number(0), second = Number(1);
    // Compares both anchors each time, so a setter that also disturbed the other anchor would be
    // caught.
    const auto anchors = [this](uint32 index, Vector3 a0, Vector3 a1)
    {
        return [this, index, a0, a1]
        {
            EXPECT_EQ(TrailAt(index)->vAnchor0, a0);
            EXPECT_EQ(TrailAt(index)->vAnchor1, a1);
        };
    };
    // The trail's points after a few frames, and its paused and stopped bits.
    const auto run = [this](uint32 index, bool points, uint32 state)
    {
        return [this, index, points, state]
        {
            // The frames pass after the row's call, so they show how the trail behaves in its new
            // state. They also feed later rows: the points that the pause check inspects were laid
            // by a run before it.
            Frame(0.1f), Frame(0.1f);
            EXPECT_EQ(TrailAt(index)->GetCount() > 0, points);
            EXPECT_EQ(TrailAt(index)->GetState(), state);
        };
    };
    const uint32 stopped = Trail::kStatePaused;
    // With the object at (5, 0, 0), global (5, 1, 0) is stored as (0, 1, 0). Parent space works
    // out the same as global here, so (5, 2, 0) becomes (0, 2, 0), while own space stores (5, 2,
    // 0) untouched. Index -2 acts on trail 0. Opacity is held to 0..1, so -0.5 reads back as 0 and
    // 4 as 1, and NaN is stored as 0.
    ExpectStates(
        {
            {"getTrailCount", {oFx}, {"2"}, anchors(0, Vector3(0, 0, 0), Vector3(0, 0, -1))},
            {"setTrailAnchor0At", {oFx, first, Number(5), Number(1), Number(0), Number(0)}, {}, anchors(0, Vector3(0, 1, 0), Vector3(0, 0, -1))},
            {"setTrailAnchor1At", {oFx, Number(-2), Number(5), Number(2), Number(0), Number(2)}, {}, anchors(0, Vector3(0, 1, 0), Vector3(5, 2, 0))},
            {"setTrailAnchor1At", {oFx, second, Number(5), Number(2), Number(0), Number(1)}, {}, anchors(1, Vector3(0, 0, 0), Vector3(0, 2, 0))},
            {"getTrailOpacityAt", {oFx, first}, {"1"}, nullptr},
            {"setTrailOpacityAt", {oFx, first, Number(-0.5f)}, {}, nullptr},
            {"getTrailOpacityAt", {oFx, first}, {"0"}, nullptr},
            {"setTrailOpacityAt", {oFx, first, Number(0.25f)}, {}, nullptr},
            {"getTrailOpacityAt", {oFx, first}, {"0.25"}, nullptr},
            {"setTrailOpacityAt", {oFx, first, Number(NAN)}, {}, [this] { EXPECT_EQ(TrailAt(0)->GetOpacity(), 0.0f); }},
            {"setTrailOpacityAt", {oFx, second, Number(4)}, {}, nullptr},
            {"getTrailOpacityAt", {oFx, second}, {"1"}, run(0, true, 0)},
            // Pause cuts the ribbon after its newest point and keeps the points.
            {"pauseTrailAt", {oFx, first}, {}, [this] {
                 const Trail* trail = TrailAt(0);
                 // An empty trail has no newest point, so the lambda is left before one is looked
                 // up.
                 ASSERT_GT(trail->GetCount(), 0);
                 // Points lie in a ring that starts at the head, so the newest is count - 1 places
                 // on, wrapped at the ring's end: head 6, count 3 and size 8 give 8 % 8 = 0.
                 EXPECT_EQ(trail->GetPoints()[(trail->GetHead() + trail->GetCount() - 1u) % trail->GetRingSize()].iBreak, 1);
                 // No frame has been run since the call, so the pause must show at once.
                 EXPECT_EQ(trail->GetState(), Trail::kStatePaused);
             }},
            {"startTrailAt", {oFx, first}, {}, run(0, true, 0)},
            // Stop empties the trail at once; it lays nothing until started again.
            {"stopTrailAt", {oFx, first}, {}, [this] { EXPECT_EQ(TrailAt(0)->GetCount(), 0); }},
            {"getTrailCount", {oFx}, {"2"}, run(0, false, stopped)},
            {"startTrailAt", {oFx, first}, {}, run(0, true, 0)},
            {"pauseAllTrails", {oFx}, {}, [this] {
                 // One call must reach both trails; until here only trail 0 was paused, stopped or
                 // started by index.
                 EXPECT_EQ(TrailAt(0)->GetState(), Trail::kStatePaused);
                 EXPECT_EQ(TrailAt(1)->GetState(), Trail::kStatePaused);
             }},
            {"stopAllTrails", {oFx}, {}, [&] { run(0, false, stopped)(), run(1, false, stopped)(); }},
            {"startAllTrails", {oFx}, {}, [&] { run(0, true, 0)(), run(1, true, 0)(); }},
        },
        [this] {
            // Moved off the origin so that global and own coordinates differ along x; the anchors
            // expected in the rows are worked out from this place.
            Place(pFx, Vector3(5.0f, 0.0f, 0.0f));
            Frame(0.1f);
        });
}
}
}
