/*
 * Checks the script functions that control particle emitters, from their registration to the
 * particles they produce. Most tests list rows of function, arguments and expected results.
 * ExpectSequence compares results, while ExpectStates rows can also carry a check that reads the
 * emitter itself, since a result may hide what was stored. Emitters are built from the shared
 * pSystem, so a test alters the system first, gets new emitters from it, and then runs frames,
 * because a start shows its particles after updates and not at the call. Where Call is used
 * directly, its first argument picks the Lua face (false) or the native one (true).
 */
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPI_Sfx.h"
#include "EngineCore/HighLevel/ScriptAPI/AIScriptAPIConventions.h"
#include "EngineCore/LowLevel/Foundation/Transform.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include "Tests/EngineCore/LowLevel/Graphics/ParticleFixtures.h"
#include "Tests/Support/SfxPackageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <string>
#include <vector>

namespace Quorin::EngineCore
{
namespace
{
using namespace Testing;
using Values = std::vector<std::string>;
using Emitter = GFXParticleSystemInstance;

// Adds to the package fixture a repeatable particle system and component-wise comparisons for
// vectors and rotations. The object, its two emitters and the calls into both faces come from the
// base class.
class AIScriptAPI_SfxEmittersTest : public SfxPackageTest
{
protected:
    // A burst of `limit` particles at the emitter, alive for two seconds, nothing emitted after.
    void UsePlainSystem(uint16 limit)
    {
        MakePlainSystem(*pSystem, limit);
        // Stepping on the main thread makes counts predictable: two frames after a start the burst
        // is there, with no wait for the particle thread. Without this flag the checks that run
        // two frames and then count would depend on that thread's pace.
        pSystem->iFlags |= GFXParticleSystem::kFlagMainThread;
    }

    static void ExpectVector(const Vector3& actual, const Vector3& expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-4f);
        EXPECT_NEAR(actual.y, expected.y, 1e-4f);
        EXPECT_NEAR(actual.z, expected.z, 1e-4f);
    }
    // Compares component by component, so q and -q count as different although they turn a vector
    // the same way. Expected values must therefore carry the stored sign, as with Quaternion(0, 0,
    // 0, -1) for an unturned emitter.
    static void ExpectRotation(const Quaternion& actual, const Quaternion& expected)
    {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f);
        EXPECT_NEAR(actual.y, expected.y, 1e-5f);
        EXPECT_NEAR(actual.z, expected.z, 1e-5f);
        EXPECT_NEAR(actual.w, expected.w, 1e-5f);
    }
};

TEST_F(AIScriptAPI_SfxEmittersTest, ThePackageSitsBetweenSessionAndShapeWithItsRecords)
{
    ExpectRegisteredBetween("session", "shape");
    // The order here is part of the check, since names[i] is compared with the function registered
    // at i. Rows below rely on the same positions: 1 is startParticleEmitterAt, 22 is
    // getParticleEmitterAliveParticlePositionAt and 27 is setParticleEmitterKillBoxAt. A function
    // inserted in the middle shifts those numbers too.
    const char* const names[] = {
        "getParticleEmitterCount", "startParticleEmitterAt", "startAllParticleEmitters", "stopParticleEmitterAt", "stopAllParticleEmitters",
        "pauseParticleEmitterAt", "pauseAllParticleEmitters", "setParticleEmitterTranslationAt", "setParticleEmitterRotationAt",
        "setParticleEmitterUniformScaleAt", "setParticleEmitterGenerationRateAt", "setParticleEmitterLifeTimeFactorAt",
        "setParticleEmitterInitialSpeedFactorAt", "setParticleEmitterInitialCountFactorAt", "setParticleEmitterMaxCountLimitAt",
        "getParticleEmitterUniformScaleAt", "getParticleEmitterGenerationRateAt", "getParticleEmitterLifeTimeFactorAt",
        "getParticleEmitterInitialSpeedFactorAt", "getParticleEmitterInitialCountFactorAt", "getParticleEmitterMaxCountLimitAt",
        "getParticleEmitterAliveParticleCountAt", "getParticleEmitterAliveParticlePositionAt", "getParticleEmitterAliveParticleSizeAt",
        "setParticleEmitterOpacityAt", "getParticleEmitterOpacityAt", "getParticleEmitterNameAt", "setParticleEmitterKillBoxAt",
        "getParticleEmitterKillBoxAt", "setParticleEmitterUseKillBoxAt", "getParticleEmitterUseKillBoxAt", "setParticleEmitterUseCustomForce",
        "getParticleEmitterUseCustomForce", "setParticleEmitterCustomForce", "getParticleEmitterCustomForce", "addParticleAttractorField",
        "removeParticleAttractorField", "removeAllParticleAttractorFields", "getParticleAttractorFieldCount", "getParticleAttractorFieldShapeType",
        "setParticleAttractorFieldStrength", "getParticleAttractorFieldStrength", "setParticleAttractorFieldPointPosition",
        "getParticleAttractorFieldPointPosition", "addParticleVortexField", "removeParticleVortexField", "removeAllParticleVortexFields",
        "setParticleVortexFieldStrength", "getParticleVortexFieldStrength", "setParticleVortexFieldOrbitalSpeed",
        "getParticleVortexFieldOrbitalSpeed", "setParticleVortexFieldOrbitalSpeedDamping", "getParticleVortexFieldOrbitalSpeedDamping",
        "setParticleVortexFieldRadialPull", "getParticleVortexFieldRadialPull", "setParticleVortexFieldRadialPullDamping",
        "getParticleVortexFieldRadialPullDamping", "setParticleVortexFieldAxialDrop", "getParticleVortexFieldAxialDrop",
        "setParticleVortexFieldAxialDropDamping", "getParticleVortexFieldAxialDropDamping", "setParticleVortexFieldPosition",
        "addParticleTurbulenceField", "removeParticleTurbulenceField", "removeAllParticleTurbulenceFields", "setParticleTurbulenceFieldStrength",
        "getParticleTurbulenceFieldStrength", "setParticleTurbulenceFieldFrequency", "getParticleTurbulenceFieldFrequency", "getTrailCount",
        "setTrailAnchor0At", "setTrailAnchor1At", "setTrailOpacityAt", "getTrailOpacityAt", "startTrailAt", "pauseTrailAt", "stopTrailAt",
        "startAllTrails", "pauseAllTrails", "stopAllTrails"};
    // This must stop the test on a mismatch, because the loop below uses the list's length to
    // index the package's rows.
    ASSERT_EQ(rPackage.GetFunctionCount(), std::size(names));
    // Pins the length of the list itself, so dropping a function from both the package and the
    // list still fails.
    ASSERT_EQ(std::size(names), 80u);
    for (uint32 i = 0; i < std::size(names); ++i)
        EXPECT_STREQ(rPackage.GetFunctionAt(i)->pName, names[i]);
    EXPECT_EQ(ExpectPublicRowsRegistered(), 80u);
    // The counts are added so that one comparison covers the three kinds of row; a row of any of
    // them makes the sum nonzero.
    EXPECT_EQ(rPackage.GetInternalFunctionCount() + rPackage.GetInternalConstantCount() + rPackage.GetNativeOnlyFunctionCount(), 0u);
    EXPECT_STREQ(rPackage.GetFunctionAt(22)->pResults, "x, y, z");
    EXPECT_STREQ(rPackage.GetFunctionAt(27)->pArguments, "hObject, nIndex, xmin, ymin, zmin, xmax, ymax, zmax");

    // The retired names reach Lua alone; the old start is the new start's Lua face.
    const char* const retired[] = {"setParticleEmitterPositionAt", "setParticleEmitterOrientationAt", "playParticleEmitterAt"};
    // Asserted for the same reason as the public count: the loop and the lookup of row 2 below
    // index the deprecated rows.
    ASSERT_EQ(rPackage.GetDeprecatedFunctionCount(), std::size(retired));
    EXPECT_EQ(rPackage.GetDeprecatedConstantCount(), 0u);
    const AIScriptAPI registry;
    // The table is given a pointer to the registry. The registry is declared first, so it is
    // destroyed last and outlives the table.
    AINativeAPI table(&registry);
    // Registration has to come before the lookups: in a table not yet filled, a null from Find
    // would prove nothing about the retired names.
    table.RegisterAllCallbacksOnce();
    for (uint32 i = 0; i < std::size(retired); ++i)
    {
        const ScriptAPIFunction* row = rPackage.GetDeprecatedFunctionAt(i);
        EXPECT_STREQ(row->pName, retired[i]);
        EXPECT_EQ(row->iFlags, 1u);
        // The missing native callback and the failed lookup below check the same rule from two
        // sides: the row offers no native function, and the filled table holds none under that
        // name.
        EXPECT_EQ(row->pNativeCallback, nullptr);
        EXPECT_EQ(table.Find(ScriptNativeKey::Of("sfx", retired[i])), nullptr);
    }
    // Retired row 2 is playParticleEmitterAt and public row 1 is startParticleEmitterAt. Comparing
    // the callback pointers shows that both names run the same code, so their behaviour in Lua
    // cannot drift apart.
    EXPECT_EQ(rPackage.GetDeprecatedFunctionAt(2)->pCallback, rPackage.GetFunctionAt(1)->pCallback);

    ASSERT_EQ(rPackage.GetConstantCount(), 1u);
    EXPECT_STREQ(rPackage.GetConstantAt(0)->pName, "kShapeTypePoint");
    EXPECT_EQ(rPackage.GetConstantAt(0)->fValue, 0.0f);
}

