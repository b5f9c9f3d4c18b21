/*
 * Steps particle emitters by fixed amounts of time and compares their particles, counts, bounds
 * and state with numbers worked out beforehand. The fixture makes one system; a test changes its
 * settings, attaches it to an instance with a fixed seed and calls Update, often with an eighth of
 * a second, which is one unit of particle age. No updater is set here, so the particles can be
 * read straight after Update. Options, frame timer, frame number and root path are global, so a
 * test that changes them sets them again before the next one runs.
 */
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/ResourceKind.h"
#include "EngineCore/LowLevel/Foundation/CoreServices.h"
#include "EngineCore/LowLevel/Foundation/Math.h"
#include "EngineCore/LowLevel/Foundation/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleOptions.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleVortexField.h"
#include "Tests/EngineCore/LowLevel/Graphics/ParticleFixtures.h"
#include "Tests/Support/FakeClock.h"
#include "Tests/Support/RecordingTextureHost.h"
#include "Tests/Support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace Quorin::EngineCore
{
namespace
{
using Particle = GFXParticleSystemInstance::Particle;

class GFXParticleSystemInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory makes systems through this function, so it has to be registered before the
        // first system is asked for.
        oHost.oFactory.SetCreateFunction(GFXParticleSystem::kResourceType, &GFXParticleSystem::Create);
        pSystem = Testing::NewParticleSystem(oHost.oFactory);
        ASSERT_NE(pSystem, nullptr);
        Testing::MakePlainSystem(*pSystem, 1);
    }
    void TearDown() override
    {
        // The instance lets go of the system before the test's own reference is released. The
        // rotation option is global and one test turns it off; setting it here covers a test that
        // stopped half way too.
        oInstance.SetParticleSystem(nullptr);
        pSystem->Release();
        GFXParticleOptions::SetRotationEnabled(true);
    }
    // The first random number of the emitter's sequence for `seed`.
    static float FirstRandom(uint32 seed)
    {
        // Repeats the draw outside the emitter, so a test can work out which way a random choice
        // went instead of writing down the outcome for one seed.
        uint32 state = Math::MakeRandomState(seed);
        return Math::RandomFloat(state);
    }

    Testing::RecordingTextureHost oHost;
    GFXParticleSystem* pSystem = nullptr;
    GFXParticleSystemInstance oInstance;
};