// Each factor set and read back through both faces, on new emitters for each face.
TEST_F(AIScriptAPI_SfxEmittersTest, FactorsAreClampedAsTheyAreStoredThroughBothFaces)
{
    const QelX::AIVariable first = Number(0), second = Number(1);
    // Rows run in order and each getter reads what the setters before it left, so rows can't be
    // moved freely. Generation rate and opacity are held between 0 and 1: a rate of 2 reads back
    // as 1, while -1 and NaN read as 0. Scale, initial speed and initial count show a lower bound
    // of 0, and 3 is kept as an initial count. Indexes lose their fraction: 1.9 reaches emitter 1
    // and finds its 2.5, and -0.5 reaches emitter 0. Index 2 equals the count, so its setter is
    // ignored and its getter gives 1.
    ExpectSequence(
        {
            {"getParticleEmitterCount", {oFx}, {"2"}},
            {"getParticleEmitterUniformScaleAt", {oFx, first}, {"1"}},
            {"setParticleEmitterUniformScaleAt", {oFx, first, Number(-2)}, {}},
            {"getParticleEmitterUniformScaleAt", {oFx, first}, {"0"}},
            {"setParticleEmitterUniformScaleAt", {oFx, second, Text(" 2.5 ")}, {}},
            {"getParticleEmitterUniformScaleAt", {oFx, second}, {"2.5"}},
            {"getParticleEmitterGenerationRateAt", {oFx, first}, {"1"}},
            {"setParticleEmitterGenerationRateAt", {oFx, first, Number(2)}, {}},
            {"getParticleEmitterGenerationRateAt", {oFx, first}, {"1"}},
            {"setParticleEmitterGenerationRateAt", {oFx, first, Number(-1)}, {}},
            {"getParticleEmitterGenerationRateAt", {oFx, first}, {"0"}},
            {"setParticleEmitterGenerationRateAt", {oFx, first, Number(0.25f)}, {}},
            {"getParticleEmitterGenerationRateAt", {oFx, first}, {"0.25"}},
            {"setParticleEmitterGenerationRateAt", {oFx, first, Number(NAN)}, {}},
            {"getParticleEmitterGenerationRateAt", {oFx, first}, {"0"}},
            {"getParticleEmitterLifeTimeFactorAt", {oFx, first}, {"1"}},
            {"setParticleEmitterLifeTimeFactorAt", {oFx, first, Number(3)}, {}},
            {"getParticleEmitterLifeTimeFactorAt", {oFx, first}, {"3"}},
            {"getParticleEmitterInitialSpeedFactorAt", {oFx, first}, {"1"}},
            {"setParticleEmitterInitialSpeedFactorAt", {oFx, first, Number(2.5f)}, {}},
            {"getParticleEmitterInitialSpeedFactorAt", {oFx, first}, {"2.5"}},
            {"setParticleEmitterInitialSpeedFactorAt", {oFx, second, Number(-1)}, {}},
            {"getParticleEmitterInitialSpeedFactorAt", {oFx, second}, {"0"}},
            {"getParticleEmitterInitialCountFactorAt", {oFx, first}, {"1"}},
            {"setParticleEmitterInitialCountFactorAt", {oFx, first, Number(-1)}, {}},
            {"getParticleEmitterInitialCountFactorAt", {oFx, first}, {"0"}},
            {"setParticleEmitterInitialCountFactorAt", {oFx, first, Number(3)}, {}},
            {"getParticleEmitterInitialCountFactorAt", {oFx, first}, {"3"}},
            {"getParticleEmitterOpacityAt", {oFx, first}, {"1"}},
            {"setParticleEmitterOpacityAt", {oFx, first, Number(-0.5f)}, {}},
            {"getParticleEmitterOpacityAt", {oFx, first}, {"0"}},
            {"setParticleEmitterOpacityAt", {oFx, first, Number(2)}, {}},
            {"getParticleEmitterOpacityAt", {oFx, first}, {"1"}},
            {"setParticleEmitterOpacityAt", {oFx, second, Number(0.5f)}, {}},
            {"getParticleEmitterOpacityAt", {oFx, second}, {"0.5"}},
            {"getParticleEmitterNameAt", {oFx, second}, {"'Fx/Sparks'"}},
            // A negative index reads as 0; the count itself is past the end.
            {"setParticleEmitterUniformScaleAt", {oFx, Number(-3), Number(4)}, {}},
            {"getParticleEmitterUniformScaleAt", {oFx, first}, {"4"}},
            {"getParticleEmitterUniformScaleAt", {oFx, Number(-0.5f)}, {"4"}},
            {"setParticleEmitterUniformScaleAt", {oFx, Number(2), Number(7)}, {}},
            {"getParticleEmitterUniformScaleAt", {oFx, Number(2)}, {"1"}},
            {"getParticleEmitterUniformScaleAt", {oFx, Number(1.9f)}, {"2.5"}},
        },
        [this] { Rebuild(); });
}