// One step of an eighth of a second (one unit of age) on one particle, against values worked out by
// hand from the rules of the step.
TEST_F(GFXParticleSystemInstanceTest, OneStepMovesAParticleAsWorkedOutByHand)
{
    // One row: what to change on the plain system or on the instance before the step, and the
    // particle expected after it.
    struct Case
    {
        const char* pName;
        std::function<void(GFXParticleSystem&, GFXParticleSystemInstance&)> fnSetUp;
        Vector3 vPosition;
        Vector3 vVelocity;
        uint32 iColor;
        float fSize;
    };
    // The test holds the first reference to both fields and shares them between the rows; an
    // instance that adds one takes a reference of its own.
    GFXParticleAttractorField* attractor = new (QUORIN_HERE) GFXParticleAttractorField(GFXParticleAttractorField::kShapeTypePoint);
    attractor->aWorldPoints[0] = Vector3(0.0f, 0.0f, -10.0f);
    attractor->fStrength = 2.0f;
    GFXParticleVortexField* vortex = new (QUORIN_HERE) GFXParticleVortexField();
    // With the three dampings at 0, the vortex row expects a change of exactly 0.0625 on each axis
    // of the velocity: z goes from -8 to -7.9375.
    vortex->fRadialPullDamping = vortex->fAxialDropDamping = vortex->fOrbitalSpeedDamping = 0.0f;
    // The particle leaves at 8 units a second, and 8 x 0.125 = 1 brings it to `moved`. Rows that
    // change the velocity still expect it at `moved`, because the step moves it by the old
    // velocity before the forces act.
    const Vector3 down(0.0f, 0.0f, -8.0f), moved(0.0f, 0.0f, -1.0f);
    // Age 1 of 16, key 1 at 85: 0.1875 of the first segment, colour step int(47.8) = 47.
    const uint32 firstSegment = 0xFFD722FF;
    // From 0.1 at birth towards 1 at key 1: 0.1 + 0.16875 = 0.26875.
    const float firstSize = 0.1f + 0.1875f * 0.9f;
    // Drag 127 takes 8 x 1 / 16 = 0.5 off the speed, and -64 adds the same 0.5. The attractor
    // stands at z -10 and is measured from the moved particle at -1, hence the distance 9 and the
    // divisor 9 x 9 + 1 = 82. The ambient row runs without a scene, so there is no ambient colour
    // to multiply by and the plain colour is expected.
    const Case cases[] = {
        {"plain", [](auto&, auto&) {}, moved, down, firstSegment, firstSize},
        {"gravity 64 takes 64 / 32 units a second", [](auto& s, auto&) { s.iGravity = 64; }, moved, Vector3(0.0f, -0.25f, -8.0f), firstSegment,
         firstSize},
        {"drag 127 clamps to 1 and takes age / life of the speed", [](auto& s, auto&) { s.iDrag = 127; }, moved, Vector3(0.0f, 0.0f, -7.5f),
         firstSegment, firstSize},
        {"negative drag pushes", [](auto& s, auto&) { s.iDrag = -64; }, moved, Vector3(0.0f, 0.0f, -8.5f), firstSegment, firstSize},
        {"custom force at a full force factor", [](auto&, auto& i) { i.SetCustomForce(Vector3(0.0f, 10.0f, 0.0f), true); }, moved,
         Vector3(0.0f, 1.25f, -8.0f), firstSegment, firstSize},
        {"emitter translation", [](auto&, auto& i) { i.vTranslation = Vector3(1.0f, 2.0f, 3.0f); }, Vector3(1.0f, 2.0f, 2.0f), down,
         firstSegment, firstSize},
        {"attractor pulls by strength t / (d^2 + 1)", [&](auto&, auto& i) { i.AddField(attractor); }, moved,
         Vector3(0.0f, 0.0f, -8.0f - 9.0f * 2.0f * 0.125f / 82.0f), firstSegment, firstSize},
        {"vortex about y", [&](auto&, auto& i) { i.AddField(vortex); }, moved, Vector3(0.0625f, 0.0625f, -7.9375f), firstSegment, firstSize},
        {"a disabled field does nothing",
         [&](auto&, auto& i)
         {
             // The vortex is shared, so it stays disabled for the rest of the loop. This row
             // therefore has to come after the one that needs the vortex working.
             i.AddField(vortex);
             vortex->iFlags = 0;
         },
         moved, down, firstSegment, firstSize},
        // Key 1 at 0: straight into the second segment, 1 / 10.67 of it, colour step 23.
        {"a first key at 0 skips the first segment", [](auto& s, auto&) { s.aKeyPositions[0] = 0; }, moved, down, 0xEC2222FF,
         1.0f + 0.09375f * -0.5f},
        {"size scale and uniform scale",
         [](auto& s, auto& i)
         {
             // The two scales multiply to 1, and the row expects the same size, position and
             // velocity as the plain one.
             s.fSizeScale = 2.0f;
             i.SetUniformScale(0.5f);
         },
         moved, down, firstSegment, firstSize},
        {"ambient colour multiplies the keys",
         [](auto& s, auto&) { s.iFlags |= GFXParticleSystem::kFlagAmbientColor; }, moved, down, firstSegment, firstSize},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pName);
        // The rows share one system, so its settings go back to the plain ones first; otherwise
        // the gravity of one row would still act in the next.
        Testing::MakePlainSystem(*pSystem, 1);
        GFXParticleSystemInstance instance;
        c.fnSetUp(*pSystem, instance);
        Testing::Attach(instance, pSystem, 7);
        EXPECT_TRUE(instance.Update(0.125f, false, nullptr));
        ASSERT_EQ(instance.GetParticleCount(), 1);
        const Particle& p = instance.GetParticles()[0];
        // Age counts eighths of a second, so the plain life of 16 lasts two seconds.
        EXPECT_FLOAT_EQ(p.fAge, 1.0f);
        EXPECT_EQ(p.iLife, 16);
        EXPECT_NEAR(p.vPosition.x, c.vPosition.x, 1e-5f);
        EXPECT_NEAR(p.vPosition.y, c.vPosition.y, 1e-5f);
        EXPECT_NEAR(p.vPosition.z, c.vPosition.z, 1e-5f);
        EXPECT_NEAR(p.vVelocity.x, c.vVelocity.x, 1e-5f);
        EXPECT_NEAR(p.vVelocity.y, c.vVelocity.y, 1e-5f);
        EXPECT_NEAR(p.vVelocity.z, c.vVelocity.z, 1e-5f);
        EXPECT_EQ(p.iColor, c.iColor);
        EXPECT_NEAR(p.fSize, c.fSize, 1e-6f);
        EXPECT_EQ(p.iSizeFactor, 255);
        EXPECT_EQ(p.iRotation, 0);
        instance.SetParticleSystem(nullptr);
    }
    // The instances of the loop are gone by now; a count above 1 would mean that one of them kept
    // its reference.
    EXPECT_EQ(attractor->GetReferenceCount(), 1u);
    EXPECT_EQ(vortex->GetReferenceCount(), 1u);
    attractor->Release();
    vortex->Release();
}