// Values whose stored form the results round away: read on the emitter itself.
TEST_F(AIScriptAPI_SfxEmittersTest, StoredFormsOfFactorsAndLimits)
{
    // Builds the check for a row. The inner lambda copies the expected value because it runs after
    // this outer call has returned.
    const auto limit = [this](uint16 expected) { return [this, expected] { EXPECT_EQ(EmitterAt(0)->GetParticleLimit(), expected); }; };
    // The limit is kept in 16 bits after its fraction is dropped: 100.9 becomes 100, 70000 becomes
    // 70000 - 65536 = 4464, and -1 becomes 65535. The float 1e12 also ends as 65535, although it
    // is an exact multiple of 65536 and a plain wrap would give 0. A life time factor of 0 or NaN
    // is raised to 0.0001, so it stays positive. The last row reads emitter 1, still at 8192, to
    // show that limits belong to one emitter.
    ExpectStates({
        {"getParticleEmitterMaxCountLimitAt", {oFx, Number(0)}, {"8192"}, limit(8192)},
        {"setParticleEmitterLifeTimeFactorAt", {oFx, Number(0), Number(0)}, {}, [this] { EXPECT_EQ(EmitterAt(0)->GetLifeTimeFactor(), 0.0001f); }},
        {"setParticleEmitterLifeTimeFactorAt", {oFx, Number(0), Number(NAN)}, {}, [this] { EXPECT_EQ(EmitterAt(0)->GetLifeTimeFactor(), 0.0001f); }},
        {"setParticleEmitterInitialSpeedFactorAt", {oFx, Number(0), Number(2.5f)}, {}, [this] { EXPECT_EQ(EmitterAt(0)->GetInitialSpeed(), 20.0f); }},
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(100.9f)}, {}, limit(100)},
        {"getParticleEmitterMaxCountLimitAt", {oFx, Number(0)}, {"100"}, limit(100)},
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(70000)}, {}, limit(4464)},
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(-1)}, {}, limit(65535)},
        {"getParticleEmitterMaxCountLimitAt", {oFx, Number(0)}, {"65535"}, limit(65535)},
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(1e12f)}, {}, limit(65535)},
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(0)}, {}, limit(0)},
        {"getParticleEmitterMaxCountLimitAt", {oFx, Number(1)}, {"8192"}, [this] { EXPECT_EQ(EmitterAt(1)->GetParticleLimit(), 8192); }},
    });
}

// A bad handle, an object without sfx attributes or an index past the last emitter: setters change
// nothing, getters give their defaults with every result.
TEST_F(AIScriptAPI_SfxEmittersTest, WithoutAnEmitterSettersDoNothingAndGettersGiveTheirDefaults)
{
    struct Target
    {
        QelX::AIVariable oObject;
        QelX::AIVariable oIndex;
    };
    const QelX::AIVariable none{};
    // The first four targets fail on the object while the index, 0, would be good. The last two
    // pass a good object with a bad index: 2 is the count itself, the nearest index past the end,
    // and 1e10 is beyond what a 32-bit index can hold.
    const Target targets[] = {{oPlain, Number(0)}, {none, Number(0)}, {Number(1), Number(0)}, {Testing::Handle(999), Number(0)}, {oFx, Number(2)},
                              {oFx, Number(1e10f)}};
    for (const Target& target : targets)
    {
        const QelX::AIVariable h = target.oObject, i = target.oIndex;
        // Setters come first, with values that differ from the defaults, so a write that got
        // through would show in the getters after them: the scale is set to 3 and must still read
        // 1. The default limit is 1, not the 8192 of an untouched emitter, which tells a missing
        // emitter from a real one. The position getter still returns three results, each nil, so a
        // script that unpacks them keeps its variables in step.
        ExpectSequence({
            {"setParticleEmitterTranslationAt", {h, i, Number(1), Number(2), Number(3), Number(2)}, {}},
            {"setParticleEmitterRotationAt", {h, i, Number(10), Number(20), Number(30), Number(2)}, {}},
            {"setParticleEmitterUniformScaleAt", {h, i, Number(3)}, {}},
            {"setParticleEmitterGenerationRateAt", {h, i, Number(0.5f)}, {}},
            {"setParticleEmitterLifeTimeFactorAt", {h, i, Number(3)}, {}},
            {"setParticleEmitterInitialSpeedFactorAt", {h, i, Number(3)}, {}},
            {"setParticleEmitterInitialCountFactorAt", {h, i, Number(3)}, {}},
            {"setParticleEmitterMaxCountLimitAt", {h, i, Number(3)}, {}},
            {"setParticleEmitterOpacityAt", {h, i, Number(0.5f)}, {}},
            {"setParticleEmitterKillBoxAt", {h, i, Number(1), Number(1), Number(1), Number(2), Number(2), Number(2)}, {}},
            {"setParticleEmitterUseKillBoxAt", {h, i, Boolean(true)}, {}},
            {"setParticleEmitterUseCustomForce", {h, i, Boolean(true)}, {}},
            {"setParticleEmitterCustomForce", {h, i, Number(1), Number(2), Number(3), Number(2)}, {}},
            {"stopParticleEmitterAt", {h, i}, {}},
            {"pauseParticleEmitterAt", {h, i}, {}},
            {"getParticleEmitterUniformScaleAt", {h, i}, {"1"}},
            {"getParticleEmitterGenerationRateAt", {h, i}, {"1"}},
            {"getParticleEmitterLifeTimeFactorAt", {h, i}, {"1"}},
            {"getParticleEmitterInitialSpeedFactorAt", {h, i}, {"1"}},
            {"getParticleEmitterInitialCountFactorAt", {h, i}, {"1"}},
            {"getParticleEmitterMaxCountLimitAt", {h, i}, {"1"}},
            {"getParticleEmitterAliveParticleCountAt", {h, i}, {"0"}},
            {"getParticleEmitterAliveParticlePositionAt", {h, i, Number(0)}, {"nil", "nil", "nil"}},
            {"getParticleEmitterAliveParticleSizeAt", {h, i, Number(0)}, {"nil"}},
            {"getParticleEmitterOpacityAt", {h, i}, {"1"}},
            {"getParticleEmitterNameAt", {h, i}, {"''"}},
            {"getParticleEmitterKillBoxAt", {h, i}, {"-9999", "-9999", "-9999", "9999", "9999", "9999"}},
            {"getParticleEmitterUseKillBoxAt", {h, i}, {"false"}},
            {"getParticleEmitterUseCustomForce", {h, i}, {"false"}},
            {"getParticleEmitterCustomForce", {h, i}, {"0", "0", "0"}},
        });
        // These targets have a good object and a bad index. The functions below take no index, so
        // on this object they would reach its real emitters: the count would be 2, not 0, and
        // stopping them would upset the state checked at the end. The type is tested before
        // iHandle is compared because other targets hold nil or a number.
        if (h.iType == QelX::AIVariable::kTypeHandle && h.iHandle == oFx.iHandle)
            continue;
        ExpectSequence({{"getParticleEmitterCount", {h}, {"0"}},
                        {"stopAllParticleEmitters", {h}, {}},
                        {"pauseAllParticleEmitters", {h}, {}},
                        {"startAllParticleEmitters", {h}, {}}});
    }
    // The emitters kept every default.
    for (uint32 i = 0; i < 2; ++i)
    {
        // Looks at the emitters directly, since the getters above were asked about missing
        // emitters and say nothing of these two. A setter that fell back to emitter 0 or 1 on a
        // bad target would be caught here.
        const Emitter* emitter = EmitterAt(i);
        EXPECT_EQ(emitter->vTranslation, Vector3());
        EXPECT_TRUE(emitter->oRotation.IsIdentity());
        EXPECT_EQ(emitter->GetUniformScale(), 1.0f);
        EXPECT_EQ(emitter->GetGenerationRateFactor(), 1.0f);
        EXPECT_EQ(emitter->GetParticleLimit(), 8192);
        EXPECT_EQ(emitter->GetOpacity(), 1.0f);
        // Zero covers both switches at once: neither the kill box nor the custom force was turned
        // on.
        EXPECT_EQ(emitter->GetOptions(), 0);
        EXPECT_EQ(emitter->GetKillBoxMin(), Vector3(-9999.0f, -9999.0f, -9999.0f));
        EXPECT_EQ(emitter->GetCustomForce(), Vector3());
        // Only the stopped and paused bits are masked in, so other bits the emitter may carry do
        // not matter to this check.
        EXPECT_EQ(emitter->GetState() & (Emitter::kStateStopped | Emitter::kStatePaused), 0);
    }
}