// Runs one step with an ambient colour and a spin, then a second step with rotation switched off.
TEST_F(GFXParticleSystemInstanceTest, AmbientColourAndSpinFollowTheirOptions)
{
    Testing::StubParticleScene scene;
    scene.iAmbient = 0x80FF40FF;
    pSystem->iFlags |= GFXParticleSystem::kFlagAmbientColor;
    // With the first key at the end of the life and the same colour on both sides of it, the keys
    // give one constant colour, and the ambient product alone decides the result.
    pSystem->aKeyPositions[0] = 255;
    pSystem->aColors[0] = 0xFF80FF40;
    pSystem->aColors[1] = 0xFF80FF40;
    pSystem->iRotationSpeed = 10;
    Testing::Attach(oInstance, pSystem, 7);
    oInstance.Update(0.125f, false, &scene);
    const Particle& p = oInstance.GetParticles()[0];
    // Each byte c x a / 255: 255 x 128, 128 x 255, 255 x 64, 64 x 255.
    EXPECT_EQ(p.iColor, 0x80804040u);
    // Spin 127 in the direction of the first draw; the rate 10 x 257 turns 321 units in an eighth.
    const bool forward = 2.0f * FirstRandom(7) - 1.0f > 0.0f;
    // 2570 x 0.125 = 321.25, cut to 321. The sign of the draw is worked out above, so both
    // directions are covered; a backward turn counts down from the top, 65535 - 321 = 65214.
    EXPECT_EQ(p.iSpin, forward ? 127 : -127);
    EXPECT_EQ(p.iRotation, forward ? 321 : 65535 - 321);

    // Switching rotation off freezes the angle where it was; it does not turn it back to 0.
    GFXParticleOptions::SetRotationEnabled(false);
    oInstance.Update(0.125f, false, &scene);
    EXPECT_EQ(oInstance.GetParticles()[0].iRotation, forward ? 321 : 65535 - 321);
}

TEST_F(GFXParticleSystemInstanceTest, ParticlesDieAfterTheirLifeAndOutsideTheKillBox)
{
    // A particle whose age equals its life survives that step.
    pSystem->iLife = 2;
    // The ages run 1, 2, then 3. At 3 the particle has outlived its life of 2, and Update returns
    // false because nothing is left.
    Testing::Attach(oInstance, pSystem, 1);
    EXPECT_TRUE(oInstance.Update(0.125f, false, nullptr));
    EXPECT_TRUE(oInstance.Update(0.125f, false, nullptr));
    EXPECT_FLOAT_EQ(oInstance.GetParticles()[0].fAge, 2.0f);
    EXPECT_FALSE(oInstance.Update(0.125f, false, nullptr));

    // On the box's side survives; beyond it dies. Checked before the move: z 0, -1, then -2.
    pSystem->iLife = 16;
    GFXParticleSystemInstance boxed;
    // The lower z side lies at -1, exactly where the first step leaves the particle, so the second
    // step tests the edge itself.
    boxed.SetKillBox(Vector3(-1.0f, -1.0f, -1.0f), Vector3(1.0f, 1.0f, 0.0f), true);
    Testing::Attach(boxed, pSystem, 1);
    EXPECT_TRUE(boxed.Update(0.125f, false, nullptr));
    EXPECT_TRUE(boxed.Update(0.125f, false, nullptr));
    EXPECT_FALSE(boxed.Update(0.125f, false, nullptr));
    boxed.SetParticleSystem(nullptr);
}

// Covers how many particles come out and how much room there is for them. The life of 255 keeps
// particles from dying, so the counts show emission alone.
TEST_F(GFXParticleSystemInstanceTest, EmissionFollowsTheBurstTheRateAndTheLimits)
{
    // Rate 255 of a capacity of 8: one particle every eighth of a second, after the accumulator
    // has passed the interval; steps of a quarter.
    pSystem->iParticleLimit = 8;
    pSystem->iInitialBurst = 0;
    pSystem->iEmissionRate = 255;
    pSystem->iLife = 255;
    pSystem->fStartDelay = 0.001f;
    Testing::Attach(oInstance, pSystem, 1);
    EXPECT_EQ(oInstance.GetCapacity(), 8);
    // The first update falls to the start delay and gives nothing. The second gathers 0.25: one
    // interval of 0.125 is passed and 0.125 is left, which equals the interval but does not pass
    // it. From then on 0.375 gives two particles per update, until 7 + 2 would go beyond the
    // capacity and stops at 8.
    const uint16 counts[] = {0, 1, 3, 5, 7, 8, 8};
    for (uint16 count : counts)
    {
        oInstance.Update(0.25f, false, nullptr);
        EXPECT_EQ(oInstance.GetParticleCount(), count);
    }

    // Burst 255 with a count factor of 2 fills the capacity exactly.
    pSystem->iInitialBurst = 255;
    pSystem->iEmissionRate = 0;
    GFXParticleSystemInstance burst;
    // The factor would double the burst, but the count is held at the capacity of 8.
    burst.SetInitialCountFactor(2.0f);
    Testing::Attach(burst, pSystem, 1);
    burst.Update(0.125f, false, nullptr);
    EXPECT_EQ(burst.GetParticleCount(), 8);
    burst.SetParticleSystem(nullptr);

    // The smallest of the three limits; a new instance limit reallocates at the next update.
    pSystem->iParticleLimit = 100;
    GFXParticleSystemInstance limited;
    limited.SetParticleLimit(50);
    Testing::Attach(limited, pSystem, 1);
    EXPECT_EQ(limited.GetCapacity(), 50);
    // The new limit is stored at once, but the storage changes in Update, so the capacity is read
    // after it.
    limited.SetParticleLimit(20);
    limited.Update(0.125f, false, nullptr);
    EXPECT_EQ(limited.GetCapacity(), 20);
    GFXParticleOptions::SetMaxParticlesPerEmitter(10);
    limited.Update(0.125f, false, nullptr);
    EXPECT_EQ(limited.GetCapacity(), 10);
    // However high all three are set, the storage stops at 8192.
    pSystem->iParticleLimit = 65535;
    limited.SetParticleLimit(65535);
    // The values lie on the bound, one above it and far above it; the other two limits are at
    // 65535, so they do not decide.
    for (const uint32 option : {8192u, 8193u, 100000u})
    {
        GFXParticleOptions::SetMaxParticlesPerEmitter(option);
        limited.Update(0.125f, false, nullptr);
        EXPECT_EQ(limited.GetCapacity(), 8192) << option;
    }
    // The option is global and TearDown does not touch it, so it must not stay at 100000 for the
    // tests that follow.
    GFXParticleOptions::SetMaxParticlesPerEmitter(8192);
    limited.SetParticleSystem(nullptr);
}

TEST_F(GFXParticleSystemInstanceTest, ANegativeStartDelayPreRunsTheSystem)
{
    pSystem->fStartDelay = -1.0f;
    pSystem->iLife = 255;
    Testing::Attach(oInstance, pSystem, 1);
    // The whole pre-run happens inside this first update. The age comes to 10 x 0.8 + 1 = 9, with
    // a tolerance for the rounding of ten additions.
    oInstance.Update(0.125f, false, nullptr);
    // Ten steps of 0.1 s, then the frame's own eighth: 0.8 of age ten times, and 1.
    EXPECT_NEAR(oInstance.GetElapsedEmissionTime(), 1.125f, 1e-5f);
    ASSERT_EQ(oInstance.GetParticleCount(), 1);
    EXPECT_NEAR(oInstance.GetParticles()[0].fAge, 9.0f, 1e-4f);
}