// Start, pause and stop as the emitter's state bits and its live particles show them.
TEST_F(AIScriptAPI_SfxEmittersTest, StartPauseAndStopDriveTheEmitters)
{
    // Bursts of half the storage: a second burst would show as 8 particles.
    UsePlainSystem(8);
    const QelX::AIVariable first = Number(0);
    // Builds a check that one emitter has exactly the given bits among stopped, paused and reset
    // requested, and the given number of live particles. Values are captured by copy because the
    // check runs later, when its row is reached.
    const auto state = [this](uint32 index, uint16 bits, uint16 alive)
    {
        return [this, index, bits, alive]
        {
            EXPECT_EQ(EmitterAt(index)->GetState() & (Emitter::kStateStopped | Emitter::kStatePaused | Emitter::kStateResetRequested), bits);
            EXPECT_EQ(EmitterAt(index)->GetParticleCount(), alive);
        };
    };
    // A stop raises these three bits together, while a pause raises only kStatePaused. Comparing
    // the whole set keeps the two apart and also shows that a start clears what either one left.
    const uint16 stopped = Emitter::kStateStopped | Emitter::kStatePaused | Emitter::kStateResetRequested;
    // Two updates are what a main-thread emitter needs after a start: the first starts it over and
    // the second takes the step with the burst.
    const auto frames = [this] { Frame(), Frame(); };
    // With a limit of 8 and a count factor of 0.5 a burst is 4 particles, at indexes 0 to 3, so
    // index 4 gives nil. After pause and start the count is still 4; a second burst would fit in
    // the storage and make 8. After a stop the count is 0 before any frame has run. Emitter 1 is
    // read in between and still has its 4, so stopping by index touches one emitter. Each row
    // starts from the state the row before it left.
    ExpectStates(
        {
            {"getParticleEmitterAliveParticleCountAt", {oFx, first}, {"4"}, state(0, 0, 4)},
            {"getParticleEmitterAliveParticleSizeAt", {oFx, first, Number(4)}, {"nil"}, nullptr},
            {"getParticleEmitterAliveParticlePositionAt", {oFx, first, Number(4)}, {"nil", "nil", "nil"}, nullptr},
            // Pause keeps the live particles; start after it releases no second burst.
            {"pauseParticleEmitterAt", {oFx, first}, {}, state(0, Emitter::kStatePaused, 4)},
            {"startParticleEmitterAt", {oFx, first}, {}, [&] { frames(), state(0, 0, 4)(); }},
            // Stop removes them at once; start after it bursts again.
            {"stopParticleEmitterAt", {oFx, first}, {}, state(0, stopped, 0)},
            {"getParticleEmitterAliveParticlePositionAt", {oFx, first, Number(0)}, {"nil", "nil", "nil"}, state(1, 0, 4)},
            {"startParticleEmitterAt", {oFx, first}, {}, [&] { frames(), state(0, 0, 4)(); }},
            {"stopAllParticleEmitters", {oFx}, {}, [&] { state(0, stopped, 0)(), state(1, stopped, 0)(); }},
            {"startAllParticleEmitters", {oFx}, {}, [&] { frames(), state(0, 0, 4)(), state(1, 0, 4)(); }},
            {"pauseAllParticleEmitters", {oFx}, {}, [&] { state(0, Emitter::kStatePaused, 4)(), state(1, Emitter::kStatePaused, 4)(); }},
        },
        [&] {
            // The factor is set before the frames run, because it must already hold when the first
            // burst is made. The rows' first expectation, 4 live particles, depends on this order.
            EmitterAt(0)->SetInitialCountFactor(0.5f);
            EmitterAt(1)->SetInitialCountFactor(0.5f);
            frames();
        });
}

// An emitter stepped by the particle thread has the particles of its start no sooner than the third
// update after the call: the first starts it over, the second hands its first step (the burst) to the
// thread, and one after the thread has finished that step takes its particles, however many updates
// come meanwhile. An emitter stepped on the main thread has them at the second.
TEST_F(AIScriptAPI_SfxEmittersTest, AStartedEmittersFirstParticlesComeOnceItsFirstStepIsTaken)
{
    // Needed for WaitForAll in the particle thread pass, so a missing updater ends the test here
    // and not at a null pointer later.
    GFXParticleSystemUpdater* updater = GFXParticleSystemInstance::GetUpdater();
    ASSERT_NE(updater, nullptr);
    for (const bool mainThread : {false, true})
    {
        SCOPED_TRACE(mainThread ? "main thread" : "particle thread");
        // MakePlainSystem is called directly because UsePlainSystem would set the main thread flag
        // for both passes. The loop adds the flag and does not clear it, which is why the particle
        // thread pass goes first.
        MakePlainSystem(*pSystem, 4);
        if (mainThread)
            pSystem->iFlags |= GFXParticleSystem::kFlagMainThread;
        // The system is changed before the emitters are built anew, so each pass starts with
        // emitters made under its own flag.
        Rebuild();
        const QelX::AIVariable first = Number(0);
        const auto alive = [&] { return Call(false, "getParticleEmitterAliveParticleCountAt", {oFx, first}); };
        // The stop empties the emitter first. Without it the particles of the earlier run would
        // still be counted, and the start would not have to make a new burst.
        Call(false, "stopParticleEmitterAt", {oFx, first});
        Call(false, "startParticleEmitterAt", {oFx, first});
        Frame();
        EXPECT_EQ(alive(), Values{"0"}) << "starting over";
        Frame();
        // The main thread pass ends at the second update: the step ran inside that update, so its
        // 4 particles are already in place. The rest of the loop concerns steps that were handed
        // over.
        if (mainThread)
        {
            EXPECT_EQ(alive(), Values{"4"});
            continue;
        }
        EXPECT_EQ(alive(), Values{"0"}) << "the step handed over";
        // The thread's step is done at its own pace: updates before that take nothing.
        updater->WaitForAll();
        // Waiting finishes the step but does not show its particles. It takes one more update for
        // the emitter to pick them up.
        Frame();
        EXPECT_EQ(alive(), Values{"4"});
    }
}

// A particle is read where the emitter keeps it, packed from 0.
TEST_F(AIScriptAPI_SfxEmittersTest, AliveParticlesAreReadAsTheEmitterKeepsThem)
{
    // Three particles fill the storage, so the indexes 0, 1 and 2 are live and 3 is the first one
    // past the end.
    UsePlainSystem(3);
    for (bool native : {false, true})
    {
        Rebuild();
        Place(pFx, Vector3(0.0f, 0.0f, 5.0f));
        Frame(), Frame();
        // Emitter 1 is used so that a getter which ignored its emitter index and read emitter 0
        // could be noticed. The pointer is fetched after Rebuild, which replaces the emitters for
        // each face.
        const Emitter* emitter = EmitterAt(1);
        // Asserted because the loop reads three entries straight from the particle array.
        ASSERT_EQ(emitter->GetParticleCount(), 3);
        for (uint32 i = 0; i < 3; ++i)
        {
            const GFXParticle& particle = emitter->GetParticles()[i];
            // The expected text goes through the same Number and Describe path as a result, so
            // both sides are rounded and written alike and the comparison is not upset by float
            // formatting.
            const Values position{Describe(Number(particle.vPosition.x)), Describe(Number(particle.vPosition.y)), Describe(Number(particle.vPosition.z))};
            EXPECT_EQ(Call(native, "getParticleEmitterAliveParticlePositionAt", {oFx, Number(1), Number(float(i))}), position);
            EXPECT_EQ(Call(native, "getParticleEmitterAliveParticleSizeAt", {oFx, Number(1), Number(float(i))}), Values{Describe(Number(particle.fSize))});
        }
        // The particles are global: the object stands at z = 5, and they have gone down -z from it.
        EXPECT_LT(emitter->GetParticles()[0].vPosition.z, 5.0f);
        // A negative particle index is treated as 0, the same rule that emitter indexes follow, so
        // -1 gives the size of the first particle and not nil.
        EXPECT_EQ(Call(native, "getParticleEmitterAliveParticleSizeAt", {oFx, Number(1), Number(-1)}), Values{Describe(Number(emitter->GetParticles()[0].fSize))});
        // Index 3 equals the count and is refused; together with the loop above this fixes the
        // edge between the last live particle and the first missing one.
        EXPECT_EQ(Call(native, "getParticleEmitterAliveParticleSizeAt", {oFx, Number(1), Number(3)}), Values{"nil"});
        EXPECT_EQ(Call(native, "getParticleEmitterAliveParticleSizeAt", {oFx, Number(1), Number(1e10f)}), Values{"nil"});
    }
}