// Pause ends emission and lets living particles run out their life; Stop removes them at once.
// Both are left again through Start.
TEST_F(GFXParticleSystemInstanceTest, PauseLetsParticlesDieAndStopEmptiesTheEmitter)
{
    pSystem->iLife = 2;
    pSystem->iEmissionRate = 255;
    Testing::Attach(oInstance, pSystem, 1);
    oInstance.Update(0.125f, false, nullptr);
    // The particle has age 1 here. It reaches 2 in the next update and survives, then dies in the
    // one after; the high emission rate shows that a paused emitter makes no new ones.
    oInstance.Pause();
    EXPECT_TRUE(oInstance.Update(0.125f, false, nullptr));
    EXPECT_FALSE(oInstance.Update(0.125f, false, nullptr));
    EXPECT_EQ(oInstance.GetParticleCount(), 0);
    // Once empty, the paused emitter's clock stands still.
    EXPECT_FALSE(oInstance.Update(0.125f, false, nullptr));
    // Expected to be 0 and not the time of the earlier updates, so the count has gone back to the
    // start as well.
    EXPECT_EQ(oInstance.GetElapsedEmissionTime(), 0.0f);

    oInstance.Start();
    oInstance.Stop();
    EXPECT_EQ(oInstance.GetParticleCount(), 0);
    EXPECT_EQ(oInstance.GetState() & 0x7, 0x7);
    EXPECT_FALSE(oInstance.Update(0.125f, false, nullptr));
    // Start, then the reset at the next update, then particles again: the burst comes back.
    oInstance.Start();
    EXPECT_FALSE(oInstance.Update(0.125f, false, nullptr));
    EXPECT_TRUE(oInstance.Update(0.125f, false, nullptr));

    // A system that does not start by itself stops the instance that takes it.
    pSystem->iFlags = 0;
    GFXParticleSystemInstance other;
    other.SetParticleSystem(pSystem);
    // Compares the whole state, so a further bit set besides these three would fail too.
    EXPECT_EQ(other.GetState(), GFXParticleSystemInstance::kStateStopped | GFXParticleSystemInstance::kStatePaused |
                                    GFXParticleSystemInstance::kStateResetRequested);
    other.SetParticleSystem(nullptr);
}

// An emitter that has not been drawn for a while steps in one frame out of four and makes up for
// the frames between.
TEST_F(GFXParticleSystemInstanceTest, AnUnseenEmitterStepsOnItsFrameSlotWithTheGatheredTime)
{
    // The fake clock comes before the timer, so that the timer runs on the test's time.
    Quorin::Testing::FakeClock clock;
    Timer frames;
    CoreServices::SetFrameTimer(&frames);
    pSystem->iLife = 255;
    GFXParticleSystemInstance unseen;
    Testing::Attach(unseen, pSystem, 1);
    // A second passes without the emitter being drawn, and the frame timer has to be updated
    // before the emitter can see it.
    clock.Advance(1000000);
    frames.Update();
    const uint32 slot = unseen.GetFrameSlot();
    CoreServices::SetFrameNumber(slot);
    unseen.Update(0.125f, false, nullptr);
    EXPECT_FLOAT_EQ(unseen.GetParticles()[0].fAge, 1.0f);
    // In these three frames the particle stands still while their time is gathered.
    for (uint32 frame = 1; frame < 4; ++frame)
    {
        CoreServices::SetFrameNumber(slot + frame);
        unseen.Update(0.125f, false, nullptr);
        EXPECT_FLOAT_EQ(unseen.GetParticles()[0].fAge, 1.0f);
    }
    CoreServices::SetFrameNumber(slot + 4);
    // Three gathered frames and this one make 4 x 0.125 = 0.5 s, or 4 units of age on top of 1.
    unseen.Update(0.125f, false, nullptr);
    EXPECT_FLOAT_EQ(unseen.GetParticles()[0].fAge, 5.0f);
    // Drawn again: every frame.
    unseen.ResetTime();
    CoreServices::SetFrameNumber(slot + 5);
    unseen.Update(0.125f, false, nullptr);
    EXPECT_FLOAT_EQ(unseen.GetParticles()[0].fAge, 6.0f);
    unseen.SetParticleSystem(nullptr);
    // The timer is a local of this test, so the global pointer to it must be cleared before it
    // goes.
    CoreServices::SetFrameTimer(nullptr);
    CoreServices::SetFrameNumber(0);
}

TEST_F(GFXParticleSystemInstanceTest, TheBoundsHoldTheParticlesWidenedByTheLargestSize)
{
    Testing::Attach(oInstance, pSystem, 1);
    // Before the first step there are no particles, and the bounds are a point at the origin.
    EXPECT_EQ(oInstance.GetBoundsMin(), Vector3());
    oInstance.Update(0.125f, false, nullptr);
    // One particle at (0, 0, -1); the largest size key 1 x 1.44.
    EXPECT_NEAR(oInstance.GetBoundsMin().x, -1.44f, 1e-6f);
    EXPECT_NEAR(oInstance.GetBoundsMin().z, -2.44f, 1e-6f);
    EXPECT_NEAR(oInstance.GetBoundsMax().y, 1.44f, 1e-6f);
    EXPECT_NEAR(oInstance.GetBoundsMax().z, 0.44f, 1e-6f);
    // Moving on by 1: the far side grows at once, the near side follows by the frame time.
    oInstance.Update(0.125f, false, nullptr);
    // The particle is at z -2 now. The lower side drops at once to -2 - 1.44 = -3.44. The upper
    // side should end at -0.56, one unit below 0.44, but in 0.125 s it comes only 0.125 of that
    // way, to 0.315.
    EXPECT_NEAR(oInstance.GetBoundsMin().z, -3.44f, 1e-5f);
    EXPECT_NEAR(oInstance.GetBoundsMax().z, 0.44f - 0.125f, 1e-5f);
}

// Checks the references an instance takes on its fields, then writes two instances to one file and
// reads them back in the same order.
TEST_F(GFXParticleSystemInstanceTest, FieldsAreHeldOnceAndTheBlockNamesTheSystem)
{
    GFXParticleVortexField* vortex = new (QUORIN_HERE) GFXParticleVortexField();
    oInstance.AddField(vortex);
    oInstance.AddField(vortex);
    // The second add changes nothing: one entry, and one reference besides the test's own. The
    // second removal below likewise releases nothing more.
    EXPECT_EQ(oInstance.GetFieldCount(), 1u);
    EXPECT_EQ(vortex->GetReferenceCount(), 2u);
    oInstance.RemoveField(vortex);
    oInstance.RemoveField(vortex);
    EXPECT_EQ(oInstance.GetFieldCount(), 0u);
    EXPECT_EQ(vortex->GetReferenceCount(), 1u);
    vortex->Release();

    Quorin::Testing::TempFolder folder;
    String root((folder / "").c_str());
    // The services keep a pointer to this local string, so it is cleared at the end of the test.
    CoreServices::SetRootPath(&root);
    std::filesystem::create_directories(folder / "Resources/Particles");
    GFXParticleSystem* named = static_cast<GFXParticleSystem*>(oHost.oFactory.CreateResource(GFXParticleSystem::kResourceType, String("Sparks"), String(), true));
    ASSERT_TRUE(named->Save(String()));
    const std::string path = folder / "block.bin";
    {
        GFXParticleSystemInstance saved;
        saved.SetParticleSystem(named);
        saved.vTranslation = Vector3(1.0f, 2.0f, 3.0f);
        saved.oRotation = Quaternion(0.0f, 1.0f, 0.0f, 0.0f);
        // An instance without a system can be saved as well; its block follows the first in the
        // file.
        GFXParticleSystemInstance empty;
        File file;
        ASSERT_TRUE(file.OpenForSave(path.c_str()));
        ASSERT_TRUE(saved.Save(file));
        ASSERT_TRUE(empty.Save(file));
        file.Close();
        saved.SetParticleSystem(nullptr);
    }
    File file;
    ASSERT_TRUE(file.OpenForLoad(path.c_str()));
    GFXParticleSystemInstance loaded;
    EXPECT_TRUE(loaded.Load(file));
    // The block names the system, and since `named` is still alive under that name, the load gives
    // back the same object and not a second one.
    EXPECT_EQ(loaded.GetParticleSystem(), named);
    EXPECT_EQ(loaded.vTranslation, Vector3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(loaded.oRotation.y, 1.0f);
    Array<ResourceRef> references;
    EXPECT_TRUE(loaded.CollectReferencedResources(ResourceKind::kAny, references, false));
    EXPECT_EQ(references[0].iType, 14);
    // No system named: false; then past the end: false.
    GFXParticleSystemInstance second;
    EXPECT_FALSE(second.Load(file));
    EXPECT_FALSE(second.Load(file));
    loaded.SetParticleSystem(nullptr);
    named->Release();
    CoreServices::SetRootPath(nullptr);
}
}
}