// However large a limit scripts set, the storage stays within the system's, the game's and the
// engine's bounds; a limit of 0 leaves the emitter without storage and without particles.
TEST_F(AIScriptAPI_SfxEmittersTest, CountsFromScriptsStayWithinTheParticleSystemsBounds)
{
    UsePlainSystem(65535);
    // With 65535 in the system and 100000 here, neither of these two bounds is the tightest, and
    // what remains to hold the storage is the engine's 8192. This setting is static and not part
    // of the fixture, so it has to be put back at the end.
    GFXParticleOptions::SetMaxParticlesPerEmitter(100000);
    const auto capacity = [this](uint16 storage, uint16 alive)
    {
        return [this, storage, alive]
        {
            // The setter changes the limit; the storage and the new burst follow in the updates,
            // so the frames have to run before anything is read.
            Frame(), Frame();
            EXPECT_EQ(EmitterAt(0)->GetCapacity(), storage);
            EXPECT_EQ(EmitterAt(0)->GetParticleCount(), alive);
        };
    };
    // Limits of 65535 and 8193 both end at 8192, one far above the bound and one just above it.
    // Going from 0 to 5 shows that an emitter left without storage gets it back and bursts again.
    // The count factor of 1e30 then tries to burst past a storage of 5, and the live count must
    // stay at 5.
    ExpectStates({
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(65535)}, {}, capacity(8192, 8192)},
        {"getParticleEmitterAliveParticleCountAt", {oFx, Number(0)}, {"8192"}, nullptr},
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(8193)}, {}, capacity(8192, 8192)},
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(0)}, {}, capacity(0, 0)},
        {"getParticleEmitterAliveParticlePositionAt", {oFx, Number(0), Number(0)}, {"nil", "nil", "nil"}, nullptr},
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(5)}, {}, capacity(5, 5)},
        {"setParticleEmitterInitialCountFactorAt", {oFx, Number(0), Number(1e30f)}, {}, [&] { Frame(), Frame(); }},
        {"getParticleEmitterAliveParticleCountAt", {oFx, Number(0)}, {"5"}, nullptr},
    });
    GFXParticleOptions::SetMaxParticlesPerEmitter(20);
    // The -1 is stored as 65535, so the game's bound of 20 is now the smallest of the bounds and
    // decides both storage and count.
    ExpectStates({{"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(-1)}, {}, capacity(20, 20)}});
    // Sets the static bound back so that tests run later in the same process do not inherit the
    // limit of 20.
    GFXParticleOptions::SetMaxParticlesPerEmitter(8192);
}

// The kill box and the custom force: corners stored as given, options kept apart from the values.
TEST_F(AIScriptAPI_SfxEmittersTest, KillBoxAndCustomForce)
{
    UsePlainSystem(4);
    // The box keeps its corners in the order given: minimum (1, 2, 3) and maximum (-1, -2, -3)
    // come back unsorted, and no point can lie in such a box. With the option off the 4 particles
    // survive it. Switches follow Lua's notion of truth: the number 0 turns the option on and nil
    // turns it off. Changing the box leaves the switch alone, and turning the switch off leaves
    // the box. The custom force behaves likewise on emitter 1, whose options then hold that one
    // bit and no kill box bit.
    ExpectStates(
        {
            {"getParticleEmitterKillBoxAt", {oFx, Number(0)}, {"-9999", "-9999", "-9999", "9999", "9999", "9999"}, nullptr},
            {"setParticleEmitterKillBoxAt", {oFx, Number(0), Number(1), Number(2), Number(3), Number(-1), Number(-2), Number(-3)}, {}, nullptr},
            {"getParticleEmitterKillBoxAt", {oFx, Number(0)}, {"1", "2", "3", "-1", "-2", "-3"}, [this] { EXPECT_EQ(EmitterAt(0)->GetParticleCount(), 4); }},
            {"getParticleEmitterUseKillBoxAt", {oFx, Number(0)}, {"false"}, nullptr},
            // With the option on, every particle is outside the reversed box.
            {"setParticleEmitterUseKillBoxAt", {oFx, Number(0), Number(0)}, {}, [this] {
                 // One update with the option on is enough to remove the particles; setting the
                 // option does nothing to them until then.
                 Frame();
                 EXPECT_EQ(EmitterAt(0)->GetParticleCount(), 0);
             }},
            {"getParticleEmitterUseKillBoxAt", {oFx, Number(0)}, {"true"}, [this] { EXPECT_EQ(EmitterAt(1)->GetParticleCount(), 4); }},
            {"setParticleEmitterKillBoxAt", {oFx, Number(0), Number(-5), Number(-5), Number(-5), Number(5), Number(5), Number(5)}, {}, nullptr},
            {"getParticleEmitterUseKillBoxAt", {oFx, Number(0)}, {"true"}, nullptr},
            {"setParticleEmitterUseKillBoxAt", {oFx, Number(0), QelX::AIVariable()}, {}, nullptr},
            {"getParticleEmitterUseKillBoxAt", {oFx, Number(0)}, {"false"}, nullptr},
            {"getParticleEmitterKillBoxAt", {oFx, Number(0)}, {"-5", "-5", "-5", "5", "5", "5"}, nullptr},
            {"setParticleEmitterCustomForce", {oFx, Number(1), Number(1), Number(-2), Number(3), Number(2)}, {}, nullptr},
            {"getParticleEmitterCustomForce", {oFx, Number(1)}, {"1", "-2", "3"}, nullptr},
            {"getParticleEmitterUseCustomForce", {oFx, Number(1)}, {"false"}, nullptr},
            {"setParticleEmitterUseCustomForce", {oFx, Number(1), Boolean(true)}, {},
             [this] { EXPECT_EQ(EmitterAt(1)->GetOptions(), Emitter::kOptionCustomForce); }},
            {"getParticleEmitterCustomForce", {oFx, Number(1)}, {"1", "-2", "3"}, nullptr},
            {"getParticleEmitterUseCustomForce", {oFx, Number(0)}, {"false"}, nullptr},
        },
        [this] { Frame(), Frame(); });
}

// Translations, forces and rotations given in each space, as the object's space keeps them.
TEST_F(AIScriptAPI_SfxEmittersTest, PlacementsAreCarriedIntoTheObjectsSpace)
{
    // The parent stands at y = 100 and the object at x = 10 under it, so the object's global
    // position is (10, 100, 0). Since the two offsets lie on different axes, mixing up global and
    // parent space gives a visibly different result.
    Object* parent = New();
    Attach(parent, pFx);
    Place(parent, Vector3(0.0f, 100.0f, 0.0f));
    const auto translation = [this](Vector3 expected) { return [this, expected] { ExpectVector(EmitterAt(0)->vTranslation, expected); }; };
    const auto force = [this](Vector3 expected) { return [this, expected] { ExpectVector(EmitterAt(0)->GetCustomForce(), expected); }; };
    const auto rotation = [this](Quaternion expected) { return [this, expected] { ExpectRotation(EmitterAt(0)->oRotation, expected); }; };
    // Sine and cosine of 45 degrees, the half angle a quaternion uses for a turn of 90 degrees.
    const float h = std::sqrt(0.5f);
    // The last value selects the space: 0 is global, 1 the parent's and 2 the object's own. So
    // (10, 101, 0) in space 0 and (10, 1, 0) in space 1 both become (0, 1, 0), while space 2
    // stores the values as given. Numbers out of range go to the nearest end: 7 acts as 2 and -1
    // as 0. A force is a direction, so the object's position does not shift it: (0, 0, 1) stays
    // (0, 0, 1).
    const auto xyz = [](float x, float y, float z, float space) {
        return std::vector<QelX::AIVariable>{Number(x), Number(y), Number(z), Number(space)};
    };
    // Takes the list by value because it inserts the object and emitter index 0 in front, giving
    // the full argument list of a setter.
    const auto at0 = [&](std::vector<QelX::AIVariable> rest) {
        rest.insert(rest.begin(), {oFx, Number(0)});
        return rest;
    };
    // The object stands at (10, 0, 0) under its parent, unturned and unscaled.
    ExpectStates(
        {
            {"setParticleEmitterTranslationAt", at0(xyz(10, 101, 0, 0)), {}, translation(Vector3(0, 1, 0))},
            {"setParticleEmitterTranslationAt", at0(xyz(10, 1, 0, 1)), {}, translation(Vector3(0, 1, 0))},
            {"setParticleEmitterTranslationAt", at0(xyz(10, 1, 0, 2)), {}, translation(Vector3(10, 1, 0))},
            {"setParticleEmitterTranslationAt", at0(xyz(4, 5, 6, 7)), {}, translation(Vector3(4, 5, 6))},
            {"setParticleEmitterTranslationAt", at0(xyz(10, 101, 0, -1)), {}, translation(Vector3(0, 1, 0))},
            {"setParticleEmitterCustomForce", at0(xyz(0, 0, 1, 0)), {}, force(Vector3(0, 0, 1))},
            {"setParticleEmitterCustomForce", at0(xyz(0, 2, 0, 1)), {}, force(Vector3(0, 2, 0))},
            {"setParticleEmitterRotationAt", at0(xyz(0, 0, 0, 1)), {}, rotation(Quaternion(0, 0, 0, -1))},
            {"setParticleEmitterRotationAt", at0(xyz(0, 90, 0, 2)), {}, rotation(AIScriptAPIConventions::EulerToRotation(0, 90, 0))},
        },
        [this] { Place(pFx, Vector3(10.0f, 0.0f, 0.0f)); });

    // Turned a quarter about y: a rotation given in the parent's space is the object's own undone.
    ExpectStates(
        {
            {"setParticleEmitterRotationAt", at0(xyz(0, 0, 0, 1)), {}, rotation(Quaternion(0, h, 0, -h))},
            {"setParticleEmitterRotationAt", at0(xyz(0, 0, 0, 2)), {}, rotation(Quaternion(0, 0, 0, -1))},
            {"setParticleEmitterCustomForce", at0(xyz(0, 3, 0, 0)), {}, force(Vector3(0, 3, 0))},
            {"setParticleEmitterTranslationAt", at0(xyz(10, 100, 0, 0)), {}, translation(Vector3(0, 0, 0))},
        },
        [&] {
            // Only the rotation is set here; the last row still counts on the object standing at
            // (10, 0, 0) under its parent, so that the global point (10, 100, 0) becomes zero. The
            // inverse of this turn is (0, -h, 0, h), and the expected (0, h, 0, -h) is the same
            // turn with its sign flipped. The force along y is unchanged because it lies on the
            // axis of the turn.
            pFx->GetTransform().SetRotation(Quaternion(0.0f, h, 0.0f, h), kParentSpace);
            pFx->Update(false);
        });
}

// The retired placements store what they are given in the object's space; the retired start starts.
TEST_F(AIScriptAPI_SfxEmittersTest, RetiredFunctionsPlaceAndStartInTheObjectsSpace)
{
    BindDeprecatedFunctions();
    // The object is moved off the origin so that a conversion would show: read as a global
    // position, the x of 1 below would be stored as 1 - 10 = -9.
    Place(pFx, Vector3(10.0f, 0.0f, 0.0f));
    EXPECT_EQ(RunLua("sfx.setParticleEmitterPositionAt ( hFx, 1, 1, 2, 3 )"), Values{});
    // Compared exactly, with no tolerance, because the values should be stored untouched by any
    // arithmetic.
    EXPECT_EQ(EmitterAt(1)->vTranslation, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(RunLua("sfx.setParticleEmitterOrientationAt ( hFx, 1, 0, 90, 0 )"), Values{});
    ExpectRotation(EmitterAt(1)->oRotation, AIScriptAPIConventions::EulerToRotation(0.0f, 90.0f, 0.0f));
    // A plain object and an index past the end must both be ignored. Emitter 0 is checked
    // afterwards because a call that fell back to the first emitter would have moved it.
    RunLua("sfx.setParticleEmitterPositionAt ( hPlain, 0, 1, 2, 3 )");
    RunLua("sfx.setParticleEmitterPositionAt ( hFx, 2, 1, 2, 3 )");
    EXPECT_EQ(EmitterAt(0)->vTranslation, Vector3());
    // Stopped directly first, so the retired start has bits to clear. On an emitter already
    // running, the check below would pass even if the call did nothing.
    EmitterAt(0)->Stop();
    EXPECT_EQ(RunLua("sfx.playParticleEmitterAt ( hFx, 0 )"), Values{});
    EXPECT_EQ(EmitterAt(0)->GetState() & (Emitter::kStateStopped | Emitter::kStatePaused), 0);
}

// The same emitter set up from Lua and from a plug-in, from the same seed, makes the same particles.
TEST_F(AIScriptAPI_SfxEmittersTest, AnEmitterSetUpFromLuaMakesTheParticlesOfOneSetUpNatively)
{
    // The system is given emission over time and random rotation, so the comparison covers values
    // drawn during the run and not just one fixed burst.
    pSystem->iParticleLimit = 64;
    pSystem->iEmissionRate = 200;
    pSystem->iRotationSpeed = 40;
    pSystem->iFlags |= GFXParticleSystem::kFlagRandomRotation;
    // The calls are kept as data so that three runs can replay the same list. It begins with a
    // stop and ends with a start, so the settings are in place before the first compared particle
    // is made. Fields are added before index 0 is used to set them up.
    const std::vector<std::pair<const char*, std::vector<QelX::AIVariable>>> setup = {
        {"stopAllParticleEmitters", {oFx}},
        {"setParticleEmitterTranslationAt", {oFx, Number(0), Number(1), Number(2), Number(3), Number(2)}},
        {"setParticleEmitterRotationAt", {oFx, Number(0), Number(30), Number(0), Number(45), Number(2)}},
        {"setParticleEmitterUniformScaleAt", {oFx, Number(0), Number(1.5f)}},
        {"setParticleEmitterGenerationRateAt", {oFx, Number(0), Number(0.75f)}},
        {"setParticleEmitterLifeTimeFactorAt", {oFx, Number(0), Number(0.5f)}},
        {"setParticleEmitterInitialSpeedFactorAt", {oFx, Number(0), Number(2)}},
        {"setParticleEmitterInitialCountFactorAt", {oFx, Number(0), Number(0.5f)}},
        {"setParticleEmitterMaxCountLimitAt", {oFx, Number(0), Number(48)}},
        {"setParticleEmitterCustomForce", {oFx, Number(0), Number(0), Number(-3), Number(1), Number(2)}},
        {"setParticleEmitterUseCustomForce", {oFx, Number(0), Boolean(true)}},
        {"addParticleVortexField", {oFx}},
        {"setParticleVortexFieldOrbitalSpeed", {oFx, Number(0), Number(4)}},
        {"addParticleTurbulenceField", {oFx}},
        {"setParticleTurbulenceFieldStrength", {oFx, Number(0), Number(2)}},
        {"startParticleEmitterAt", {oFx, Number(0)}},
    };
    // Indexed by the native flag: runs[0] holds the particles made through Lua and runs[1] those
    // made natively.
    std::vector<GFXParticle> runs[2];
    for (bool native : {false, true})
    {
        Rebuild();
        // The seed belongs to the emitter that Rebuild has just made, so it is set after Rebuild,
        // and before the setup so that the start draws from it.
        EmitterAt(0)->SetRandomSeed(20261213);
        for (const auto& [function, arguments] : setup)
            Call(native, function, arguments);
        // Twelve steps of 0.1 give 1.2 seconds. The step is fixed and equal in the runs, since a
        // different step would alter the particles even with the same seed.
        for (int frame = 0; frame < 12; ++frame)
            Frame(0.1f);
        const Emitter* emitter = EmitterAt(0);
        // Guards against an empty comparison: two runs without particles would count as equal and
        // prove nothing.
        ASSERT_GT(emitter->GetParticleCount(), 10);
        // The particles are copied out because the next Rebuild replaces the emitter that owns the
        // array.
        runs[native].assign(emitter->GetParticles(), emitter->GetParticles() + emitter->GetParticleCount());
    }
    // Field by field: the padding of a particle is nobody's.
    const auto same = [](const std::vector<GFXParticle>& a, const GFXParticle* b, size_t count)
    {
        // The count is compared first, so the loop below stays within both arrays. It also makes
        // runs of different length unequal even when one is the beginning of the other.
        if (a.size() != count)
            return false;
        // Floats are compared exactly on purpose: the same seed, settings and steps should repeat
        // the same arithmetic, so even a tiny difference means that one face passed on a different
        // value.
        for (size_t i = 0; i < count; ++i)
            if (a[i].fAge != b[i].fAge || !(a[i].vPosition == b[i].vPosition) || a[i].fSize != b[i].fSize || a[i].iColor != b[i].iColor ||
                !(a[i].vVelocity == b[i].vVelocity) || a[i].iLife != b[i].iLife || a[i].iGravity != b[i].iGravity || a[i].iRotation != b[i].iRotation ||
                a[i].iSpin != b[i].iSpin || a[i].iSizeFactor != b[i].iSizeFactor || a[i].iForceFactor != b[i].iForceFactor)
                return false;
        return true;
    };
    EXPECT_TRUE(same(runs[0], runs[1].data(), runs[1].size()));
    // A different seed makes other particles: the seed is what the two runs share.
    Rebuild();
    // This run goes through Lua again, like runs[0], so the seed is the one thing that differs. It
    // shows that the equality above is not simply what every run of this setup would give.
    EmitterAt(0)->SetRandomSeed(7);
    for (const auto& [function, arguments] : setup)
        Call(false, function, arguments);
    for (int frame = 0; frame < 12; ++frame)
        Frame(0.1f);
    // The emitter's array is read in place here, with no copy, since nothing rebuilds it before
    // the comparison ends.
    EXPECT_FALSE(same(runs[0], EmitterAt(0)->GetParticles(), EmitterAt(0)->GetParticleCount()));
}
}
}
